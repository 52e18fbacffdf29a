// Statements as tokens: literals (with Oracle's alternative quoting),
// quoted names, comments, parameters, words, numbers and punctuation.
#include "platform/db/SqlTokens.h"

#include "platform/core/Exception.h"
#include "platform/db/TextCache.h"

#include <QSet>

namespace zelta::db {

namespace {

bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
// $ and # may continue a word or parameter name, as in Oracle names, but never start one, because
// isWordStart admits only letters and underscore.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

// Where an Oracle literal with a prefix starts: N'...', q'x...x', Nq'x...x'.
// Returns the index of the q (or of the quote after N), or -1.
qsizetype quotedLiteralStart(const QString& sql, qsizetype i) {
    // Past the end the lambda gives a null QChar, so lookahead near the end of the text compares
    // false instead of reading out of range; upper case lets n and q match too.
    const auto at = [&](qsizetype k) { return k < sql.size() ? sql.at(k).toUpper() : QChar(); };
    // Only a digit can precede a token start as a word character, since words and parameters
    // consume the rest: "5N'a'" reads as number 5, word N, string 'a'.
    if (i > 0 && isWordChar(sql.at(i - 1))) return -1;
    // For N'...' and Nq'...' the returned index skips the N, so readAlternativeQuote sees a plain
    // quote or a q; for q'...' it is i itself.
    if (at(i) == QLatin1Char('N') && at(i + 1) == QLatin1Char('\'')) return i + 1;
    if (at(i) == QLatin1Char('N') && at(i + 1) == QLatin1Char('Q') &&
        at(i + 2) == QLatin1Char('\''))
        return i + 1;
    if (at(i) == QLatin1Char('Q') && at(i + 1) == QLatin1Char('\'')) return i;
    return -1;
}

// Reads the literal found by quotedLiteralStart; gives it as '...' and returns
// the index past it.
qsizetype readAlternativeQuote(const QString& sql, qsizetype q, QString& text) {
    const qsizetype n = sql.size();
    QString content;
    qsizetype i = 0;
    // Doubled quotes collapse into one here and are doubled again below; a literal with no closing
    // quote ends at the end of the text without an error.
    if (sql.at(q) == QLatin1Char('\'')) { // N'...'
        i = q + 1;
        while (i < n) {
            if (sql.at(i) == QLatin1Char('\'')) {
                if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                    content += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            content += sql.at(i++);
        }
    } else { // q'<open>...<close>'
        // Example "q'[it's]'": q at 0, d = 2 holds '[', close is ']', "]'" is found at 7, content
        // is "it's", and i = 9 points past the literal.
        const qsizetype d = q + 2;
        if (d >= n)
            throw DatabaseError(QStringLiteral("ORA-01756: quoted string not properly terminated"));
        const QChar open = sql.at(d);
        QChar close = open;
        // Only these four brackets pair; any other delimiter closes itself, as in q'!a!'.
        if (open == QLatin1Char('[')) close = QLatin1Char(']');
        if (open == QLatin1Char('{')) close = QLatin1Char('}');
        if (open == QLatin1Char('<')) close = QLatin1Char('>');
        if (open == QLatin1Char('(')) close = QLatin1Char(')');
        // The first close-plus-quote ends the literal; nested brackets are not counted.
        const qsizetype end = sql.indexOf(QString(close) + QLatin1Char('\''), d + 1);
        if (end < 0)
            throw DatabaseError(QStringLiteral("ORA-01756: quoted string not properly terminated"));
        content = sql.mid(d + 1, end - d - 1);
        i = end + 2;
    }
    // Doubling every quote gives an ordinary '...' literal, so the rewrite never sees the q or N
    // forms; "it's" becomes 'it''s'.
    content.replace(QLatin1Char('\''), QLatin1String("''"));
    text = QLatin1Char('\'') + content + QLatin1Char('\'');
    return i;
}

} // namespace

namespace sql {

// A negative start is clamped to 0, so callers can pass an index computed from -1 directly.
qsizetype nextSignificant(const Tokens& tokens, qsizetype from) {
    for (auto i = std::max<qsizetype>(from, 0); i < static_cast<qsizetype>(tokens.size()); ++i)
        if (!isTrivia(tokens[i])) return i;
    return -1;
}

qsizetype previousSignificant(const Tokens& tokens, qsizetype before) {
    // before is clamped to the size, so any larger value starts at the last token; 0 or less gives
    // -1.
    for (auto i = std::min(before, static_cast<qsizetype>(tokens.size())) - 1; i >= 0; --i)
        if (!isTrivia(tokens[i])) return i;
    return -1;
}

qsizetype matchingClose(const Tokens& t, qsizetype open, qsizetype to) {
    // Only parenthesis punctuation counts; a parenthesis inside a literal belongs to a String
    // token and is ignored. For "( a ( b ) )" with open at 0, depth goes 1, 2, 1, 0 and the last
    // ")" is returned.
    int depth = 0;
    for (qsizetype i = open; i < to; ++i) {
        if (isPunct(t[i], QLatin1Char('('))) ++depth;
        if (isPunct(t[i], QLatin1Char(')')) && --depth == 0) return i;
    }
    return -1;
}

qsizetype matchingEnd(const Tokens& t, qsizetype caseIndex, qsizetype to) {
    int depth = 0;
    for (qsizetype i = caseIndex; i < to; ++i) {
        if (isWord(t[i], "CASE")) ++depth;
        if (isWord(t[i], "END") && --depth == 0) return i;
    }
    return -1;
}

// i must be a valid index. The first token is taken whatever its kind; later parts must be a dot
// immediately followed by a Word, so "T . X" and T."X" both stop after T.
QStringList readName(const Tokens& tokens, qsizetype i, qsizetype& end) {
    QStringList parts;
    parts << tokens[i].text.toUpper();
    end = i + 1;
    while (end + 1 < static_cast<qsizetype>(tokens.size()) &&
           isPunct(tokens[end], QLatin1Char('.')) && tokens[end + 1].kind == Token::Word) {
        parts << tokens[end + 1].text.toUpper();
        end += 2;
    }
    return parts;
}

// CASE and END nest like parentheses, so a comma inside either never splits. "f(a, g(b, c), d)"
// gives three ranges: a, g(b, c) and d. Empty parentheses still give one empty range, because the
// last range is always added.
std::vector<std::pair<qsizetype, qsizetype>> argumentRanges(const Tokens& t, qsizetype open,
                                                            qsizetype close) {
    std::vector<std::pair<qsizetype, qsizetype>> args;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype k = open + 1; k < close; ++k) {
        if (isPunct(t[k], QLatin1Char('(')) || isWord(t[k], "CASE")) ++depth;
        if (isPunct(t[k], QLatin1Char(')')) || isWord(t[k], "END")) --depth;
        if (depth == 0 && isPunct(t[k], QLatin1Char(','))) {
            args.emplace_back(start, k);
            start = k + 1;
        }
    }
    args.emplace_back(start, close);
    return args;
}

// Texts are concatenated verbatim, blanks and comments included; from >= to gives an empty string.
QString join(const Tokens& tokens, qsizetype from, qsizetype to) {
    QString out;
    for (auto i = from; i < to; ++i)
        out += tokens[i].text;
    return out;
}

// Words that never stand for a value.
bool isKeyword(const Token& t) {
    // Built once on first use; a static local's initialisation runs only once, even across
    // threads.
    static const QSet<QString> keywords = [] {
        QSet<QString> k;
        for (const char* w :
             {"SELECT",  "FROM",      "WHERE",     "AND",    "OR",       "NOT",      "IN",
              "IS",      "LIKE",      "BETWEEN",   "ON",     "AS",       "BY",       "THEN",
              "WHEN",    "ELSE",      "CASE",      "END",    "DISTINCT", "UNIQUE",   "ALL",
              "UNION",   "INTERSECT", "MINUS",     "EXCEPT", "GROUP",    "ORDER",    "HAVING",
              "SET",     "VALUES",    "INTO",      "WITH",   "JOIN",     "INNER",    "LEFT",
              "RIGHT",   "FULL",      "OUTER",     "CROSS",  "USING",    "EXISTS",   "ESCAPE",
              "PRIOR",   "ANY",       "SOME",      "ASC",    "DESC",     "NULLS",    "LIMIT",
              "OFFSET",  "FETCH",     "FOR",       "UPDATE", "INSERT",   "DELETE",   "START",
              "CONNECT", "OVER",      "PARTITION", "ROWS",   "RANGE",    "RETURNING"})
            k.insert(QString::fromLatin1(w));
        return k;
    }();
    // Only Word tokens qualify, matched after upper-casing, so a quoted name such as "SELECT" is
    // never a keyword.
    return t.kind == Token::Word && keywords.contains(t.text.toUpper());
}

// Example: after ")" or a name, "-" is subtraction; after "(" or WHERE it is a sign. END is in the
// keyword list but closes a CASE expression, which is an operand.
bool endsOperand(const Token& t) {
    switch (t.kind) {
    case Token::Word:
        return !isKeyword(t) || isWord(t, "END");
    case Token::Number:
    case Token::String:
    case Token::QuotedName:
    case Token::Param:
        return true;
    case Token::Punct:
        return t.text == QLatin1String(")");
    default:
        return false;
    }
}

} // namespace sql

// Every character lands in exactly one token, and except for q'...' and N'...' literals, which are
// rebuilt, joining all token texts gives the input back.
std::vector<Token> tokenize(const QString& sql) {
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            tokens.push_back({Token::Space, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            tokens.push_back({Token::Comment, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
            tokens.push_back({Token::Comment, sql.mid(start, i - start)});
        } else if (const qsizetype q = quotedLiteralStart(sql, i); q >= 0) {
            // q'[...]' (and N'...'): an ordinary literal with its quotes doubled.
            QString text;
            i = readAlternativeQuote(sql, q, text);
            tokens.push_back({Token::String, text});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2; // doubled quote inside the literal
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.push_back({c == QLatin1Char('\'') ? Token::String : Token::QuotedName,
                              sql.mid(start, i - start)});
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordChar(sql.at(i + 1))) {
            ++i;
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            tokens.push_back({Token::Param, sql.mid(start, i - start)});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            tokens.push_back({Token::Word, sql.mid(start, i - start)});
        } else if (c.isDigit()) {
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == QLatin1Char('.')))
                ++i;
            if (i < n && (sql.at(i) == QLatin1Char('e') || sql.at(i) == QLatin1Char('E'))) {
                ++i;
                if (i < n && (sql.at(i) == QLatin1Char('+') || sql.at(i) == QLatin1Char('-'))) ++i;
                while (i < n && sql.at(i).isDigit())
                    ++i;
            }
            tokens.push_back({Token::Number, sql.mid(start, i - start)});
        } else {
            // Two-character operators are tried before single characters, so "<=" stays one token;
            // at the last character mid returns one character and matches none.
            static const char* twoChar[] = {"||", "<=", ">=", "<>", "!=", ":=", "=>"};
            bool matched = false;
            for (const char* op : twoChar) {
                if (sql.mid(i, 2) == QLatin1String(op)) {
                    tokens.push_back({Token::Punct, sql.mid(i, 2)});
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                tokens.push_back({Token::Punct, QString(c)});
                ++i;
            }
        }
    }
    return tokens;
}

// Names come without the colon, in first-seen order and spelling, with case-insensitive duplicates
// dropped: ":a + :A + :b" gives a and b. A colon inside a literal or comment is not a parameter.
QStringList parameterNames(const QString& sql) {
    // A screen sets the same few statements every time it is made.
    static TextCache<QStringList> cache;
    return cache.get(sql, [&] {
        QStringList names;
        QSet<QString> seen;
        for (const Token& t : tokenize(sql)) {
            if (t.kind != Token::Param) continue;
            const QString name = t.text.mid(1);
            const QString key = name.toUpper();
            if (seen.contains(key)) continue;
            seen.insert(key);
            names << name;
        }
        return names;
    });
}

// Empty text also counts as comment-only.
bool isCommentOnly(const QString& sql) {
    for (const Token& t : tokenize(sql))
        if (!sql::isTrivia(t)) return false;
    return true;
}

// Quotes are stripped and doubled quotes undone, so """a""b" gives "a"b; duplicates are kept in
// order.
QStringList quotedNames(const QString& sql) {
    QStringList names;
    for (const Token& t : tokenize(sql)) {
        if (t.kind != Token::QuotedName) continue;
        QString inner = t.text.mid(1, t.text.size() - 2);
        inner.replace(QLatin1String("\"\""), QLatin1String("\""));
        names << inner;
    }
    return names;
}

} // namespace zelta::db
