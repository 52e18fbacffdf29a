#include "platform/db/Dialect.h"

#include "platform/core/Exception.h"
#include "server/RoutineParameters.h"
#include "server/ServerObjects.h"

#include <QSet>

namespace zelta::db {

namespace {

// The backend of the rewrite under way (rewriting is pure and per thread).
thread_local Backend tl_backend = Backend::Sqlite;

bool postgres() {
    return tl_backend == Backend::PostgreSql;
}

bool isWordStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

const QSet<QString>& schemas() {
    static const QSet<QString> s = [] {
        QSet<QString> names;
        for (const auto& f : zelta::server::kSchemaFiles)
            names.insert(QString::fromLatin1(f.schema));
        return names;
    }();
    return s;
}

bool isSessionTable(const QStringList& parts) {
    const QString name = parts.join(QLatin1Char('.'));
    for (const char* t : zelta::server::kSessionTables)
        if (name == QLatin1String(t)) return true;
    return false;
}

// The server's routines by name; any schema.PKG_x.y is a package routine too.
const QSet<QString>& routines() {
    static const QSet<QString> s = [] {
        QSet<QString> r;
        for (const char* name : zelta::server::kRoutines)
            r.insert(QString::fromLatin1(name));
        return r;
    }();
    return s;
}

bool isRoutine(const QStringList& parts) {
    if (parts.size() < 2 || !schemas().contains(parts.first())) return false;
    if (routines().contains(parts.join(QLatin1Char('.')))) return true;
    return parts.size() == 3 && parts.at(1).startsWith(QLatin1String("PKG_"));
}

QString sqliteFunctionName(const QStringList& parts) {
    return parts.join(QLatin1Char('_')).toLower();
}

QString quoteLiteral(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

bool isTrivia(const Token& t) {
    return t.kind == Token::Space || t.kind == Token::Comment;
}

// Index of the next token that is not blank or comment, or -1.
qsizetype nextSignificant(const std::vector<Token>& tokens, qsizetype from) {
    for (auto i = from; i < static_cast<qsizetype>(tokens.size()); ++i)
        if (!isTrivia(tokens[i])) return i;
    return -1;
}

bool isWord(const Token& t, const char* upper) {
    return t.kind == Token::Word && t.text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token& t, QChar c) {
    return t.kind == Token::Punct && t.text.size() == 1 && t.text.at(0) == c;
}

// A dotted name starting at index i: its parts (upper case) and the index
// just past it.
QStringList readName(const std::vector<Token>& tokens, qsizetype i, qsizetype& end) {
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

QString join(const std::vector<Token>& tokens, qsizetype from, qsizetype to) {
    QString out;
    for (auto i = from; i < to; ++i)
        out += tokens[i].text;
    return out;
}

Token word(const char* text) {
    return {Token::Word, QString::fromLatin1(text)};
}
Token punct(const char* text) {
    return {Token::Punct, QString::fromLatin1(text)};
}
Token space() {
    return {Token::Space, QStringLiteral(" ")};
}

// Words that never stand for a value.
bool isKeyword(const Token& t) {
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
    return t.kind == Token::Word && keywords.contains(t.text.toUpper());
}

// Whether a token ends an operand (so a following sign is a binary operator
// and a following name is an alias).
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

qsizetype matchingClose(const std::vector<Token>& t, qsizetype open, qsizetype to) {
    int depth = 0;
    for (qsizetype i = open; i < to; ++i) {
        if (isPunct(t[i], QLatin1Char('('))) ++depth;
        if (isPunct(t[i], QLatin1Char(')')) && --depth == 0) return i;
    }
    return -1;
}

qsizetype matchingEnd(const std::vector<Token>& t, qsizetype caseIndex, qsizetype to) {
    int depth = 0;
    for (qsizetype i = caseIndex; i < to; ++i) {
        if (isWord(t[i], "CASE")) ++depth;
        if (isWord(t[i], "END") && --depth == 0) return i;
    }
    return -1;
}

// ---- literals ------------------------------------------------------------------

// Oracle has no empty text: '' is NULL. DATE 'YYYY-MM-DD' is a date at midnight,
// in the stored form of dates.
std::vector<Token> normaliseLiterals(const std::vector<Token>& in) {
    std::vector<Token> out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        if (t.kind == Token::String && t.text == QLatin1String("''")) {
            out.push_back(word("NULL"));
            continue;
        }
        if (isWord(t, "DATE")) {
            const qsizetype next = nextSignificant(in, static_cast<qsizetype>(i) + 1);
            if (next >= 0 && in[next].kind == Token::String && in[next].text.size() == 12) {
                if (postgres()) {
                    out.push_back(word("TIMESTAMP"));
                    out.push_back(space());
                }
                out.push_back(
                    {Token::String, in[next].text.chopped(1) + QStringLiteral(" 00:00:00'")});
                i = static_cast<std::size_t>(next);
                continue;
            }
        }
        out.push_back(t);
    }
    return out;
}

// ---- column names ---------------------------------------------------------------

bool isPseudoColumn(const Token& t) {
    return isWord(t, "USER") || isWord(t, "SYSDATE") || isWord(t, "UID");
}

// Oracle names a select-list expression without an alias by its text in
// capitals, blanks left out: NVL(A, 0) is the column "NVL(A,0)", USER is
// "USER". The rewritten expression would carry another name, so it gets
// Oracle's as an alias.
void nameItem(const std::vector<Token>& t, qsizetype from, qsizetype to,
              std::vector<std::pair<qsizetype, QString>>& aliases) {
    std::vector<qsizetype> sig;
    for (auto i = from; i < to; ++i)
        if (!isTrivia(t[i])) sig.push_back(i);
    if (sig.empty()) return;
    const Token& last = t[sig.back()];
    if (isPunct(last, QLatin1Char('*'))) return;
    // A plain (qualified) column keeps its own name.
    bool plain = true;
    for (std::size_t k = 0; k < sig.size(); ++k) {
        const Token& x = t[sig[k]];
        const bool name = x.kind == Token::Word || x.kind == Token::QuotedName;
        if (k % 2 == 0 ? !name || isKeyword(x) : !isPunct(x, QLatin1Char('.'))) plain = false;
    }
    if (sig.size() % 2 == 0) plain = false;
    if (plain && sig.size() > 1 && (isWord(last, "NEXTVAL") || isWord(last, "CURRVAL"))) {
        // Oracle names seq.NEXTVAL after its last part, as any qualified column.
        aliases.emplace_back(sig.back(), last.text.toUpper());
        return;
    }
    if (plain && !(sig.size() == 1 && isPseudoColumn(last))) return;
    if (sig.size() >= 2 &&
        (last.kind == Token::QuotedName || (last.kind == Token::Word && !isKeyword(last)))) {
        const Token& before = t[sig[sig.size() - 2]];
        if (isWord(before, "AS") || endsOperand(before)) return; // has an alias
    }
    QString name;
    for (qsizetype i : sig)
        if (t[i].kind != Token::Comment) name += t[i].text.toUpper();
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    aliases.emplace_back(sig.back(), name);
}

std::vector<Token> nameColumns(const std::vector<Token>& t) {
    const auto n = static_cast<qsizetype>(t.size());
    std::vector<std::pair<qsizetype, QString>> aliases;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isWord(t[i], "SELECT")) continue;
        qsizetype start = i + 1;
        const qsizetype first = nextSignificant(t, start);
        if (first >= 0 &&
            (isWord(t[first], "DISTINCT") || isWord(t[first], "UNIQUE") || isWord(t[first], "ALL")))
            start = first + 1;
        int depth = 0;
        qsizetype itemStart = start;
        qsizetype j = start;
        for (; j < n; ++j) {
            const Token& x = t[j];
            if (isPunct(x, QLatin1Char('('))) ++depth;
            if (isPunct(x, QLatin1Char(')')) && depth-- == 0) break;
            if (depth != 0) continue;
            if (isPunct(x, QLatin1Char(';'))) break;
            if (isWord(x, "FROM") || isWord(x, "INTO") || isWord(x, "UNION") ||
                isWord(x, "INTERSECT") || isWord(x, "MINUS") || isWord(x, "EXCEPT") ||
                isWord(x, "WHERE") || isWord(x, "GROUP") || isWord(x, "ORDER"))
                break;
            if (isPunct(x, QLatin1Char(','))) {
                nameItem(t, itemStart, j, aliases);
                itemStart = j + 1;
            }
        }
        nameItem(t, itemStart, j, aliases);
    }
    if (aliases.empty()) return t;
    std::vector<Token> out;
    out.reserve(t.size() + aliases.size() * 4);
    std::size_t next = 0;
    for (qsizetype i = 0; i < n; ++i) {
        out.push_back(t[i]);
        while (next < aliases.size() && aliases[next].first == i) {
            out.push_back(space());
            out.push_back(word("AS"));
            out.push_back(space());
            out.push_back(
                {Token::QuotedName, QLatin1Char('"') + aliases[next].second + QLatin1Char('"')});
            ++next;
        }
    }
    return out;
}

// ---- named arguments -------------------------------------------------------------

// pkg.proc(a => 1, b => 2) -> pkg.proc(1, 2) in the routine's parameter order.
std::vector<Token> positionalArguments(const std::vector<Token>& t) {
    const auto n = static_cast<qsizetype>(t.size());
    bool named = false;
    for (const Token& x : t)
        if (x.kind == Token::Punct && x.text == QLatin1String("=>")) named = true;
    if (!named) return t;
    std::vector<Token> out;
    for (qsizetype i = 0; i < n; ++i) {
        if (t[i].kind != Token::Word || (i > 0 && isPunct(t[i - 1], QLatin1Char('.')))) {
            out.push_back(t[i]);
            continue;
        }
        qsizetype end = i;
        const QStringList parts = readName(t, i, end);
        const qsizetype open = nextSignificant(t, end);
        const qsizetype close =
            open >= 0 && isPunct(t[open], QLatin1Char('(')) ? matchingClose(t, open, n) : -1;
        if (close < 0) {
            out.push_back(t[i]);
            continue;
        }
        // The arguments at the top level of the call.
        std::vector<std::pair<qsizetype, qsizetype>> args;
        int depth = 0;
        qsizetype argStart = open + 1;
        bool hasNamed = false;
        for (qsizetype k = open + 1; k < close; ++k) {
            if (isPunct(t[k], QLatin1Char('('))) ++depth;
            if (isPunct(t[k], QLatin1Char(')'))) --depth;
            if (depth == 0 && t[k].kind == Token::Punct && t[k].text == QLatin1String("=>"))
                hasNamed = true;
            if (depth == 0 && isPunct(t[k], QLatin1Char(','))) {
                args.emplace_back(argStart, k);
                argStart = k + 1;
            }
        }
        args.emplace_back(argStart, close);
        if (!hasNamed) {
            out.push_back(t[i]);
            continue;
        }
        const QString routine = parts.join(QLatin1Char('.'));
        const zelta::server::RoutineParameters* known = nullptr;
        for (const auto& r : zelta::server::routineParameters())
            if (routine == QLatin1String(r.routine)) known = &r;
        if (!known)
            throw DatabaseError(QStringLiteral("PLS-00306: argumentos nomeados na chamada de '%1', "
                                               "cujos parâmetros o servidor embutido não conhece")
                                    .arg(routine));
        const auto wrongCall = [&] {
            return DatabaseError(
                QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
                    .arg(parts.last()));
        };
        std::vector<QStringList> names;
        for (const char* p : known->parameters)
            names.push_back({QString::fromLatin1(p)});
        std::vector<std::optional<std::pair<qsizetype, qsizetype>>> slot(names.size());
        std::size_t position = 0;
        bool seenNamed = false;
        for (const auto& [a, b] : args) {
            const qsizetype first = nextSignificant(t, a);
            const qsizetype arrow = first >= 0 && first < b ? nextSignificant(t, first + 1) : -1;
            if (first >= 0 && first < b && t[first].kind == Token::Word && arrow >= 0 &&
                arrow < b && t[arrow].text == QLatin1String("=>")) {
                seenNamed = true;
                const QString name = t[first].text.toUpper();
                std::size_t k = 0;
                while (k < names.size() && names[k].first() != name)
                    ++k;
                if (k == names.size() || slot[k]) throw wrongCall();
                slot[k] = std::make_pair(arrow + 1, b);
            } else {
                if (seenNamed)
                    throw DatabaseError(QStringLiteral(
                        "PLS-00312: a positional parameter association may not follow a named "
                        "association"));
                if (position >= slot.size()) throw wrongCall();
                slot[position++] = std::make_pair(a, b);
            }
        }
        for (qsizetype k = i; k < open; ++k)
            out.push_back(t[k]);
        out.push_back(punct("("));
        for (std::size_t k = 0; k < slot.size(); ++k) {
            if (!slot[k]) throw wrongCall();
            if (k > 0) {
                out.push_back(punct(","));
                out.push_back(space());
            }
            for (qsizetype x = slot[k]->first; x < slot[k]->second; ++x)
                if (!(x == slot[k]->first && isTrivia(t[x]))) out.push_back(t[x]);
        }
        out.push_back(punct(")"));
        i = close;
    }
    return out;
}

// ---- operators ---------------------------------------------------------------------
// Oracle and SQLite differ on ||, + and - (NULL skipped by ||, dates counted
// in days, ||, + and - of equal precedence) and on / (never an integer
// division, never a silent NULL for a zero divisor). Chains of these operators
// become calls of the server's functions, which also fixes the precedence.

std::vector<Token> rewriteOperators(const std::vector<Token>& t, qsizetype from, qsizetype to);

struct Unit {
    bool trivia = false;
    Token first;               // the unit's first token (what it is)
    std::vector<Token> tokens; // its rewritten text
};

std::vector<Unit> units(const std::vector<Token>& t, qsizetype from, qsizetype to) {
    std::vector<Unit> out;
    for (qsizetype i = from; i < to; ++i) {
        Unit u;
        u.first = t[i];
        u.trivia = isTrivia(t[i]);
        qsizetype close = -1;
        if (isPunct(t[i], QLatin1Char('('))) close = matchingClose(t, i, to);
        if (isWord(t[i], "CASE")) close = matchingEnd(t, i, to);
        if (close > i) {
            u.tokens.push_back(t[i]);
            const auto inner = rewriteOperators(t, i + 1, close);
            u.tokens.insert(u.tokens.end(), inner.begin(), inner.end());
            u.tokens.push_back(t[close]);
            i = close;
        } else {
            u.tokens.push_back(t[i]);
        }
        out.push_back(std::move(u));
    }
    return out;
}

class OperatorRewriter {
public:
    explicit OperatorRewriter(std::vector<Unit> u) : m_units(std::move(u)) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        std::size_t k = 0;
        while (k < m_units.size()) {
            if (m_units[k].trivia) {
                append(out, m_units[k++].tokens);
                continue;
            }
            std::vector<Token> chain;
            const std::size_t end = parseChain(k, chain);
            if (end == k) {
                append(out, m_units[k++].tokens);
                continue;
            }
            append(out, chain);
            k = end;
        }
        return out;
    }

private:
    static void append(std::vector<Token>& out, const std::vector<Token>& more) {
        out.insert(out.end(), more.begin(), more.end());
    }

    std::size_t skipTrivia(std::size_t k) const {
        while (k < m_units.size() && m_units[k].trivia)
            ++k;
        return k;
    }

    bool isOp(std::size_t k, const char* op) const {
        return k < m_units.size() && m_units[k].first.kind == Token::Punct &&
               m_units[k].first.text == QLatin1String(op) && m_units[k].tokens.size() == 1;
    }

    // Copies units [a, b) as they are.
    void copy(std::size_t a, std::size_t b, std::vector<Token>& out) const {
        for (std::size_t k = a; k < b; ++k)
            append(out, m_units[k].tokens);
    }

    // [sign] primary; returns the index past it, or `k` when there is none.
    std::size_t parseFactor(std::size_t k, std::vector<Token>& out, bool& literal) const {
        const std::size_t s = skipTrivia(k);
        if (s >= m_units.size()) return k;
        if (isOp(s, "-") || isOp(s, "+")) {
            std::vector<Token> inner;
            const std::size_t e = parseFactor(s + 1, inner, literal);
            if (e == s + 1) return k;
            copy(k, s + 1, out);
            append(out, inner);
            return e;
        }
        copy(k, s, out); // the blanks before it
        const Token& f = m_units[s].first;
        literal = f.kind == Token::Number;
        switch (f.kind) {
        case Token::Number:
        case Token::String:
        case Token::Param:
            copy(s, s + 1, out);
            return s + 1;
        case Token::Punct:
            if (f.text == QLatin1String("(") && m_units[s].tokens.size() > 1) {
                copy(s, s + 1, out);
                return s + 1;
            }
            return k;
        case Token::Word:
            if (isWord(f, "CASE") && m_units[s].tokens.size() > 1) {
                copy(s, s + 1, out);
                return s + 1;
            }
            if (isKeyword(f) && !isWord(f, "NULL")) return k;
            [[fallthrough]];
        case Token::QuotedName: {
            std::size_t e = s + 1;
            while (isOp(e, ".") && e + 1 < m_units.size() &&
                   (m_units[e + 1].first.kind == Token::Word ||
                    m_units[e + 1].first.kind == Token::QuotedName))
                e += 2;
            const std::size_t call = skipTrivia(e);
            if (call < m_units.size() && m_units[call].first.text == QLatin1String("(") &&
                m_units[call].tokens.size() > 1)
                e = call + 1;
            copy(s, e, out);
            return e;
        }
        default:
            return k;
        }
    }

    // factor { (*|/) factor }; a divisor is checked and made a number.
    std::size_t parseTerm(std::size_t k, std::vector<Token>& out, bool& literal) const {
        std::size_t e = parseFactor(k, out, literal);
        if (e == k) return k;
        for (;;) {
            const std::size_t op = skipTrivia(e);
            const bool divide = isOp(op, "/");
            if (!divide && !isOp(op, "*")) return e;
            std::vector<Token> factor;
            bool factorLiteral = false;
            const std::size_t next = parseFactor(op + 1, factor, factorLiteral);
            if (next == op + 1) return e;
            literal = literal && factorLiteral && !divide;
            copy(e, op + 1, out);
            if (divide) {
                auto body = factor.begin();
                while (body != factor.end() && body->kind == Token::Space)
                    out.push_back(*body++);
                out.push_back(word(postgres() ? "zelta.ora_divisor" : "zelta_divisor"));
                out.push_back(punct("("));
                out.insert(out.end(), body, factor.end());
                out.push_back(punct(")"));
            } else {
                append(out, factor);
            }
            e = next;
        }
    }

    std::size_t parseChain(std::size_t k, std::vector<Token>& out) const {
        std::vector<std::vector<Token>> terms(1);
        std::vector<QString> ops;
        bool allLiteral = true;
        bool literal = false;
        std::size_t e = parseTerm(k, terms[0], literal);
        if (e == k) return k;
        allLiteral = literal;
        for (;;) {
            const std::size_t op = skipTrivia(e);
            if (!isOp(op, "||") && !isOp(op, "+") && !isOp(op, "-")) break;
            std::vector<Token> term;
            const std::size_t next = parseTerm(op + 1, term, literal);
            if (next == op + 1) break;
            allLiteral = allLiteral && literal;
            ops.push_back(m_units[op].first.text);
            terms.push_back(std::move(term));
            e = next;
        }
        const bool concatenates =
            std::find(ops.begin(), ops.end(), QStringLiteral("||")) != ops.end();
        if (ops.empty()) {
            append(out, terms[0]);
            return e;
        }
        if (!concatenates && allLiteral) {
            copy(k, e, out);
            return e;
        }
        std::vector<Token> acc = terms[0];
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const bool concat = ops[i] == QLatin1String("||");
            const char* fn = concat ? (postgres() ? "zelta.ora_concat" : "zelta_concat")
                             : ops[i] == QLatin1String("+")
                                 ? (postgres() ? "zelta.ora_add" : "zelta_add")
                                 : (postgres() ? "zelta.ora_sub" : "zelta_sub");
            // The server's concatenation takes text: each operand becomes
            // text as Oracle writes numbers and dates.
            const bool asText = concat && postgres();
            std::vector<Token> next;
            next.push_back(word(fn));
            next.push_back(punct("("));
            if (asText) {
                next.push_back(word("zelta.ora_text"));
                next.push_back(punct("("));
            }
            append(next, acc);
            if (asText) next.push_back(punct(")"));
            // Consecutive || become one call.
            while (true) {
                next.push_back(punct(","));
                next.push_back(space());
                const auto& term = terms[i + 1];
                auto from = term.begin();
                while (from != term.end() && from->kind == Token::Space)
                    ++from;
                if (asText) {
                    next.push_back(word("zelta.ora_text"));
                    next.push_back(punct("("));
                }
                next.insert(next.end(), from, term.end());
                if (asText) next.push_back(punct(")"));
                if (ops[i] == QLatin1String("||") && i + 1 < ops.size() &&
                    ops[i + 1] == QLatin1String("||"))
                    ++i;
                else
                    break;
            }
            next.push_back(punct(")"));
            acc = std::move(next);
        }
        append(out, acc);
        return e;
    }

    std::vector<Unit> m_units;
};

std::vector<Token> rewriteOperators(const std::vector<Token>& t, qsizetype from, qsizetype to) {
    return OperatorRewriter(units(t, from, to)).run();
}

// ---- ORDER BY -----------------------------------------------------------------------

// Oracle sorts NULLs as the largest value: last ascending, first descending.
// An item that says NULLS FIRST/LAST keeps it.
std::vector<Token> oracleNullOrder(const std::vector<Token>& t) {
    const auto n = static_cast<qsizetype>(t.size());
    std::vector<std::pair<qsizetype, const char*>> inserts;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isWord(t[i], "ORDER")) continue;
        const qsizetype by = nextSignificant(t, i + 1);
        if (by < 0 || !isWord(t[by], "BY")) continue;
        int depth = 0;
        qsizetype last = -1, beforeLast = -1;
        auto closeItem = [&] {
            if (last < 0) return;
            const bool explicitNulls = (isWord(t[last], "FIRST") || isWord(t[last], "LAST")) &&
                                       beforeLast >= 0 && isWord(t[beforeLast], "NULLS");
            if (!explicitNulls)
                inserts.emplace_back(last,
                                     isWord(t[last], "DESC") ? " NULLS FIRST" : " NULLS LAST");
            last = beforeLast = -1;
        };
        qsizetype j = by + 1;
        for (; j < n; ++j) {
            const Token& x = t[j];
            if (isTrivia(x)) continue;
            if (isPunct(x, QLatin1Char(')')) && depth == 0) break;
            if (depth == 0 &&
                (isPunct(x, QLatin1Char(';')) || isWord(x, "LIMIT") || isWord(x, "OFFSET") ||
                 isWord(x, "FETCH") || isWord(x, "FOR") || isWord(x, "UNION") ||
                 isWord(x, "INTERSECT") || isWord(x, "MINUS") || isWord(x, "EXCEPT") ||
                 isWord(x, "ROWS") || isWord(x, "RANGE") || isWord(x, "GROUPS")))
                break;
            if (depth == 0 && isPunct(x, QLatin1Char(','))) {
                closeItem();
                continue;
            }
            if (isPunct(x, QLatin1Char('('))) ++depth;
            if (isPunct(x, QLatin1Char(')'))) --depth;
            beforeLast = last;
            last = j;
        }
        closeItem();
        i = j - 1;
    }
    if (inserts.empty()) return t;
    std::sort(inserts.begin(), inserts.end());
    std::vector<Token> out;
    out.reserve(t.size() + inserts.size());
    std::size_t next = 0;
    for (qsizetype i = 0; i < n; ++i) {
        out.push_back(t[i]);
        while (next < inserts.size() && inserts[next].first == i)
            out.push_back({Token::Word, QString::fromLatin1(inserts[next++].second)});
    }
    return out;
}

// ---- PostgreSQL ----------------------------------------------------------------------

// Splits the arguments of a call whose parentheses are at open and close.
std::vector<std::vector<Token>> callArguments(const std::vector<Token>& t, qsizetype open,
                                              qsizetype close) {
    std::vector<std::vector<Token>> args(1);
    int depth = 0;
    for (qsizetype k = open + 1; k < close; ++k) {
        if (isPunct(t[k], QLatin1Char('('))) ++depth;
        if (isPunct(t[k], QLatin1Char(')'))) --depth;
        if (depth == 0 && isPunct(t[k], QLatin1Char(','))) {
            args.emplace_back();
            continue;
        }
        args.back().push_back(t[k]);
    }
    return args;
}

// DECODE and NVL2 take arguments of different types, which a server function
// cannot: they become CASE expressions. DECODE finds NULL equal to NULL.
std::vector<Token> caseForms(const std::vector<Token>& t) {
    std::vector<Token> out;
    out.reserve(t.size());
    const auto n = static_cast<qsizetype>(t.size());
    for (qsizetype i = 0; i < n; ++i) {
        const bool afterDot = i > 0 && isPunct(t[i - 1], QLatin1Char('.'));
        const bool decode = !afterDot && isWord(t[i], "DECODE");
        const bool nvl2 = !afterDot && isWord(t[i], "NVL2");
        const qsizetype open = decode || nvl2 ? nextSignificant(t, i + 1) : -1;
        const qsizetype close =
            open >= 0 && isPunct(t[open], QLatin1Char('(')) ? matchingClose(t, open, n) : -1;
        if (close < 0) {
            out.push_back(t[i]);
            continue;
        }
        auto args = callArguments(t, open, close);
        for (auto& a : args)
            a = caseForms(a);
        if ((decode && args.size() < 3) || (nvl2 && args.size() != 3))
            throw DatabaseError(QStringLiteral("ORA-00938: not enough arguments for function"));
        const auto put = [&](const std::vector<Token>& a) {
            out.push_back(punct("("));
            out.insert(out.end(), a.begin(), a.end());
            out.push_back(punct(")"));
        };
        const auto kw = [&](const char* w) {
            out.push_back(space());
            out.push_back(word(w));
            out.push_back(space());
        };
        out.push_back(punct("("));
        out.push_back(word("CASE"));
        if (nvl2) {
            kw("WHEN");
            put(args[0]);
            kw("IS NOT NULL THEN");
            put(args[1]);
            kw("ELSE");
            put(args[2]);
        } else {
            std::size_t k = 1;
            for (; k + 1 < args.size(); k += 2) {
                kw("WHEN");
                put(args[0]);
                kw("IS NOT DISTINCT FROM");
                put(args[k]);
                kw("THEN");
                put(args[k + 1]);
            }
            if (k < args.size()) {
                kw("ELSE");
                put(args[k]);
            }
        }
        kw("END");
        out.push_back(punct(")"));
        i = close;
    }
    return out;
}

// A subquery in FROM needs a name on the server; Oracle's may go without.
std::vector<Token> nameSubqueries(const std::vector<Token>& t) {
    const auto n = static_cast<qsizetype>(t.size());
    std::vector<qsizetype> unnamed; // index of each closing parenthesis
    qsizetype previous = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (isTrivia(t[i])) continue;
        if (isPunct(t[i], QLatin1Char('(')) && previous >= 0 &&
            (isWord(t[previous], "FROM") || isWord(t[previous], "JOIN"))) {
            const qsizetype head = nextSignificant(t, i + 1);
            const qsizetype close = matchingClose(t, i, n);
            if (head >= 0 && close > 0 && (isWord(t[head], "SELECT") || isWord(t[head], "WITH"))) {
                const qsizetype after = nextSignificant(t, close + 1);
                const bool named =
                    after >= 0 && (t[after].kind == Token::QuotedName || isWord(t[after], "AS") ||
                                   (t[after].kind == Token::Word && !isKeyword(t[after]) &&
                                    !isWord(t[after], "WHERE")));
                if (!named) unnamed.push_back(close);
            }
        }
        previous = i;
    }
    if (unnamed.empty()) return t;
    std::vector<Token> out;
    out.reserve(t.size() + unnamed.size() * 2);
    int count = 0;
    for (qsizetype i = 0; i < n; ++i) {
        out.push_back(t[i]);
        if (std::find(unnamed.begin(), unnamed.end(), i) != unnamed.end()) {
            out.push_back(space());
            out.push_back({Token::Word, QStringLiteral("zelta_sub%1").arg(++count)});
        }
    }
    return out;
}

// The server reads a backslash in a LIKE pattern as an escape; Oracle has no
// escape character unless the statement names one. A search for "C:\dados"
// would find nothing, and a pattern ending in a backslash nothing at all: each
// LIKE without an ESCAPE of its own gets an empty one.
bool endsPattern(const Token& t) {
    for (const char* w : {"AND", "OR", "THEN", "ELSE", "WHEN", "END", "ESCAPE", "ORDER", "GROUP",
                          "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT"})
        if (isWord(t, w)) return true;
    return isPunct(t, QLatin1Char(',')) || isPunct(t, QLatin1Char(';'));
}

std::vector<Token> likeWithoutEscape(const std::vector<Token>& t) {
    const auto n = static_cast<qsizetype>(t.size());
    std::vector<qsizetype> after; // index of the pattern's last token
    for (qsizetype i = 0; i < n; ++i) {
        if (!isWord(t[i], "LIKE") || (i > 0 && isPunct(t[i - 1], QLatin1Char('.')))) continue;
        int depth = 0;
        qsizetype last = -1;
        qsizetype k = nextSignificant(t, i + 1);
        for (; k >= 0 && k < n; ++k) {
            if (isTrivia(t[k])) continue;
            if (depth == 0 && (isPunct(t[k], QLatin1Char(')')) || endsPattern(t[k]))) break;
            if (isPunct(t[k], QLatin1Char('(')) || isWord(t[k], "CASE")) ++depth;
            if (isPunct(t[k], QLatin1Char(')')) || isWord(t[k], "END")) --depth;
            last = k;
        }
        const bool ownEscape = k >= 0 && k < n && isWord(t[k], "ESCAPE");
        if (last >= 0 && !ownEscape) after.push_back(last);
    }
    if (after.empty()) return t;
    std::vector<Token> out;
    out.reserve(t.size() + after.size() * 4);
    for (qsizetype i = 0; i < n; ++i) {
        out.push_back(t[i]);
        if (std::find(after.begin(), after.end(), i) != after.end()) {
            out.push_back(space());
            out.push_back(word("ESCAPE"));
            out.push_back(space());
            out.push_back({Token::String, QStringLiteral("''")});
        }
    }
    return out;
}

// Oracle built-ins whose answers differ from the server's own functions of
// the same name: the compatibility functions stand in for them.
bool isCompatFunction(const QString& upper) {
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const char* w : {"CONCAT", "SUBSTR",  "TRIM",    "LTRIM",     "RTRIM",      "REPLACE",
                              "LPAD",   "RPAD",    "TRUNC",   "ROUND",     "MOD",        "GREATEST",
                              "LEAST",  "TO_CHAR", "TO_DATE", "TO_NUMBER", "ADD_MONTHS", "LAST_DAY",
                              "INSTR",  "UPPER",   "LOWER",   "INITCAP"})
            n.insert(QString::fromLatin1(w));
        return n;
    }();
    return names.contains(upper);
}

// Oracle's column types in a table definition.
QString pgType(const QString& upper) {
    if (upper == QLatin1String("NUMBER")) return QStringLiteral("numeric");
    if (upper == QLatin1String("VARCHAR2") || upper == QLatin1String("NVARCHAR2"))
        return QStringLiteral("varchar");
    if (upper == QLatin1String("DATE")) return QStringLiteral("timestamp(0)");
    if (upper == QLatin1String("BLOB") || upper == QLatin1String("RAW"))
        return QStringLiteral("bytea");
    if (upper == QLatin1String("CLOB") || upper == QLatin1String("NCLOB"))
        return QStringLiteral("text");
    return QString();
}

QString renameObjectsPg(const std::vector<Token>& tokens) {
    QString out;
    const auto n = static_cast<qsizetype>(tokens.size());
    const qsizetype head = nextSignificant(tokens, 0);
    const bool definition =
        head >= 0 && (isWord(tokens[head], "CREATE") || isWord(tokens[head], "ALTER"));
    for (qsizetype i = 0; i < n; ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::QuotedName) {
            // Oracle's quoted capitals name what the server keeps in lower case.
            const QString inner = t.text.mid(1, t.text.size() - 2);
            out += inner == inner.toUpper() ? t.text.toLower() : t.text;
            continue;
        }
        if (isWord(t, "ROWID")) {
            // The row's address on the server (the driver names it ROWID).
            out += QStringLiteral("ctid");
            continue;
        }
        if (t.kind != Token::Word || (i > 0 && isPunct(tokens[i - 1], QLatin1Char('.')))) {
            out += t.text;
            continue;
        }
        qsizetype end = i;
        const QStringList parts = readName(tokens, i, end);
        const qsizetype next = nextSignificant(tokens, end);
        const bool callFollows = next >= 0 && isPunct(tokens[next], QLatin1Char('('));
        const QString last = parts.last();
        if (parts.size() >= 2 && last == QLatin1String("ROWID")) {
            out += join(tokens, i, end - 1) + QStringLiteral("ctid");
            i = end - 1;
            continue;
        }
        if (parts.size() >= 2 &&
            (last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL"))) {
            const QString seq = QStringList(parts.mid(0, parts.size() - 1)).join(QLatin1Char('.'));
            out += (last == QLatin1String("NEXTVAL") ? QStringLiteral("nextval(")
                                                     : QStringLiteral("currval(")) +
                   quoteLiteral(seq.toLower()) + QLatin1Char(')');
            i = end - 1;
            continue;
        }
        if (isSessionTable(parts)) {
            // Private to the session: the server keeps it in the session's
            // temporary schema.
            out += QStringLiteral("pg_temp.") + parts.last().toLower();
            i = end - 1;
            continue;
        }
        if (isRoutine(parts)) {
            // SCHEMA.PKG.ROUTINE -> schema.pkg__routine
            QString name = parts.first().toLower() + QLatin1Char('.') + parts.at(1).toLower();
            if (parts.size() == 3) name += QStringLiteral("__") + parts.at(2).toLower();
            out += name;
            if (!callFollows) out += QStringLiteral("()");
            i = end - 1;
            continue;
        }
        if (parts.size() == 2 && parts.first() == QLatin1String("SYS") &&
            parts.last() == QLatin1String("DUAL")) {
            out += QStringLiteral("zelta.dual");
            i = end - 1;
            continue;
        }
        if (parts.size() == 1 && definition && !callFollows) {
            const QString type = pgType(parts.first());
            if (!type.isEmpty()) {
                out += type;
                continue;
            }
        }
        if (parts.size() == 1 && definition && callFollows &&
            parts.first() == QLatin1String("NUMBER")) {
            out += QStringLiteral("numeric");
            continue;
        }
        if (parts.size() == 1 && definition && callFollows &&
            parts.first() == QLatin1String("VARCHAR2")) {
            out += QStringLiteral("varchar");
            continue;
        }
        if (parts.size() == 1) {
            const QString& w = parts.first();
            if (w == QLatin1String("SYSDATE")) {
                out += QStringLiteral("zelta.ora_sysdate()");
                continue;
            }
            if (w == QLatin1String("USER") && !callFollows) {
                out += QStringLiteral("zelta.zelta_user()");
                continue;
            }
            if (w == QLatin1String("DUAL") && !callFollows) {
                out += QStringLiteral("zelta.dual");
                continue;
            }
            if (w == QLatin1String("NVL") && callFollows) {
                out += QStringLiteral("COALESCE");
                continue;
            }
            if (w == QLatin1String("MINUS")) {
                out += QStringLiteral("EXCEPT");
                continue;
            }
            if (callFollows && isCompatFunction(w)) {
                out += QStringLiteral("zelta.ora_") + w.toLower();
                continue;
            }
            if (w == QLatin1String("DELETE") && next >= 0 && tokens[next].kind == Token::Word &&
                !isWord(tokens[next], "FROM")) {
                out += t.text + QStringLiteral(" FROM");
                continue;
            }
        }
        out += join(tokens, i, end);
        i = end - 1;
    }
    return out;
}

QString renameObjects(const std::vector<Token>& tokens) {
    if (postgres()) return renameObjectsPg(tokens);
    QString out;
    const auto n = static_cast<qsizetype>(tokens.size());
    for (qsizetype i = 0; i < n; ++i) {
        const Token& t = tokens[i];
        if (t.kind != Token::Word) {
            out += t.text;
            continue;
        }
        const bool afterDot = i > 0 && isPunct(tokens[i - 1], QLatin1Char('.'));
        if (afterDot) {
            out += t.text;
            continue;
        }
        qsizetype end = i;
        const QStringList parts = readName(tokens, i, end);
        const qsizetype next = nextSignificant(tokens, end);
        const bool callFollows = next >= 0 && isPunct(tokens[next], QLatin1Char('('));

        const QString last = parts.last();
        if (parts.size() >= 2 &&
            (last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL"))) {
            const QString seq = QStringList(parts.mid(0, parts.size() - 1)).join(QLatin1Char('.'));
            out += (last == QLatin1String("NEXTVAL") ? QStringLiteral("zelta_nextval(")
                                                     : QStringLiteral("zelta_currval(")) +
                   quoteLiteral(seq) + QLatin1Char(')');
            i = end - 1;
            continue;
        }
        if (isSessionTable(parts)) {
            // Each connection keeps its own rows of these, in its temp schema.
            out += QStringLiteral("temp.") + parts.last();
            i = end - 1;
            continue;
        }
        if (isRoutine(parts)) {
            out += sqliteFunctionName(parts);
            if (!callFollows) out += QStringLiteral("()");
            i = end - 1;
            continue;
        }
        if (parts.size() == 1) {
            const QString& w = parts.first();
            if (w == QLatin1String("SYSDATE")) {
                out += QStringLiteral("zelta_sysdate()");
                continue;
            }
            if (w == QLatin1String("USER") && !callFollows) {
                out += QStringLiteral("zelta_user()");
                continue;
            }
            if (w == QLatin1String("NVL") && callFollows) {
                out += QStringLiteral("COALESCE");
                continue;
            }
            if (w == QLatin1String("MINUS")) {
                out += QStringLiteral("EXCEPT");
                continue;
            }
        }
        if (parts.size() == 2 && parts.first() == QLatin1String("SYS") &&
            parts.last() == QLatin1String("DUAL")) {
            // The server has its own one-row DUAL.
            out += QStringLiteral("DUAL");
            i = end - 1;
            continue;
        }
        if (parts.size() == 1) {
            const QString& w = parts.first();
            if (w == QLatin1String("DELETE") && next >= 0 && tokens[next].kind == Token::Word &&
                !isWord(tokens[next], "FROM")) {
                out += t.text + QStringLiteral(" FROM");
                continue;
            }
        }
        out += join(tokens, i, end);
        i = end - 1;
    }
    return out;
}

// Oracle constructs SQLite has no equivalent for: refused with a message that
// says so, rather than a syntax error about the rewritten text.
void refuseUnsupported(const std::vector<Token>& t) {
    const auto refuse = [](const char* what) {
        throw DatabaseError(QStringLiteral("ORA-00905: %1 não é suportado pelo servidor %2")
                                .arg(QString::fromUtf8(what), postgres()
                                                                  ? QStringLiteral("PostgreSQL")
                                                                  : QStringLiteral("embutido")));
    };
    const auto n = static_cast<qsizetype>(t.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (t[i].kind != Token::Word || (i > 0 && isPunct(t[i - 1], QLatin1Char('.')))) continue;
        const qsizetype next = nextSignificant(t, i + 1);
        if (isWord(t[i], "ROWNUM")) refuse("ROWNUM");
        if (isWord(t[i], "CONNECT") && next >= 0 && isWord(t[next], "BY")) refuse("CONNECT BY");
        if (isWord(t[i], "START") && next >= 0 && isWord(t[next], "WITH")) refuse("START WITH");
    }
    for (qsizetype i = 0; i + 2 < n; ++i) {
        if (!isPunct(t[i], QLatin1Char('('))) continue;
        const qsizetype plus = nextSignificant(t, i + 1);
        const qsizetype close = plus >= 0 ? nextSignificant(t, plus + 1) : -1;
        if (plus >= 0 && close >= 0 && isPunct(t[plus], QLatin1Char('+')) &&
            isPunct(t[close], QLatin1Char(')')))
            refuse("a junção externa (+)");
    }
}

// A procedure call of a block becomes a select whose column nobody reads: it
// needs no name.
// SELECT ... FOR UPDATE: the embedded server has no row locks; its write
// transactions already take turns (BEGIN IMMEDIATE), so the clause goes.
std::vector<Token> withoutRowLocks(const std::vector<Token>& t) {
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (isPunct(t[i], QLatin1Char('('))) ++depth;
        if (isPunct(t[i], QLatin1Char(')'))) --depth;
        if (depth != 0 || !isWord(t[i], "FOR")) continue;
        const qsizetype next = nextSignificant(t, static_cast<qsizetype>(i) + 1);
        if (next >= 0 && isWord(t[next], "UPDATE"))
            return std::vector<Token>(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return t;
}

QString rewriteDml(const std::vector<Token>& input, bool nameResultColumns = true) {
    const std::vector<Token> oracle = postgres() ? input : withoutRowLocks(input);
    refuseUnsupported(oracle);
    std::vector<Token> tokens = nameResultColumns ? nameColumns(oracle) : oracle;
    tokens = normaliseLiterals(tokens);
    tokens = positionalArguments(tokens);
    tokens = rewriteOperators(tokens, 0, static_cast<qsizetype>(tokens.size()));
    tokens = oracleNullOrder(tokens);
    if (postgres()) tokens = likeWithoutEscape(nameSubqueries(caseForms(tokens)));
    return renameObjects(tokens);
}

// "BEGIN call; call(args); DELETE ...; END;" -> one backend statement per part.
QStringList rewriteBlock(const std::vector<Token>& tokens, qsizetype beginIndex) {
    const auto n = static_cast<qsizetype>(tokens.size());
    // The block ends at the last END.
    qsizetype endIndex = -1;
    for (qsizetype i = n - 1; i > beginIndex; --i)
        if (isWord(tokens[i], "END")) {
            endIndex = i;
            break;
        }
    if (endIndex < 0) throw DatabaseError(QStringLiteral("ORA-06550: bloco PL/SQL sem END"));

    QStringList statements;
    std::vector<Token> current;
    int depth = 0;
    auto flush = [&] {
        const qsizetype first = nextSignificant(current, 0);
        if (first < 0) {
            current.clear();
            return;
        }
        const Token& head = current[first];
        if (isWord(head, "NULL")) {
            current.clear();
            return;
        }
        if (isWord(head, "SELECT") || isWord(head, "INSERT") || isWord(head, "UPDATE") ||
            isWord(head, "DELETE") || isWord(head, "WITH")) {
            statements << rewriteDml(current).trimmed();
        } else {
            std::vector<Token> call;
            call.push_back({Token::Word, QStringLiteral("SELECT")});
            call.push_back({Token::Space, QStringLiteral(" ")});
            call.insert(call.end(), current.begin() + first, current.end());
            statements << rewriteDml(call, false).trimmed();
        }
        current.clear();
    };
    for (qsizetype i = beginIndex + 1; i < endIndex; ++i) {
        const Token& t = tokens[i];
        if (isPunct(t, QLatin1Char('('))) ++depth;
        if (isPunct(t, QLatin1Char(')'))) --depth;
        if (depth == 0 && isPunct(t, QLatin1Char(';'))) {
            flush();
            continue;
        }
        current.push_back(t);
    }
    flush();
    return statements;
}

// Where an Oracle literal with a prefix starts: N'...', q'x...x', Nq'x...x'.
// Returns the index of the q (or of the quote after N), or -1.
qsizetype quotedLiteralStart(const QString& sql, qsizetype i) {
    const auto at = [&](qsizetype k) { return k < sql.size() ? sql.at(k).toUpper() : QChar(); };
    if (i > 0 && isWordChar(sql.at(i - 1))) return -1;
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
        const qsizetype d = q + 2;
        if (d >= n)
            throw DatabaseError(QStringLiteral("ORA-01756: quoted string not properly terminated"));
        const QChar open = sql.at(d);
        QChar close = open;
        if (open == QLatin1Char('[')) close = QLatin1Char(']');
        if (open == QLatin1Char('{')) close = QLatin1Char('}');
        if (open == QLatin1Char('<')) close = QLatin1Char('>');
        if (open == QLatin1Char('(')) close = QLatin1Char(')');
        const qsizetype end = sql.indexOf(QString(close) + QLatin1Char('\''), d + 1);
        if (end < 0)
            throw DatabaseError(QStringLiteral("ORA-01756: quoted string not properly terminated"));
        content = sql.mid(d + 1, end - d - 1);
        i = end + 2;
    }
    content.replace(QLatin1Char('\''), QLatin1String("''"));
    text = QLatin1Char('\'') + content + QLatin1Char('\'');
    return i;
}

} // namespace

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

QStringList rewrite(const QString& sql, Backend backend) {
    if (backend == Backend::Oracle) return {sql};
    tl_backend = backend;
    const std::vector<Token> tokens = tokenize(sql);
    const qsizetype first = nextSignificant(tokens, 0);
    if (first < 0) return {};
    if (isWord(tokens[first], "BEGIN") || isWord(tokens[first], "DECLARE")) {
        if (isWord(tokens[first], "DECLARE"))
            throw DatabaseError(QStringLiteral("ORA-06550: blocos com DECLARE não são suportados"));
        return rewriteBlock(tokens, first);
    }
    if (isWord(tokens[first], "SET")) {
        // SET ROLE name IDENTIFIED BY :password -> a server call, so the
        // password travels as a bound value and never as statement text.
        const qsizetype role = nextSignificant(tokens, first + 1);
        if (role >= 0 && isWord(tokens[role], "ROLE")) {
            const qsizetype name = nextSignificant(tokens, role + 1);
            const qsizetype ident = name >= 0 ? nextSignificant(tokens, name + 1) : -1;
            const qsizetype by = ident >= 0 ? nextSignificant(tokens, ident + 1) : -1;
            const qsizetype pwd = by >= 0 ? nextSignificant(tokens, by + 1) : -1;
            if (name >= 0 && ident >= 0 && isWord(tokens[ident], "IDENTIFIED") && by >= 0 &&
                isWord(tokens[by], "BY") && pwd >= 0 && tokens[pwd].kind == Token::Param) {
                return {QString::fromLatin1(postgres() ? "SELECT zelta.zelta_set_role(%1, %2)"
                                                       : "SELECT zelta_set_role(%1, %2)")
                            .arg(quoteLiteral(tokens[name].text.toUpper()), tokens[pwd].text)};
            }
            throw DatabaseError(
                QStringLiteral("ORA-01979: a senha do papel deve ser informada como parâmetro"));
        }
    }
    // A trailing semicolon is not part of an Oracle statement.
    std::vector<Token> body = tokens;
    while (!body.empty() &&
           (body.back().kind == Token::Space || isPunct(body.back(), QLatin1Char(';'))))
        body.pop_back();
    return {rewriteDml(body)};
}

QStringList parameterNames(const QString& sql) {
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
}

bool isCommentOnly(const QString& sql) {
    for (const Token& t : tokenize(sql))
        if (!isTrivia(t)) return false;
    return true;
}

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
