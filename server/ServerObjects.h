// The Oracle objects the embedded server implements, as the database layer's
// SQL rewriter and the server agree on them. Names are upper case, schema
// qualified; the SQLite function of a routine is its name in lower case with
// the dots turned into underscores.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zelta::server {

// The embedded database is a directory with one file per schema, each attached
// under its schema's name. The schemas are also the names the SQL rewriter
// treats as the server's.
struct SchemaFile {
    const char* schema;
    const char* file;
};
inline constexpr std::array<SchemaFile, 3> kSchemaFiles = {{
    {"ZELTA", "zelta.db"},
    {"ZELTA_VEN", "zelta_ven.db"},
    {"ZELTA_FIS", "zelta_fis.db"},
}};
// The sequences' file beside them: never attached, written on a connection of
// the server's own.
inline constexpr const char* kSequenceFile = "zelta_seq.db";

// Tables that belong to the session that writes them, as Oracle's
// session-private rows do: each connection has its own (SQLite's temp schema,
// PostgreSQL's pg_temp), so one user's rows are never listed or deleted by
// another. The inconsistencies of the online accounting are such rows: the
// module lists them and then deletes every row it can see.
inline constexpr std::array<const char*, 3> kSessionTables = {
    "ZELTA.ZELTA_SESSION",
    "ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO",
    "ZELTA_FIS.INCONSISTENCIA_CONTABIL_COLETA",
};

// Every stored routine (package routine or stand-alone procedure/function).
inline constexpr std::array<const char*, 11> kRoutines = {
    "ZELTA.SET_NLS_PARAMETERS",
    "ZELTA.PKG_ZELTA.SET_EMPRESA",
    "ZELTA.PKG_ZELTA.GET_EMPRESA",
    "ZELTA.PKG_ZELTA.SET_PERMISSOES",
    "ZELTA.PKG_ZELTA.GET_NO_INSERT",
    "ZELTA.PKG_ZELTA.GET_NO_UPDATE",
    "ZELTA.PKG_ZELTA.GET_NO_DELETE",
    "ZELTA.PKG_ERRO.MENSAGEM_ERRO",
    "ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA",
    "ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA",
    "ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC.COPIARLAYOUTARQUIVO",
};

// Sequences, reached through kNextValFunction / kCurrValFunction with the
// sequence name as a text argument.
inline constexpr std::array<const char*, 2> kSequences = {
    "ZELTA_VEN.SQ_LAYOUT_ARQUIVO_EXP_REC",
    "ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS",
};

// Functions standing in for Oracle built-ins and session statements.
inline constexpr const char* kNextValFunction = "zelta_nextval"; // seq.NEXTVAL
inline constexpr const char* kCurrValFunction = "zelta_currval"; // seq.CURRVAL
inline constexpr const char* kSysdateFunction = "zelta_sysdate"; // SYSDATE
inline constexpr const char* kUserFunction = "zelta_user";       // USER
inline constexpr const char* kLogonFunction = "zelta_logon";     // records the session user
inline constexpr const char* kDecodeFunction = "decode";         // DECODE(expr, s1, r1, ..., [d])

// The SQLite function that implements an Oracle routine.
inline std::string sqliteFunctionName(std::string_view oracleName) {
    std::string name(oracleName);
    for (char& c : name) {
        if (c == '.')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

namespace detail {
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}
} // namespace detail

// Whether a (schema qualified) name is one of the routines above, in any letter case.
inline bool isServerRoutine(std::string_view name) {
    for (const char* r : kRoutines)
        if (detail::equalsNoCase(name, r)) return true;
    return false;
}

// Whether a (schema qualified) name is one of the sequences above, in any letter case.
inline bool isServerSequence(std::string_view name) {
    for (const char* s : kSequences)
        if (detail::equalsNoCase(name, s)) return true;
    return false;
}

} // namespace zelta::server
