// The passes of the rewrite that work on expressions: Oracle's forms of
// built-ins, operator chains, one type for the results of DECODE, NVL and
// NVL2, LIKE, and text functions given text.
#include "platform/core/Exception.h"
#include "platform/db/DialectPasses.h"

#include <algorithm>
#include <optional>

namespace zelta::db::sql {

namespace {

// ---- editing a token list ---------------------------------------------------------------

// Tokens to put before or after given tokens, applied in one pass, in the
// order they were given at each place (a pass wraps spans that do not
// overlap).
class Edits {
public:
    void before(qsizetype at, Tokens tokens) { m_before.emplace_back(at, std::move(tokens)); }
    void after(qsizetype at, Tokens tokens) { m_after.emplace_back(at, std::move(tokens)); }
    bool empty() const { return m_before.empty() && m_after.empty(); }

    Tokens apply(const Tokens& t) {
        if (empty()) return t;
        const auto byPlace = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(m_before.begin(), m_before.end(), byPlace);
        std::stable_sort(m_after.begin(), m_after.end(), byPlace);
        Tokens out;
        out.reserve(t.size() + 8 * (m_before.size() + m_after.size()));
        std::size_t b = 0, a = 0;
        for (qsizetype i = 0; i < static_cast<qsizetype>(t.size()); ++i) {
            for (; b < m_before.size() && m_before[b].first == i; ++b)
                out.insert(out.end(), m_before[b].second.begin(), m_before[b].second.end());
            out.push_back(t[i]);
            for (; a < m_after.size() && m_after[a].first == i; ++a)
                out.insert(out.end(), m_after[a].second.begin(), m_after[a].second.end());
        }
        return out;
    }

private:
    std::vector<std::pair<qsizetype, Tokens>> m_before;
    std::vector<std::pair<qsizetype, Tokens>> m_after;
};

// The tokens of a call: name ( args... ).
Tokens call(const char* name, std::initializer_list<Tokens> args) {
    Tokens out{word(name), punct("(")};
    bool first = true;
    for (const Tokens& a : args) {
        if (!first) {
            out.push_back(punct(","));
            out.push_back(space());
        }
        first = false;
        out.insert(out.end(), a.begin(), a.end());
    }
    out.push_back(punct(")"));
    return out;
}

Tokens slice(const Tokens& t, qsizetype from, qsizetype to) {
    // Without the blanks around it.
    while (from < to && isTrivia(t[from]))
        ++from;
    while (to > from && isTrivia(t[to - 1]))
        --to;
    return Tokens(t.begin() + from, t.begin() + to);
}

Tokens parenthesised(Tokens inner) {
    inner.insert(inner.begin(), punct("("));
    inner.push_back(punct(")"));
    return inner;
}

// ---- one type for the results of DECODE, NVL and NVL2 -------------------------------------

// Oracle gives DECODE's result the type of its first result (text when that
// is NULL), NVL's and NVL2's that of their first value, converting the
// others; a server that requires one type of every branch gets the
// conversions written out. What a value is, as far as the text tells.
enum class Kind { Null, Text, Number, Param, Expression };

Kind kindOf(const Tokens& value) {
    std::vector<const Token*> sig;
    for (const Token& x : value)
        if (!isTrivia(x)) sig.push_back(&x);
    if (sig.size() == 2 &&
        (isPunct(*sig[0], QLatin1Char('-')) || isPunct(*sig[0], QLatin1Char('+'))))
        sig.erase(sig.begin());
    if (sig.size() != 1) return Kind::Expression;
    switch (sig[0]->kind) {
    case Token::String:
        return Kind::Text;
    case Token::Number:
        return Kind::Number;
    case Token::Param:
        return Kind::Param;
    default:
        return isWord(*sig[0], "NULL") ? Kind::Null : Kind::Expression;
    }
}

// `value` as a value of the type of `model`.
Tokens convertedLike(const Target& target, const Tokens& model, const Tokens& value) {
    const Kind m = kindOf(model);
    const Kind k = kindOf(value);
    // NULL has every type; a parameter takes the one its place gives it.
    if (k == Kind::Null || k == Kind::Param || m == Kind::Param) return value;
    if (m == Kind::Null || m == Kind::Text)
        return k == Kind::Text ? value : call(target.text, {value});
    if (m == Kind::Number)
        return k == Kind::Number
                   ? value
                   : call((QByteArray(target.builtins) + "to_number").constData(), {value});
    // Only the server knows the model's type: a NULL of that type (the model
    // itself is never evaluated) tells the conversion which one.
    Tokens typed{word("CASE"),  space(), word("WHEN"), space(),
                 word("false"), space(), word("THEN"), space()};
    const Tokens inner = parenthesised(model);
    typed.insert(typed.end(), inner.begin(), inner.end());
    typed.push_back(space());
    typed.push_back(word("END"));
    return call((QByteArray(target.builtins) + "convert").constData(), {typed, value});
}

// ---- LIKE ---------------------------------------------------------------------------------

// The server reads a backslash in a LIKE pattern as an escape; Oracle has no
// escape character unless the statement names one. A search for "C:\dados"
// would find nothing, and a pattern ending in a backslash nothing at all: each
// LIKE without an ESCAPE of its own gets an empty one. Oracle also matches a
// number or a date as the text it writes for it: the left side becomes that
// text (a text stays itself).
bool endsPattern(const Token& t) {
    for (const char* w : {"AND", "OR", "THEN", "ELSE", "WHEN", "END", "ESCAPE", "ORDER", "GROUP",
                          "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT"})
        if (isWord(t, w)) return true;
    return isPunct(t, QLatin1Char(',')) || isPunct(t, QLatin1Char(';'));
}

// Where the operand that ends at `end` begins: a (qualified) name, a call,
// a parenthesised expression, a CASE, a literal or a parameter.
qsizetype operandStart(const Tokens& t, qsizetype end) {
    qsizetype s = end;
    if (isPunct(t[end], QLatin1Char(')')) || isWord(t[end], "END")) {
        const bool parenthesis = isPunct(t[end], QLatin1Char(')'));
        int depth = 0;
        for (s = end; s >= 0; --s) {
            if (parenthesis ? isPunct(t[s], QLatin1Char(')')) : isWord(t[s], "END")) ++depth;
            if ((parenthesis ? isPunct(t[s], QLatin1Char('(')) : isWord(t[s], "CASE")) &&
                --depth == 0)
                break;
        }
        if (s < 0) return end;
        if (!parenthesis) return s;
        const qsizetype name = previousSignificant(t, s);
        if (name < 0 || !(t[name].kind == Token::QuotedName ||
                          (t[name].kind == Token::Word && !isKeyword(t[name]))))
            return s;
        s = name;
    } else if (t[end].kind != Token::Word && t[end].kind != Token::QuotedName) {
        return end;
    }
    while (s >= 2 && isPunct(t[s - 1], QLatin1Char('.')) &&
           (t[s - 2].kind == Token::Word || t[s - 2].kind == Token::QuotedName))
        s -= 2;
    return s;
}

} // namespace

// ---- text functions -------------------------------------------------------------------------

// Oracle's text functions take any value and write it as text first
// (SUBSTR(20260115, 1, 4) is '2026'); a server whose functions take only
// text gets the conversion written out.
Tokens textArguments(const Target& target, const Tokens& t) {
    struct TextFunction {
        const char* name;
        std::initializer_list<int> textArguments;
    };
    static const TextFunction functions[] = {
        {"SUBSTR", {0}},        {"LENGTH", {0}},    {"INSTR", {0, 1}}, {"LPAD", {0, 2}},
        {"RPAD", {0, 2}},       {"TRIM", {0, 1}},   {"LTRIM", {0, 1}}, {"RTRIM", {0, 1}},
        {"REPLACE", {0, 1, 2}}, {"CONCAT", {0, 1}},
    };
    const auto n = static_cast<qsizetype>(t.size());
    Edits edits;
    for (qsizetype i = 0; i < n; ++i) {
        if (t[i].kind != Token::Word || afterDot(t, i)) continue;
        const TextFunction* f = nullptr;
        for (const TextFunction& x : functions)
            if (isWord(t[i], x.name)) f = &x;
        const qsizetype open = f ? nextSignificant(t, i + 1) : -1;
        const qsizetype close =
            open >= 0 && isPunct(t[open], QLatin1Char('(')) ? matchingClose(t, open, n) : -1;
        if (close < 0) continue;
        const auto args = argumentRanges(t, open, close);
        for (int index : f->textArguments) {
            if (index >= static_cast<int>(args.size())) continue;
            auto [a, b] = args[static_cast<std::size_t>(index)];
            const Tokens value = slice(t, a, b);
            const Kind kind = kindOf(value);
            if (value.empty() || kind == Kind::Text || kind == Kind::Null) continue;
            while (isTrivia(t[a]))
                ++a;
            while (isTrivia(t[b - 1]))
                --b;
            edits.before(a, {word(target.text), punct("(")});
            edits.after(b - 1, {punct(")")});
        }
    }
    return edits.apply(t);
}

namespace {

// ---- Oracle's own forms of built-ins ----------------------------------------------------

// TRIM([LEADING | TRAILING | BOTH] [c] FROM s): LTRIM, RTRIM or TRIM of s by c.
std::optional<Tokens> trimForm(const Tokens& t, qsizetype open, qsizetype close) {
    int depth = 0;
    qsizetype from = -1;
    for (qsizetype k = open + 1; k < close && from < 0; ++k) {
        if (isPunct(t[k], QLatin1Char('('))) ++depth;
        if (isPunct(t[k], QLatin1Char(')'))) --depth;
        if (depth == 0 && isWord(t[k], "FROM")) from = k;
    }
    if (from < 0) return std::nullopt;
    const char* function = "TRIM";
    qsizetype first = nextSignificant(t, open + 1);
    if (first >= 0 && first < from) {
        if (isWord(t[first], "LEADING")) function = "LTRIM";
        if (isWord(t[first], "TRAILING")) function = "RTRIM";
        if (isWord(t[first], "LEADING") || isWord(t[first], "TRAILING") || isWord(t[first], "BOTH"))
            first = first + 1;
    } else {
        first = from;
    }
    Tokens set = builtinForms(slice(t, first, from));
    if (set.empty()) set = {{Token::String, QStringLiteral("' '")}};
    return call(function, {builtinForms(slice(t, from + 1, close)), set});
}

// CAST(x AS NUMBER[(p[, s])]) and CAST(x AS VARCHAR2(n)): the number Oracle
// reads (rounded to the scale), the text it writes (cut to the length).
std::optional<Tokens> castForm(const Tokens& t, qsizetype open, qsizetype close) {
    int depth = 0;
    qsizetype as = -1;
    for (qsizetype k = open + 1; k < close; ++k) {
        if (isPunct(t[k], QLatin1Char('('))) ++depth;
        if (isPunct(t[k], QLatin1Char(')'))) --depth;
        if (depth == 0 && isWord(t[k], "AS")) as = k;
    }
    const qsizetype type = as >= 0 ? nextSignificant(t, as + 1) : -1;
    if (type < 0 || type >= close || t[type].kind != Token::Word) return std::nullopt;
    std::vector<Tokens> sizes;
    const qsizetype sizeOpen = nextSignificant(t, type + 1);
    if (sizeOpen >= 0 && sizeOpen < close && isPunct(t[sizeOpen], QLatin1Char('('))) {
        const qsizetype sizeClose = matchingClose(t, sizeOpen, close);
        if (sizeClose < 0) return std::nullopt;
        for (const auto& [a, b] : argumentRanges(t, sizeOpen, sizeClose))
            sizes.push_back(slice(t, a, b));
    }
    const Tokens value = builtinForms(slice(t, open + 1, as));
    const QString name = t[type].text.toUpper();
    if (name == QLatin1String("NUMBER") && sizes.empty()) return call("TO_NUMBER", {value});
    if (name == QLatin1String("NUMBER") || name == QLatin1String("INTEGER") ||
        name == QLatin1String("INT") || name == QLatin1String("SMALLINT")) {
        const Tokens scale =
            sizes.size() == 2 ? sizes[1] : Tokens{{Token::Number, QStringLiteral("0")}};
        return call("ROUND", {call("TO_NUMBER", {value}), scale});
    }
    if ((name == QLatin1String("VARCHAR2") || name == QLatin1String("VARCHAR") ||
         name == QLatin1String("NVARCHAR2")) &&
        sizes.size() == 1)
        return call("SUBSTR",
                    {call("TO_CHAR", {value}), {{Token::Number, QStringLiteral("1")}}, sizes[0]});
    return std::nullopt;
}

} // namespace

Tokens builtinForms(const Tokens& t) {
    const auto n = static_cast<qsizetype>(t.size());
    Tokens out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < n; ++i) {
        const bool trim = isWord(t[i], "TRIM") && !afterDot(t, i);
        const bool cast = isWord(t[i], "CAST") && !afterDot(t, i);
        const qsizetype open = trim || cast ? nextSignificant(t, i + 1) : -1;
        const qsizetype close =
            open >= 0 && isPunct(t[open], QLatin1Char('(')) ? matchingClose(t, open, n) : -1;
        const std::optional<Tokens> form = close < 0 ? std::nullopt
                                           : trim    ? trimForm(t, open, close)
                                                     : castForm(t, open, close);
        if (!form) {
            out.push_back(t[i]);
            continue;
        }
        out.insert(out.end(), form->begin(), form->end());
        i = close;
    }
    return out;
}

namespace {

// ---- operators ---------------------------------------------------------------------
// Oracle and SQLite differ on ||, + and - (NULL skipped by ||, dates counted
// in days, ||, + and - of equal precedence) and on / (never an integer
// division, never a silent NULL for a zero divisor). Chains of these operators
// become calls of the server's functions, which also fixes the precedence.

struct Unit {
    bool trivia = false;
    Token first;               // the unit's first token (what it is)
    std::vector<Token> tokens; // its rewritten text
};

std::vector<Unit> units(const Target& target, const Tokens& t, qsizetype from, qsizetype to) {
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
            const auto inner = rewriteOperators(target, t, i + 1, close);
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
    OperatorRewriter(const Target& target, std::vector<Unit> u)
        : m_target(target), m_units(std::move(u)) {}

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
                out.push_back(word(m_target.divisor));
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
            const char* fn = concat                         ? m_target.concat
                             : ops[i] == QLatin1String("+") ? m_target.add
                                                            : m_target.subtract;
            // Where the server's concatenation takes only text, each operand
            // becomes text as Oracle writes numbers and dates.
            const bool asText = concat && m_target.text;
            std::vector<Token> next;
            next.push_back(word(fn));
            next.push_back(punct("("));
            if (asText) {
                next.push_back(word(m_target.text));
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
                    next.push_back(word(m_target.text));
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

    const Target& m_target;
    std::vector<Unit> m_units;
};

} // namespace

Tokens rewriteOperators(const Target& target, const Tokens& t, qsizetype from, qsizetype to) {
    return OperatorRewriter(target, units(target, t, from, to)).run();
}

Tokens typedForms(const Target& target, const Tokens& t) {
    Tokens out;
    out.reserve(t.size());
    const auto n = static_cast<qsizetype>(t.size());
    for (qsizetype i = 0; i < n; ++i) {
        const bool named = t[i].kind == Token::Word && !afterDot(t, i);
        const bool decode = named && isWord(t[i], "DECODE");
        const bool nvl = named && isWord(t[i], "NVL");
        const bool nvl2 = named && isWord(t[i], "NVL2");
        const qsizetype open = decode || nvl || nvl2 ? nextSignificant(t, i + 1) : -1;
        const qsizetype close =
            open >= 0 && isPunct(t[open], QLatin1Char('(')) ? matchingClose(t, open, n) : -1;
        if (close < 0) {
            out.push_back(t[i]);
            continue;
        }
        std::vector<Tokens> args;
        for (const auto& [a, b] : argumentRanges(t, open, close))
            args.push_back(typedForms(target, slice(t, a, b)));
        if ((decode && args.size() < 3) || (nvl2 && args.size() != 3) || (nvl && args.size() != 2))
            throw DatabaseError(QStringLiteral("ORA-00938: not enough arguments for function"));
        const auto put = [&](const Tokens& a) {
            const Tokens p = parenthesised(a);
            out.insert(out.end(), p.begin(), p.end());
        };
        const auto kw = [&](const char* w) {
            out.push_back(space());
            out.push_back(word(w));
            out.push_back(space());
        };
        if (nvl) {
            const Tokens c = call("COALESCE", {args[0], convertedLike(target, args[0], args[1])});
            out.insert(out.end(), c.begin(), c.end());
            i = close;
            continue;
        }
        out.push_back(punct("("));
        out.push_back(word("CASE"));
        if (nvl2) {
            // NVL2 finds whether the first value is NULL.
            kw("WHEN");
            put(args[0]);
            kw("IS NOT NULL THEN");
            put(args[1]);
            kw("ELSE");
            put(convertedLike(target, args[1], args[2]));
        } else {
            // DECODE finds NULL equal to NULL.
            std::size_t k = 1;
            for (; k + 1 < args.size(); k += 2) {
                kw("WHEN");
                put(args[0]);
                kw("IS NOT DISTINCT FROM");
                put(args[k]);
                kw("THEN");
                put(k == 1 ? args[k + 1] : convertedLike(target, args[2], args[k + 1]));
            }
            if (k < args.size()) {
                kw("ELSE");
                put(convertedLike(target, args[2], args[k]));
            }
        }
        kw("END");
        out.push_back(punct(")"));
        i = close;
    }
    return out;
}

Tokens likeAsText(const Target& target, const Tokens& t) {
    const auto n = static_cast<qsizetype>(t.size());
    Edits edits;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isWord(t[i], "LIKE") || afterDot(t, i)) continue;
        qsizetype end = previousSignificant(t, i);
        if (end >= 0 && isWord(t[end], "NOT")) end = previousSignificant(t, end);
        if (end >= 0) {
            edits.before(operandStart(t, end), {word(target.text), punct("(")});
            edits.after(end, {punct(")")});
        }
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
        if (last >= 0 && !ownEscape)
            edits.after(last,
                        {space(), word("ESCAPE"), space(), {Token::String, QStringLiteral("''")}});
    }
    return edits.apply(t);
}

} // namespace zelta::db::sql
