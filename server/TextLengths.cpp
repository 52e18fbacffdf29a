// Text columns take no more characters than they are declared with, as on
// Oracle: SQLite itself stores a text of any length in a VARCHAR2(100).
#include "ServerObjects.h"
#include "Session.h"
#include "Sqlite.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelta::server {

namespace {

constexpr const char* kTextFitsFunction = "zelta_server_text_fits";

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Characters of a UTF-8 text (the bytes that do not continue a character).
std::int64_t characters(const unsigned char* text, int bytes) {
    std::int64_t n = 0;
    for (int i = 0; i < bytes; ++i)
        if ((text[i] & 0xC0) != 0x80) ++n;
    return n;
}

std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + '\'';
}

// zelta_server_text_fits(schema, table, column1, value1, length1, column2, ...):
// refuses the first value longer than its column, with Oracle's ORA-12899.
void textFits(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 2 || (argc - 2) % 3 != 0) {
        sqlite3_result_error(ctx, "ORA-00909: invalid number of arguments", -1);
        return;
    }
    for (int i = 2; i + 2 < argc; i += 3) {
        sqlite3_value* value = argv[i + 1];
        if (sqlite3_value_type(value) == SQLITE_NULL) continue;
        const std::int64_t maximum = sqlite3_value_int64(argv[i + 2]);
        // A number stored in a text column is stored as its text.
        const auto* text = sqlite3_value_text(value);
        const std::int64_t actual = characters(text, sqlite3_value_bytes(value));
        if (actual <= maximum) continue;
        auto name = [&](int arg) {
            const auto* p = sqlite3_value_text(argv[arg]);
            return quoted(p ? reinterpret_cast<const char*>(p) : "");
        };
        const std::string message =
            "ORA-12899: value too large for column " + name(0) + "." + name(1) + "." + name(i) +
            " (actual: " + std::to_string(actual) + ", maximum: " + std::to_string(maximum) + ")";
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
    }
    sqlite3_result_null(ctx);
}

struct TextColumn {
    std::string name;
    int length;
};

// The text columns of a table that declare a length, with it.
std::vector<TextColumn> textColumns(sqlite3* db, const std::string& schema,
                                    const std::string& table) {
    std::vector<TextColumn> out;
    Statement info(db, "SELECT name, type FROM pragma_table_info(?1, ?2) ORDER BY cid");
    info.bind(1, table).bind(2, schema);
    while (info.step()) {
        const int length = declaredTextLength(info.text(1));
        if (length > 0) out.push_back({info.text(0), length});
    }
    return out;
}

// The Oracle schema and name a table of the temp schema stands for (the
// session tables), or the schema given.
std::pair<std::string, std::string> oracleName(const std::string& schema,
                                               const std::string& table) {
    if (upper(schema) == "TEMP")
        for (const char* full : kSessionTables) {
            const std::string_view f(full);
            const auto dot = f.find('.');
            if (upper(table) == f.substr(dot + 1))
                return {std::string(f.substr(0, dot)), upper(table)};
        }
    return {upper(schema), upper(table)};
}

} // namespace

int declaredTextLength(std::string_view type) {
    const std::string t = upper(type);
    if (t.find("CHAR") == std::string::npos) return 0;
    const auto open = t.find('(');
    if (open == std::string::npos) return 0;
    std::size_t p = open + 1;
    while (p < t.size() && t[p] == ' ')
        ++p;
    long long n = 0;
    const std::size_t digits = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9' && n < 1000000000)
        n = n * 10 + (t[p++] - '0');
    if (p == digits || n <= 0 || n > 1000000000) return 0;
    // "VARCHAR2(100 CHAR)" and "VARCHAR2(100 BYTE)" alike: the length is
    // counted in characters here.
    return static_cast<int>(n);
}

void registerTextLengthCheck(sqlite3* db) {
    // Called from the triggers below: it changes nothing, so it may run
    // inside schema code whatever the connection trusts.
    const int rc = sqlite3_create_function_v2(db, kTextFitsFunction, -1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                              nullptr, textFits, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw ServerError(std::string("cannot register ") + kTextFitsFunction + ": " +
                          sqlite3_errmsg(db));
}

void enforceTextLengths(sqlite3* db, const std::string& schema) {
    std::vector<std::string> tables;
    {
        Statement list(db, "SELECT name FROM " + quoted(schema) +
                               ".sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                               "'sqlite\\_%' ESCAPE '\\' ORDER BY name");
        while (list.step())
            tables.push_back(list.text(0));
    }
    const bool temp = upper(schema) == "TEMP";
    for (const std::string& table : tables) {
        const std::vector<TextColumn> columns = textColumns(db, schema, table);
        if (columns.empty()) continue;
        const auto [oracleSchema, oracleTable] = oracleName(schema, table);
        // An update checks only the columns it changes: a row stored before
        // the check existed can still be changed in its other columns.
        std::string onInsert, onUpdate;
        for (const TextColumn& c : columns) {
            const std::string column = quoted(c.name);
            const std::string head = ", " + literal(upper(c.name)) + ", ";
            const std::string tail = ", " + std::to_string(c.length);
            onInsert += head + "NEW." + column + tail;
            onUpdate += head + "CASE WHEN NEW." + column + " IS NOT OLD." + column + " THEN NEW." +
                        column + " END" + tail;
        }
        const std::string call = std::string("SELECT ") + kTextFitsFunction + "(" +
                                 literal(oracleSchema) + ", " + literal(oracleTable);
        const std::string create = temp ? "CREATE TEMP TRIGGER IF NOT EXISTS "
                                        : "CREATE TRIGGER IF NOT EXISTS " + quoted(schema) + ".";
        execute(db, (create + quoted(table + "_TAMANHO_INS") + " BEFORE INSERT ON " +
                     quoted(table) + " BEGIN " + call + onInsert + "); END")
                        .c_str());
        execute(db, (create + quoted(table + "_TAMANHO_UPD") + " BEFORE UPDATE ON " +
                     quoted(table) + " BEGIN " + call + onUpdate + "); END")
                        .c_str());
    }
}

} // namespace zelta::server
