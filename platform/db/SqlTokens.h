#pragma once

// Reading statements as tokens: what the rewrite of each backend walks over.
// Internal to the database layer.
#include "platform/db/Dialect.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zelta::db::sql {

using Tokens = std::vector<Token>;

inline bool isTrivia(const Token& t) {
    return t.kind == Token::Space || t.kind == Token::Comment;
}

inline bool isWord(const Token& t, const char* upper) {
    return t.kind == Token::Word && t.text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

inline bool isPunct(const Token& t, QChar c) {
    return t.kind == Token::Punct && t.text.size() == 1 && t.text.at(0) == c;
}

// Index of the next token that is not blank or comment, or -1.
qsizetype nextSignificant(const Tokens& tokens, qsizetype from);
// Index of the previous token that is not blank or comment, or -1.
qsizetype previousSignificant(const Tokens& tokens, qsizetype before);

// A word after a dot is a column or a member ("T.USER", "T . USER",
// "PKG.NVL(...)"), never one of Oracle's built-ins.
inline bool afterDot(const Tokens& t, qsizetype i) {
    const qsizetype before = previousSignificant(t, i);
    return before >= 0 && isPunct(t[before], QLatin1Char('.'));
}

// The closing parenthesis of the one at `open` (or the END of the CASE at
// `open`), searching before `to`; -1 when there is none.
qsizetype matchingClose(const Tokens& t, qsizetype open, qsizetype to);
qsizetype matchingEnd(const Tokens& t, qsizetype caseIndex, qsizetype to);

// A dotted name starting at index i: its parts (upper case) and the index
// just past it.
QStringList readName(const Tokens& tokens, qsizetype i, qsizetype& end);

// The arguments at the top level of the call whose parentheses are at open
// and close: [first, last) token ranges.
std::vector<std::pair<qsizetype, qsizetype>> argumentRanges(const Tokens& t, qsizetype open,
                                                            qsizetype close);

QString join(const Tokens& tokens, qsizetype from, qsizetype to);

// Words that never stand for a value.
bool isKeyword(const Token& t);
// Whether a token ends an operand (a following sign is then a binary
// operator and a following name an alias).
bool endsOperand(const Token& t);

inline Token word(const char* text) {
    return {Token::Word, QString::fromLatin1(text)};
}
inline Token punct(const char* text) {
    return {Token::Punct, QString::fromLatin1(text)};
}
inline Token space() {
    return {Token::Space, QStringLiteral(" ")};
}

} // namespace zelta::db::sql
