#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace zelta::db {

// The module writes its statements in Oracle's SQL. Each backend gets the
// equivalent at prepare time; an Oracle backend would pass them through.
// The rewrite works on tokens, so text inside string literals, quoted names
// and comments (the clause markers among them) is never touched.
enum class Backend { Oracle, Sqlite, PostgreSql };

struct Token {
    enum Kind { Space, Comment, String, QuotedName, Word, Number, Param, Punct };
    Kind kind;
    QString text;
};

std::vector<Token> tokenize(const QString& sql);

// One Oracle statement becomes one or more backend statements (an anonymous
// block with several calls becomes several, run as one unit).
QStringList rewrite(const QString& sql, Backend backend);

// The names of the parameters (without the colon) in order of appearance,
// each once.
QStringList parameterNames(const QString& sql);

// True when the statement holds nothing but comments and blanks; such an
// update statement does nothing.
bool isCommentOnly(const QString& sql);

// Names written in double quotes in the statement (their case is kept in the
// result's column names; every other name comes back in capitals as on Oracle).
QStringList quotedNames(const QString& sql);

} // namespace zelta::db
