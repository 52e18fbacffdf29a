#include "ErrorMessages.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

// Every error text of the system passes through here, including texts that
// quote what a user typed, so nothing below may take more than linear time or
// recurse on the input: the patterns are matched by plain forward scans.
namespace zelta::server {

namespace {

constexpr std::size_t npos = std::string_view::npos;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `word` is at `at`, in any letter case.
bool at(std::string_view text, std::size_t pos, std::string_view word) {
    if (pos > text.size() || text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[pos + i]) != lower(word[i])) return false;
    return true;
}

// First occurrence of `word` at or after `from`, in any letter case. The words
// searched for are short constants, so this stays linear in the text.
std::size_t find(std::string_view text, std::string_view word, std::size_t from = 0) {
    if (word.empty() || text.size() < word.size()) return npos;
    const char first = lower(word[0]);
    for (std::size_t i = from; i + word.size() <= text.size(); ++i)
        if (lower(text[i]) == first && at(text, i, word)) return i;
    return npos;
}

bool contains(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (find(text, w) != npos) return true;
    return false;
}

// Finds a character at or after `from`, remembering the last answer: the
// callers ask in increasing order, so a run of text is scanned once.
class NextChar {
public:
    NextChar(std::string_view text, char c) : text_(text), c_(c) {}
    std::size_t from(std::size_t pos) {
        if (pos <= found_ && searchedFrom_ <= pos) return found_;
        searchedFrom_ = pos;
        found_ = text_.find(c_, pos);
        return found_;
    }

private:
    std::string_view text_;
    char c_;
    std::size_t searchedFrom_ = npos;
    std::size_t found_ = npos;
};

// One way a message may name something: where it starts and what it names.
struct Match {
    std::size_t position = npos;
    std::string_view name; // may be empty: the pattern names nothing
};

// The earliest of several matches; on a tie the one listed first wins.
Match earliest(std::initializer_list<Match> matches) {
    Match best;
    for (const Match& m : matches)
        if (m.position < best.position) best = m;
    return best;
}

// Each occurrence of `word` in turn, until `matchAt` accepts one.
template <class F> Match firstAccepted(std::string_view text, std::string_view word, F matchAt) {
    for (std::size_t p = find(text, word); p != npos; p = find(text, word, p + 1))
        if (auto name = matchAt(p + word.size())) return {p, *name};
    return {};
}

// A run of characters that are not blanks and not in `stops`, from `pos`.
std::string_view runAt(std::string_view text, std::size_t pos, std::string_view stops) {
    std::size_t end = pos;
    while (end < text.size() && !isSpace(text[end]) && stops.find(text[end]) == npos)
        ++end;
    return text.substr(pos, end - pos);
}

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos;
}

// The last word of a possibly qualified and quoted name: ("S"."T"."C") -> C.
std::string lastName(std::string_view name) {
    const auto dot = name.find_last_of('.');
    if (dot != npos) name = name.substr(dot + 1);
    std::string clean;
    for (char c : name)
        if (c != '"' && c != '(' && c != ')' && c != '\'') clean += c;
    return clean;
}

std::string_view trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// `first`, then on the same line or the next one, `second`.
bool followedWithinTwoLines(std::string_view text, std::string_view first,
                            std::string_view second) {
    // For each occurrence of `second`, the nearest `first` before it is the
    // one with the fewest line breaks in between.
    std::size_t lastFirstEnd = npos;
    int breaksSince = 0;
    std::size_t nextFirst = find(text, first);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == nextFirst) {
            // Line breaks are counted from the end of the phrase.
            lastFirstEnd = i + first.size();
            breaksSince = 0;
            nextFirst = find(text, first, i + 1);
        }
        if (lastFirstEnd != npos && i >= lastFirstEnd) {
            if (breaksSince <= 1 && at(text, i, second)) return true;
            if (text[i] == '\n') ++breaksSince;
        }
    }
    return false;
}

// `word` followed by a space, then anything on that line, then `tail`
// (e.g. "relation x does not exist").
bool wordThenOnSameLine(std::string_view text, std::initializer_list<std::string_view> words,
                        std::string_view tail) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string_view line = text.substr(start, end - start);
        // The last tail of the line leaves the most room for the word.
        std::size_t lastTail = npos;
        for (std::size_t p = find(line, tail); p != npos; p = find(line, tail, p + 1))
            lastTail = p;
        if (lastTail != npos)
            for (auto w : words)
                for (std::size_t p = find(line, w); p != npos && p + w.size() + 1 <= lastTail;
                     p = find(line, w, p + 1))
                    if (line[p + w.size()] == ' ') return true;
        start = end + 1;
    }
    return false;
}

// ---- the engine's own troubles -------------------------------------------

// What follows "unable to open database: " up to the end of its line.
std::string openedName(std::string_view text) {
    const std::size_t p = find(text, "unable to open database: ");
    if (p == npos) return {};
    const std::size_t from = p + std::string_view("unable to open database: ").size();
    std::size_t end = from;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    return std::string(trimmed(text.substr(from, end - from)));
}

// The file or directory the message ends with in parentheses, as the database
// layer adds it: "database is locked (/dados/zelta.db)".
std::string nameInParentheses(std::string_view text, std::size_t after) {
    const std::size_t open = text.find('(', after);
    if (open == npos) return {};
    const std::size_t close = text.find(')', open);
    if (close == npos) return {};
    const std::string_view inside = trimmed(text.substr(open + 1, close - open - 1));
    return inside.find('/') != npos ? std::string(inside) : std::string();
}

std::optional<std::string> engineTrouble(std::string_view text) {
    auto naming = [&](const char* phrase, std::string_view message) {
        const std::string name = nameInParentheses(text, find(text, phrase));
        std::string out(message);
        if (!name.empty()) out += " (" + name + ")";
        return out + ".";
    };
    if (find(text, "database is locked") != npos || find(text, "database table is locked") != npos)
        return naming("is locked",
                      "O banco de dados está em uso por outra sessão e não respondeu a tempo; "
                      "tente novamente em instantes");
    if (find(text, "attempt to write a readonly database") != npos)
        return naming("readonly database",
                      "O banco de dados só permite leitura: não há permissão para gravar nos "
                      "seus arquivos");
    if (contains(text, {"database disk image is malformed", "file is not a database"}))
        return naming("database", "Um arquivo do banco de dados está danificado ou não é um "
                                  "banco de dados");
    if (find(text, "unable to open database") != npos) {
        std::string name = openedName(text);
        if (name.empty()) name = nameInParentheses(text, find(text, "unable to open database"));
        return "Não foi possível abrir o arquivo do banco de dados" +
               (name.empty() ? std::string() : ": " + name) +
               ". Verifique se ele existe e se há permissão para usá-lo.";
    }
    return std::nullopt;
}

// ---- waits and lengths -----------------------------------------------------

// The digits right after `word` (blanks between allowed), or empty.
std::string numberAfter(std::string_view text, std::size_t from, std::string_view word) {
    const std::size_t p = find(text, word, from);
    if (p == npos) return {};
    std::size_t d = skipBlanks(text, p + word.size());
    const std::size_t start = d;
    while (d < text.size() && isDigit(text[d]) && d - start < 12)
        ++d;
    return std::string(text.substr(start, d - start));
}

// A text longer than its column: Oracle's ORA-12899 names the column and both
// lengths; a server that names only the type gives the maximum.
std::optional<std::string> valueTooLarge(std::string_view text) {
    std::string column, actual, maximum;
    const std::size_t oracle = find(text, "ORA-12899");
    if (oracle != npos) {
        const std::size_t p = find(text, "for column ", oracle);
        if (p != npos) {
            const std::size_t at = skipBlanks(text, p + std::string_view("for column ").size());
            const std::string_view name = runAt(text, at, "(");
            // The name runs to the lengths, or to the end of its line.
            if (!name.empty()) column = lastName(name);
            actual = numberAfter(text, at + name.size(), "actual:");
            maximum = numberAfter(text, at + name.size(), "maximum:");
        }
    } else {
        const std::size_t p = find(text, "value too long for type ");
        if (p == npos) return std::nullopt;
        const std::size_t open = text.find('(', p);
        if (open != npos) {
            std::size_t d = open + 1;
            while (d < text.size() && isDigit(text[d]) && d - open < 12)
                ++d;
            if (d < text.size() && text[d] == ')')
                maximum = std::string(text.substr(open + 1, d - open - 1));
        }
    }
    std::string out = column.empty()
                          ? "O texto informado é maior que o permitido para o campo"
                          : "O texto informado para " + column + " é maior que o permitido";
    if (!actual.empty() && !maximum.empty())
        out += " (" + actual + " caracteres; o máximo é " + maximum + ")";
    else if (!maximum.empty())
        out += " (o máximo é " + maximum + " caracteres)";
    return out + ".";
}

// ---- missing objects ------------------------------------------------------

std::string missingObject(std::string_view text) {
    if (find(text, "ORA-02289") != npos || wordThenOnSameLine(text, {"sequence"}, "does not exist"))
        return "Sequência não encontrada no banco de dados.";

    // "no such table: X"
    Match noSuch;
    for (auto kind : {"table", "function", "column", "view", "savepoint", "index"}) {
        const std::string word = std::string("no such ") + kind + ":";
        Match m = firstAccepted(text, word, [&](std::size_t p) -> std::optional<std::string_view> {
            auto name = runAt(text, skipBlanks(text, p), ",;");
            return name.empty() ? std::nullopt : std::optional(name);
        });
        if (m.position < noSuch.position) noSuch = m;
    }

    // "relation "X" does not exist", "function f(integer) does not exist"
    NextChar closing(text, ')');
    Match doesNotExist;
    for (auto kind : {"relation", "function", "column", "object", "sequence"}) {
        Match m = firstAccepted(text, kind, [&](std::size_t p) -> std::optional<std::string_view> {
            if (p >= text.size() || text[p] != ' ') return std::nullopt;
            p = skipBlanks(text, p);
            if (p < text.size() && text[p] == '"') ++p;
            const std::string_view name = runAt(text, p, "\"(");
            if (name.empty()) return std::nullopt;
            p += name.size();
            if (p < text.size() && text[p] == '"') ++p;
            if (p < text.size() && text[p] == '(') {
                const std::size_t close = closing.from(p);
                if (close == npos) return std::nullopt;
                p = close + 1;
            }
            if (p >= text.size() || text[p] != ' ') return std::nullopt;
            if (!at(text, skipBlanks(text, p), "does not exist")) return std::nullopt;
            return name;
        });
        if (m.position < doesNotExist.position) doesNotExist = m;
    }

    // "ORA-04043: object X does not exist"
    Match object = firstAccepted(
        text, "ORA-04043: object ", [&](std::size_t p) -> std::optional<std::string_view> {
            const std::string_view name = runAt(text, p, "");
            if (name.empty() || !at(text, p + name.size(), " does not exist")) return std::nullopt;
            return name;
        });

    // "ORA-00904: "S"."C": invalid identifier"
    Match identifier =
        firstAccepted(text, "ORA-00904:", [&](std::size_t p) -> std::optional<std::string_view> {
            p = skipBlanks(text, p);
            if (p < text.size() && text[p] == '"') ++p;
            const std::size_t start = p;
            const std::string_view head = runAt(text, p, "\":");
            if (head.empty()) return std::nullopt;
            p += head.size();
            while (at(text, p, "\".\"")) {
                const std::string_view part = runAt(text, p + 3, "\"");
                if (part.empty()) break;
                p += 3 + part.size();
            }
            return text.substr(start, p - start);
        });

    const Match named = earliest({noSuch, doesNotExist, object, identifier});
    if (named.position != npos && !named.name.empty())
        return "Objeto não encontrado no banco de dados: " + lastName(named.name) + ".";
    return "Objeto não encontrado no banco de dados.";
}

// ---- what is left of an ordinary message ------------------------------------

// Length of a technical prefix ("ORA-20001: ", "ERROR:  ") at the start of
// `line`, or 0 when there is none.
std::size_t prefixLength(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size() && isSpace(line[p]))
        ++p;
    auto afterColon = [&](std::size_t q) -> std::size_t {
        while (q < line.size() && isSpace(line[q]))
            ++q;
        if (q >= line.size() || line[q] != ':') return 0;
        ++q;
        while (q < line.size() && isSpace(line[q]))
            ++q;
        return q;
    };
    auto numbered = [&](std::string_view word) -> std::size_t {
        if (!at(line, p, word)) return 0;
        std::size_t q = p + word.size();
        for (int i = 0; i < 5; ++i, ++q)
            if (q >= line.size() || !isDigit(line[q])) return 0;
        return afterColon(q);
    };
    // Tried in this order; the first that is followed by a colon counts.
    if (std::size_t q = numbered("ORA-")) return q;
    if (std::size_t q = numbered("PLS-")) return q;
    if (at(line, p, "SQLite error")) {
        std::size_t q = p + 12;
        if (q + 1 < line.size() && line[q] == ' ' && isDigit(line[q + 1])) {
            std::size_t d = q + 1;
            while (d < line.size() && isDigit(line[d]))
                ++d;
            if (std::size_t r = afterColon(d)) return r;
        }
        if (std::size_t r = afterColon(q)) return r;
    }
    for (std::string_view word : {"SQL error", "SQL logic error"})
        if (at(line, p, word))
            if (std::size_t q = afterColon(p + word.size())) return q;
    if (at(line, p, "SQLITE_")) {
        std::size_t q = p + 7;
        const std::size_t start = q;
        while (q < line.size() && ((line[q] >= 'A' && line[q] <= 'Z') ||
                                   (line[q] >= 'a' && line[q] <= 'z') || line[q] == '_'))
            ++q;
        if (q > start)
            if (std::size_t r = afterColon(q)) return r;
    }
    if (at(line, p, "sqlite")) {
        std::size_t q = p + 6;
        if (q < line.size() && line[q] == '3')
            if (std::size_t r = afterColon(q + 1)) return r;
        if (std::size_t r = afterColon(q)) return r;
    }
    for (std::string_view word : {"ERROR", "FATAL", "PANIC", "DETAIL", "HINT", "Erro", "Error"})
        if (at(line, p, word))
            if (std::size_t q = afterColon(p + word.size())) return q;
    return 0;
}

// A line that only tells where in the server code the error happened.
bool isCallStackLine(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size() && isSpace(line[p]))
        ++p;
    std::size_t q = npos;
    if (at(line, p, "ORA-06512"))
        q = p + 9;
    else if (at(line, p, "CONTEXT"))
        q = p + 7;
    else if (at(line, p, "LINE ") && p + 5 < line.size() && isDigit(line[p + 5])) {
        q = p + 5;
        while (q < line.size() && isDigit(line[q]))
            ++q;
    }
    if (q == npos) return false;
    while (q < line.size() && isSpace(line[q]))
        ++q;
    return q < line.size() && line[q] == ':';
}

// Drops the technical prefix of every line and the lines that are only a call
// stack, keeping what a person wrote.
std::string withoutPrefixes(std::string_view text) {
    std::string result;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (isCallStackLine(line)) continue;
        // Prefixes may be stacked ("ORA-06550: ... PLS-00201: ...").
        while (std::size_t n = prefixLength(line))
            line.remove_prefix(n);
        line = trimmed(line);
        if (line.empty()) continue;
        if (!result.empty()) result += '\n';
        result += line;
    }
    return result.empty() ? std::string(trimmed(text)) : result;
}

} // namespace

std::string userMessage(std::string_view text) {
    // Before the engine's own words: its lock waits that ran out say both.
    if (find(text, "ORA-00054") != npos)
        return "Registro em uso por outro usuário: outra sessão o está alterando e não o liberou "
               "a tempo. Aguarde e tente novamente.";
    if (find(text, "ORA-01013") != npos)
        return "Operação cancelada pelo usuário: o comando interrompido não gravou nada.";
    if (auto tooLarge = valueTooLarge(text)) return *tooLarge;

    if (auto engine = engineTrouble(text)) return *engine;

    if (contains(text,
                 {"ORA-03113", "ORA-03114", "ORA-12541", "ORA-03135", "ORA-12170", "disk I/O error",
                  "server closed the connection", "could not connect to server",
                  "no connection to the server", "terminating connection"}) ||
        wordThenOnSameLine(text, {"connection to server"}, "failed"))
        return "Conexão com o banco de dados perdida ou indisponível. Verifique a rede e "
               "entre novamente no sistema.";

    if (contains(text, {"ORA-00001", "UNIQUE constraint failed", "PRIMARY KEY must be unique",
                        "duplicate key value violates"}))
        return "Registro já existe: não é permitido gravar um valor duplicado.";

    if (find(text, "ORA-02291") != npos ||
        followedWithinTwoLines(text, "violates foreign key constraint", "is not present"))
        return "Registro relacionado não encontrado: informe um valor que exista no cadastro.";
    if (find(text, "ORA-02292") != npos ||
        followedWithinTwoLines(text, "violates foreign key constraint", "is still referenced"))
        return "Registro não pode ser excluído ou alterado: existem outros registros que "
               "dependem dele.";
    if (contains(text, {"FOREIGN KEY constraint failed", "violates foreign key"}))
        return "Operação não permitida: o registro se refere a um registro inexistente ou "
               "possui registros dependentes.";

    NextChar closing(text, ')');
    NextChar quote(text, '"');
    {
        const Match sqlite = firstAccepted(
            text,
            "NOT NULL constraint failed:", [&](std::size_t p) -> std::optional<std::string_view> {
                auto name = runAt(text, skipBlanks(text, p), ",");
                return name.empty() ? std::nullopt : std::optional(name);
            });
        Match oracle;
        for (auto code : {"ORA-01400: cannot ", "ORA-01407: cannot "}) {
            Match m =
                firstAccepted(text, code, [&](std::size_t p) -> std::optional<std::string_view> {
                    if (at(text, p, "insert "))
                        p += 7;
                    else if (at(text, p, "update "))
                        p += 7;
                    else
                        return std::nullopt;
                    if (at(text, p, "NULL into ")) p += 10;
                    if (p >= text.size() || text[p] != '(') return std::nullopt;
                    const std::size_t close = closing.from(p);
                    if (close == npos) return std::nullopt;
                    return text.substr(p, close - p + 1);
                });
            if (m.position < oracle.position) oracle = m;
        }
        const Match postgres = firstAccepted(text, "null value in column \"",
                                             [&](std::size_t p) -> std::optional<std::string_view> {
                                                 const std::size_t close = quote.from(p);
                                                 if (close == npos || close == p)
                                                     return std::nullopt;
                                                 return text.substr(p, close - p);
                                             });
        const Match notNull = earliest({sqlite, oracle, postgres});
        if (notNull.position != npos) {
            const std::string column = lastName(notNull.name);
            return column.empty() ? std::string("Campo obrigatório não informado.")
                                  : "Campo obrigatório não informado: " + column + ".";
        }
    }

    {
        const Match sqlite = firstAccepted(
            text,
            "CHECK constraint failed:", [&](std::size_t p) -> std::optional<std::string_view> {
                auto name = runAt(text, skipBlanks(text, p), ",");
                return name.empty() ? std::nullopt : std::optional(name);
            });
        const Match oracle = firstAccepted(text, "ORA-02290: check constraint (",
                                           [&](std::size_t p) -> std::optional<std::string_view> {
                                               const std::size_t close = closing.from(p);
                                               if (close == npos) return std::nullopt;
                                               return text.substr(p, close - p);
                                           });
        const Match postgres = firstAccepted(text, "violates check constraint \"",
                                             [&](std::size_t p) -> std::optional<std::string_view> {
                                                 const std::size_t close = quote.from(p);
                                                 if (close == npos || close == p)
                                                     return std::nullopt;
                                                 return text.substr(p, close - p);
                                             });
        const Match bare = firstAccepted(text, "CHECK constraint failed", [](std::size_t) {
            return std::optional<std::string_view>("");
        });
        const Match code = firstAccepted(
            text, "ORA-02290", [](std::size_t) { return std::optional<std::string_view>(""); });
        const Match check = earliest({sqlite, oracle, postgres, bare, code});
        if (check.position != npos) {
            const std::string rule = lastName(check.name);
            return rule.empty() ? std::string("Valor não permitido para o registro.")
                                : "Valor não permitido para o registro (regra " + rule + ").";
        }
    }

    if (contains(text, {"no such table", "no such function", "no such column", "no such view",
                        "ORA-00942", "ORA-02289", "ORA-04043", "ORA-06550", "ORA-00904"}) ||
        wordThenOnSameLine(text, {"relation", "function", "column", "sequence"}, "does not exist"))
        return missingObject(text);

    return withoutPrefixes(text);
}

} // namespace zelta::server
