#include "ErrorMessages.h"

#include <regex>
#include <vector>

namespace zelta::server {

namespace {

constexpr auto kFlags = std::regex::ECMAScript | std::regex::icase;

// The last word of a possibly qualified and quoted name: ("S"."T"."C") -> C.
std::string lastName(std::string name) {
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    std::string clean;
    for (char c : name)
        if (c != '"' && c != '(' && c != ')' && c != '\'') clean += c;
    return clean;
}

bool contains(std::string_view text, const std::regex& pattern) {
    return std::regex_search(text.begin(), text.end(), pattern);
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::string missingObject(std::string_view text) {
    static const std::regex sequence(R"re(ORA-02289|sequence .*does not exist)re", kFlags);
    if (contains(text, sequence)) return "Sequência não encontrada no banco de dados.";
    static const std::regex named(
        R"re(no such (?:table|function|column|view|savepoint|index): *([^\s,;]+)|(?:relation|function|column|object|sequence) +"?([^\s"(]+)"?(?:\([^)]*\))? +does not exist|ORA-04043: object (\S+) does not exist|ORA-00904: *"?([^\s":]+(?:"\."[^\s"]+)*)"?)re",
        kFlags);
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(text.begin(), text.end(), m, named)) {
        for (std::size_t i = 1; i < m.size(); ++i)
            if (m[i].matched && m[i].length() > 0)
                return "Objeto não encontrado no banco de dados: " + lastName(m[i].str()) + ".";
    }
    return "Objeto não encontrado no banco de dados.";
}

// Drops the technical prefix of every line and the lines that are only a call
// stack, keeping what a person wrote.
std::string withoutPrefixes(std::string_view text) {
    static const std::regex prefix(
        R"re(^\s*(?:ORA-\d{5}|PLS-\d{5}|SQLite error(?: \d+)?|SQL error|SQL logic error|SQLITE_[A-Z_]+|sqlite3?|ERROR|FATAL|PANIC|DETAIL|HINT|Erro|Error)\s*:\s*)re",
        kFlags);
    static const std::regex stack(R"re(^\s*(?:ORA-06512|CONTEXT|LINE \d+)\s*:)re", kFlags);
    std::vector<std::string> kept;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        if (std::regex_search(line, stack)) continue;
        std::string previous;
        while (previous != line) {
            previous = line;
            line = std::regex_replace(line, prefix, "", std::regex_constants::format_first_only);
        }
        line = trim(line);
        if (!line.empty()) kept.push_back(line);
    }
    std::string result;
    for (const auto& line : kept) {
        if (!result.empty()) result += '\n';
        result += line;
    }
    return result.empty() ? trim(text) : result;
}

} // namespace

std::string userMessage(std::string_view text) {
    static const std::regex connection(
        R"re(ORA-0311[34]|ORA-12541|ORA-03135|ORA-12170|unable to open database file|disk I/O error|server closed the connection|could not connect to server|connection to server .*failed|no connection to the server|terminating connection)re",
        kFlags);
    if (contains(text, connection))
        return "Conexão com o banco de dados perdida ou indisponível. Verifique a rede e "
               "entre novamente no sistema.";

    static const std::regex unique(
        R"re(ORA-00001|UNIQUE constraint failed|PRIMARY KEY must be unique|duplicate key value violates)re",
        kFlags);
    if (contains(text, unique))
        return "Registro já existe: não é permitido gravar um valor duplicado.";

    static const std::regex parentMissing(
        R"re(ORA-02291|violates foreign key constraint[^\n]*\n?[^\n]*is not present)re", kFlags);
    if (contains(text, parentMissing))
        return "Registro relacionado não encontrado: informe um valor que exista no cadastro.";
    static const std::regex childFound(
        R"re(ORA-02292|violates foreign key constraint[^\n]*\n?[^\n]*is still referenced)re",
        kFlags);
    if (contains(text, childFound))
        return "Registro não pode ser excluído ou alterado: existem outros registros que "
               "dependem dele.";
    static const std::regex foreignKey(R"re(FOREIGN KEY constraint failed|violates foreign key)re",
                                       kFlags);
    if (contains(text, foreignKey))
        return "Operação não permitida: o registro se refere a um registro inexistente ou "
               "possui registros dependentes.";

    static const std::regex notNull(
        R"re(NOT NULL constraint failed: *([^\s,]+)|ORA-0140[07]: cannot (?:insert|update) (?:NULL into )?(\([^)]*\))|null value in column "([^"]+)")re",
        kFlags);
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(text.begin(), text.end(), m, notNull)) {
        std::string column;
        for (std::size_t i = 1; i < m.size() && column.empty(); ++i)
            if (m[i].matched) column = lastName(m[i].str());
        return column.empty() ? std::string("Campo obrigatório não informado.")
                              : "Campo obrigatório não informado: " + column + ".";
    }

    static const std::regex check(
        R"re(CHECK constraint failed: *([^\s,]+)|ORA-02290: check constraint \(([^)]*)\)|violates check constraint "([^"]+)"|CHECK constraint failed|ORA-02290)re",
        kFlags);
    if (std::regex_search(text.begin(), text.end(), m, check)) {
        std::string rule;
        for (std::size_t i = 1; i < m.size() && rule.empty(); ++i)
            if (m[i].matched) rule = lastName(m[i].str());
        return rule.empty() ? std::string("Valor não permitido para o registro.")
                            : "Valor não permitido para o registro (regra " + rule + ").";
    }

    static const std::regex missing(
        R"re(no such (?:table|function|column|view)|ORA-00942|ORA-02289|ORA-04043|ORA-06550|ORA-00904|(?:relation|function|column|sequence) .*does not exist)re",
        kFlags);
    if (contains(text, missing)) return missingObject(text);

    return withoutPrefixes(text);
}

} // namespace zelta::server
