#pragma once

// The passes of the SQL rewrite, and what each backend spells its own way.
// Internal to the database layer: Dialect.cpp walks a statement through the
// passes in order; DialectClauses.cpp and DialectExpressions.cpp hold them.
#include "platform/db/SqlTokens.h"

namespace zelta::db::sql {

// ---- what differs per backend ----------------------------------------------------------

// The two backends' columns are side by side in Dialect.cpp (kSqlite,
// kPostgres); everything else is one walk for both.
struct Target {
    const char* serverName;    // named where a construct is refused
    const char* schemaJoin;    // SCHEMA.ROUTINE -> schema<join>routine
    const char* packageJoin;   // SCHEMA.PKG.ROUTINE -> schema<join>pkg<join>routine
    bool lowerCaseNames;       // the server keeps its objects' names in lower case
    const char* sysdate;       // SYSDATE
    const char* user;          // USER
    const char* dual;          // DUAL (nullptr: the server has its own DUAL by that name)
    const char* nextval;       // seq.NEXTVAL -> nextval('seq')
    const char* currval;       // seq.CURRVAL -> currval('seq')
    const char* sessionSchema; // where the tables private to a session live
    const char* setRole;       // SET ROLE r IDENTIFIED BY :p -> setRole('R', :p)
    const char* concat;        // a || b || c -> concat(a, b, c), NULL skipped
    const char* add;           // a + b (dates count in days)
    const char* subtract;      // a - b
    const char* divisor;       // a / b -> a / divisor(b): never an integer division
    const char* text;          // an operand written as text as Oracle writes it
    const char* timestamp;     // DATE 'yyyy-mm-dd' -> <timestamp>'yyyy-mm-dd 00:00:00'
    const char* builtins;     // prefix of the stand-ins of Oracle's built-ins (nullptr: same names)
    const char* rowid;        // ROWID (nullptr: the server's own)
    bool rowLocks;            // SELECT ... FOR UPDATE locks rows
    bool typedResults;        // the results of DECODE, NVL and NVL2 must share one type
    bool textArguments;       // text functions take only text
    bool likeEscapes;         // LIKE reads a backslash as an escape unless told otherwise
    bool namedSubqueries;     // a subquery in FROM needs a name
    bool quotedCapitalsLower; // "ABC" names the server's abc
    bool columnTypes;         // Oracle's column types in a definition need the server's
};

// ---- the passes, in the order the walk runs them ----------------------------------------

// SELECT ... FOR UPDATE: gone where the server has no row locks, and where
// the statement reads only DUAL.
Tokens withRowLocks(const Target& target, const Tokens& t);
// Oracle's names for select-list expressions without an alias.
Tokens nameColumns(const Tokens& t);
// '' is NULL; DATE 'yyyy-mm-dd' is a date at midnight.
Tokens normaliseLiterals(const Target& target, const Tokens& in);
// pkg.proc(a => 1) -> pkg.proc(1), in the routine's parameter order.
Tokens positionalArguments(const Tokens& t);
// TRIM(LEADING c FROM s), CAST(x AS NUMBER | VARCHAR2(n)) as calls.
Tokens builtinForms(const Tokens& t);
// ||, +, - and / with Oracle's answers and precedence.
Tokens rewriteOperators(const Target& target, const Tokens& t, qsizetype from, qsizetype to);
// NULLs sort as the largest value.
Tokens oracleNullOrder(const Tokens& t);
// DECODE, NVL and NVL2 with one type for their results.
Tokens typedForms(const Target& target, const Tokens& t);
// A subquery in FROM gets a name.
Tokens nameSubqueries(const Tokens& t);
// LIKE with no escape character and a text on its left.
Tokens likeAsText(const Target& target, const Tokens& t);
// Text functions given text.
Tokens textArguments(const Target& target, const Tokens& t);

} // namespace zelta::db::sql
