/*
 * Turns a server's "value too long for type character varying(n)" error into an Oracle-style
 * ORA-12899 message. It reads the length from the server's message. Reader walks the tokens of the
 * refused statement, and target() finds the written table and the value expression of each column.
 * longestText measures the literals and bound values in each expression. The column whose value
 * overflows is chosen, using declared lengths when known. Otherwise the longest bound value gives
 * the actual length.
 */
#include "platform/db/ValueTooLarge.h"

#include "platform/db/Dialect.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace zelta::db {

namespace {

// Characters, not UTF-16 units: a column's length counts what a user types.
qsizetype characters(const QString& s) {
    // A surrogate pair counts once: "a" followed by one emoji has size 3 but gives 2.
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!s.at(i).isLowSurrogate()) ++n;
    return n;
}

bool isWord(const Token& t, const char* word) {
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token& t, char c) {
    return t.kind == Token::Punct && t.text == QChar::fromLatin1(c);
}

QString nameOf(const Token& t) {
    // A quoted name keeps its case without its quotes, and a plain word is upper-cased, so both
    // match the upper-case names `declared` expects.
    if (t.kind == Token::QuotedName) return t.text.mid(1, t.text.size() - 2);
    return t.text.toUpper();
}

// What a statement writes: the target table and each column with the tokens
// of the value written into it.
struct Target {
    QStringList table; // schema and name, or only the name
    std::vector<std::pair<QString, std::vector<Token>>> columns;
};

// A cursor over the tokens: peek and take require !atEnd(), and word, punct and name advance only
// when the next token matches.
class Reader {
public:
    explicit Reader(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}
    bool atEnd() const { return m_at >= m_tokens.size(); }
    const Token& peek() const { return m_tokens[m_at]; }
    const Token& take() { return m_tokens[m_at++]; }
    bool word(const char* w) {
        if (atEnd() || !isWord(peek(), w)) return false;
        ++m_at;
        return true;
    }
    bool punct(char c) {
        if (atEnd() || !isPunct(peek(), c)) return false;
        ++m_at;
        return true;
    }
    bool name(QString& out) {
        if (atEnd() || (peek().kind != Token::Word && peek().kind != Token::QuotedName))
            return false;
        out = nameOf(take());
        return true;
    }
    // schema.table or table.
    bool table(QStringList& out) {
        // S.T gives {"S","T"}; a dot followed by no name fails the whole statement.
        QString part;
        if (!name(part)) return false;
        out = {part};
        while (punct('.')) {
            if (!name(part)) return false;
            out << part;
        }
        return true;
    }
    // The tokens up to a comma or a closing parenthesis at this level, or up
    // to a word that ends the list (WHERE, RETURNING) when stopAtWords is set.
    std::vector<Token> expression(bool stopAtWords) {
        // The depth keeps commas inside a call together, as in SUBSTR(:A, 1, 5), and only a ')' at
        // depth 0 ends the expression, such as the one closing VALUES.
        std::vector<Token> out;
        int depth = 0;
        while (!atEnd()) {
            const Token& t = peek();
            if (depth == 0 && (isPunct(t, ',') || isPunct(t, ')'))) break;
            if (depth == 0 && stopAtWords && (isWord(t, "WHERE") || isWord(t, "RETURNING"))) break;
            if (isPunct(t, '(')) ++depth;
            if (isPunct(t, ')')) --depth;
            out.push_back(take());
        }
        return out;
    }

private:
    std::vector<Token> m_tokens;
    std::size_t m_at = 0;
};

// Spaces and comments are dropped first. Only INSERT INTO t (cols) VALUES (...) and UPDATE t
// [alias] SET ... are read; any other statement gives nullopt.
std::optional<Target> target(const QString& sql) {
    std::vector<Token> tokens;
    for (Token& t : tokenize(sql))
        if (t.kind != Token::Space && t.kind != Token::Comment) tokens.push_back(std::move(t));
    Reader r(std::move(tokens));
    Target out;
    if (r.word("INSERT")) {
        if (!r.word("INTO") || !r.table(out.table) || !r.punct('(')) return std::nullopt;
        QStringList names;
        do {
            QString n;
            if (!r.name(n)) return std::nullopt;
            names << n;
        } while (r.punct(','));
        if (!r.punct(')') || !r.word("VALUES") || !r.punct('(')) return std::nullopt;
        // Each listed name takes the next VALUES expression in order; a missing comma between
        // values rejects the statement.
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i > 0 && !r.punct(',')) return std::nullopt;
            out.columns.emplace_back(names[i], r.expression(false));
        }
        return out;
    }
    if (r.word("UPDATE")) {
        if (!r.table(out.table)) return std::nullopt;
        QString alias;
        // Any name before SET is taken as the alias and discarded.
        if (!r.atEnd() && !isWord(r.peek(), "SET")) r.name(alias);
        if (!r.word("SET")) return std::nullopt;
        do {
            QString n;
            if (!r.name(n)) return std::nullopt;
            // alias.column
            while (r.punct('.'))
                if (!r.name(n)) return std::nullopt;
            if (!r.punct('=')) return std::nullopt;
            out.columns.emplace_back(n, r.expression(true));
        } while (r.punct(','));
        return out;
    }
    return std::nullopt;
}

QString unquoted(const QString& literal) {
    // Strips the quotes and undoubles inner ones: 'it''s' gives it's.
    QString s = literal.mid(1, literal.size() - 2);
    s.replace(QStringLiteral("''"), QStringLiteral("'"));
    return s;
}

// The longest text the tokens write: bound values and literals.
qsizetype longestText(const std::vector<Token>& tokens, const BoundValues& values) {
    // -1 stands for no text found, which can never exceed a maximum.
    qsizetype longest = -1;
    for (const Token& t : tokens) {
        if (t.kind == Token::String) longest = std::max(longest, characters(unquoted(t.text)));
        if (t.kind != Token::Param) continue;
        // The parameter's first character is dropped before comparing with the bound names, in any
        // case.
        const QString name = t.text.mid(1);
        for (const BoundValue& v : values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0 && !v.value.isNull() &&
                v.value.isValid())
                longest = std::max(longest, characters(v.value.toString()));
    }
    return longest;
}

} // namespace

QString valueTooLarge(const QString& serverMessage, const QString& oracleSql,
                      const BoundValues& values,
                      const std::function<int(const QString&)>& declared) {
    static const QRegularExpression length(
        QStringLiteral("character(?: varying)?\\((\\d{1,9})\\)"));
    const QRegularExpressionMatch m = length.match(serverMessage);
    const QString head = QStringLiteral("ORA-12899: value too large for column");
    // Without a length in the message, only the bare head is returned.
    if (!m.hasMatch()) return head;
    // At most nine digits are captured, so the length fits a qsizetype.
    const qsizetype maximum = m.captured(1).toLongLong();
    if (const std::optional<Target> t = target(oracleSql)) {
        struct Candidate {
            QStringList names;
            qsizetype actual;
        };
        std::optional<Candidate> best;
        for (const auto& [column, tokens] : t->columns) {
            const qsizetype actual = longestText(tokens, values);
            if (actual <= maximum) continue;
            QStringList names = t->table;
            names << column;
            // The full name, e.g. "S.T.C", is asked for; without a callback the size is 0, meaning
            // unknown.
            const int size = declared ? declared(names.join(QLatin1Char('.'))) : 0;
            // A column known to take more is not the one refused.
            if (size > 0 && size != maximum) continue;
            // An exact declared match wins at once. Otherwise the shortest overflow among unknown
            // sizes is kept. With maximum 10, A at 15 and B at 12 both unknown, B is chosen; if A
            // is declared 10, A is chosen.
            if (size == maximum) {
                best = Candidate{names, actual};
                break;
            }
            if (!best || actual < best->actual) best = Candidate{names, actual};
        }
        if (best)
            return head + QStringLiteral(" \"") + best->names.join(QStringLiteral("\".\"")) +
                   QStringLiteral("\" (actual: %1, maximum: %2)").arg(best->actual).arg(maximum);
    }
    // The statement writes the value somewhere it does not show (a routine):
    // the longest value it was given is the best guess at the length.
    qsizetype actual = -1;
    // Fallback when no column is identified: the longest bound value, in characters.
    for (const BoundValue& v : values)
        if (v.value.isValid() && !v.value.isNull())
            actual = std::max(actual, characters(v.value.toString()));
    // If no bound value exceeds the maximum, only the maximum is reported.
    if (actual > maximum)
        return head + QStringLiteral(" (actual: %1, maximum: %2)").arg(actual).arg(maximum);
    return head + QStringLiteral(" (maximum: %1)").arg(maximum);
}

} // namespace zelta::db
