// The passes of the rewrite that work on a statement's clauses and names:
// literals, result column names, named arguments, the order of NULLs, names
// of subqueries, row locks.
#include "platform/core/Exception.h"
#include "platform/db/DialectPasses.h"
#include "server/RoutineParameters.h"

#include <algorithm>
#include <optional>

namespace zelta::db::sql {

// ---- literals ------------------------------------------------------------------------------

// Oracle has no empty text: '' is NULL. DATE 'YYYY-MM-DD' is a date at midnight,
// in the stored form of dates.
Tokens normaliseLiterals(const Target& target, const Tokens& in) {
    Tokens out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        // A string token that is exactly two quotes becomes the word NULL; a quote doubled inside
        // a longer literal is left alone.
        if (t.kind == Token::String && t.text == QLatin1String("''")) {
            out.push_back(word("NULL"));
            continue;
        }
        // A DATE word after a dot is a column or member named DATE, not the start of a date
        // literal.
        if (isWord(t, "DATE") && !afterDot(in, static_cast<qsizetype>(i))) {
            const qsizetype next = nextSignificant(in, static_cast<qsizetype>(i) + 1);
            // Only the length is checked: 12 is 'YYYY-MM-DD' with its two quotes. The DATE word
            // and any blanks before the string are dropped, because i jumps to the string below.
            if (next >= 0 && in[next].kind == Token::String && in[next].text.size() == 12) {
                // On PostgreSQL the prefix is TIMESTAMP, giving TIMESTAMP 'YYYY-MM-DD 00:00:00';
                // the embedded server's prefix is empty, so only the lengthened string is written.
                const QString prefix = QString::fromLatin1(target.timestamp).trimmed();
                if (!prefix.isEmpty()) {
                    out.push_back({Token::Word, prefix});
                    out.push_back(space());
                }
                // chopped(1) removes the closing quote so that the midnight time goes inside the
                // literal.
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

namespace {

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
    // Only significant tokens count, so blanks and comments neither split an item nor make it look
    // unplain.
    std::vector<qsizetype> sig;
    for (auto i = from; i < to; ++i)
        if (!isTrivia(t[i])) sig.push_back(i);
    if (sig.empty()) return;
    const Token& last = t[sig.back()];
    // Both * and T.* keep the names the server gives their columns.
    if (isPunct(last, QLatin1Char('*'))) return;
    // A plain (qualified) column keeps its own name.
    bool plain = true;
    // A plain column alternates name, dot, name: even positions must be non-keyword names and odd
    // positions dots. For example A.B has three tokens and is plain, while A + B is not, because +
    // is no dot.
    for (std::size_t k = 0; k < sig.size(); ++k) {
        const Token& x = t[sig[k]];
        const bool name = x.kind == Token::Word || x.kind == Token::QuotedName;
        if (k % 2 == 0 ? !name || isKeyword(x) : !isPunct(x, QLatin1Char('.'))) plain = false;
    }
    // An even count ends in a dot or has a dangling part, so it cannot be a plain name.
    if (sig.size() % 2 == 0) plain = false;
    // The alias goes right after the last part, so SEQ.NEXTVAL keeps the column name NEXTVAL once
    // it is rewritten into a function call.
    if (plain && sig.size() > 1 && (isWord(last, "NEXTVAL") || isWord(last, "CURRVAL"))) {
        // Oracle names seq.NEXTVAL after its last part, as any qualified column.
        aliases.emplace_back(sig.back(), last.text.toUpper());
        return;
    }
    // A lone USER, SYSDATE or UID becomes a function call after the rewrite, so it still needs its
    // Oracle name as an alias.
    if (plain && !(sig.size() == 1 && isPseudoColumn(last))) return;
    // For NVL(A,0) X, the token before X is the closing parenthesis, which ends an operand, so X
    // is already the alias and nothing is added.
    if (sig.size() >= 2 &&
        (last.kind == Token::QuotedName || (last.kind == Token::Word && !isKeyword(last)))) {
        const Token& before = t[sig[sig.size() - 2]];
        if (isWord(before, "AS") || endsOperand(before)) return; // has an alias
    }
    // Worked example: NVL(A, 0) gives the tokens NVL ( A , 0 ), whose upper-cased texts join to
    // NVL(A,0).
    QString name;
    for (qsizetype i : sig)
        if (t[i].kind != Token::Comment) name += t[i].text.toUpper();
    // Double quotes are doubled because the name is written inside a quoted identifier.
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    aliases.emplace_back(sig.back(), name);
}

} // namespace

// Collects every alias first, as a token index to follow and a name, then copies the tokens once,
// inserting each alias after its index.
std::vector<Token> nameColumns(const std::vector<Token>& t) {
    const auto n = static_cast<qsizetype>(t.size());
    std::vector<std::pair<qsizetype, QString>> aliases;
    for (qsizetype i = 0; i < n; ++i) {
        // Every SELECT is visited, so subqueries and the parts of a UNION get their own aliases as
        // well.
        if (!isWord(t[i], "SELECT")) continue;
        qsizetype start = i + 1;
        const qsizetype first = nextSignificant(t, start);
        // The select list starts after DISTINCT, UNIQUE or ALL, so these words never become part
        // of the first item's name.
        if (first >= 0 &&
            (isWord(t[first], "DISTINCT") || isWord(t[first], "UNIQUE") || isWord(t[first], "ALL")))
            start = first + 1;
        int depth = 0;
        qsizetype itemStart = start;
        qsizetype j = start;
        for (; j < n; ++j) {
            const Token& x = t[j];
            if (isPunct(x, QLatin1Char('('))) ++depth;
            // Post-decrement: a ')' seen at depth 0 closes the parenthesis around a subquery and
            // ends its select list; a deeper one only lowers the depth.
            if (isPunct(x, QLatin1Char(')')) && depth-- == 0) break;
            if (depth != 0) continue;
            if (isPunct(x, QLatin1Char(';'))) break;
            // These words at the list's own level end the list. A comma at a deeper level belongs
            // to a call's arguments and does not split items.
            if (isWord(x, "FROM") || isWord(x, "INTO") || isWord(x, "UNION") ||
                isWord(x, "INTERSECT") || isWord(x, "MINUS") || isWord(x, "EXCEPT") ||
                isWord(x, "WHERE") || isWord(x, "GROUP") || isWord(x, "ORDER"))
                break;
            if (isPunct(x, QLatin1Char(','))) {
                nameItem(t, itemStart, j, aliases);
                itemStart = j + 1;
            }
        }
        // The last item has no trailing comma, so it is named here.
        nameItem(t, itemStart, j, aliases);
    }
    if (aliases.empty()) return t;
    std::vector<Token> out;
    // Each alias adds four tokens: a blank, AS, a blank and the quoted name.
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
    // Arguments are reordered into the routine's declared parameter order, taken from the server's
    // parameter table; every parameter must then have a value.
    const auto n = static_cast<qsizetype>(t.size());
    bool named = false;
    for (const Token& x : t)
        if (x.kind == Token::Punct && x.text == QLatin1String("=>")) named = true;
    // Fast path: a statement without => is returned unchanged.
    if (!named) return t;
    std::vector<Token> out;
    for (qsizetype i = 0; i < n; ++i) {
        // A word directly after a dot is the tail of a name that has already been handled.
        if (t[i].kind != Token::Word || (i > 0 && isPunct(t[i - 1], QLatin1Char('.')))) {
            out.push_back(t[i]);
            continue;
        }
        qsizetype end = i;
        const QStringList parts = readName(t, i, end);
        const qsizetype open = nextSignificant(t, end);
        const qsizetype close =
            open >= 0 && isPunct(t[open], QLatin1Char('(')) ? matchingClose(t, open, n) : -1;
        // A name that is not followed by a call is copied one token at a time, and the loop moves
        // on to its next token.
        if (close < 0) {
            out.push_back(t[i]);
            continue;
        }
        // The arguments at the top level of the call.
        std::vector<std::pair<qsizetype, qsizetype>> args;
        int depth = 0;
        qsizetype argStart = open + 1;
        bool hasNamed = false;
        // Only commas and => at depth 0 count, so f(g(a, b), c) has two arguments.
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
        // A call without named arguments at its own level is copied token by token, which still
        // lets a nested call inside it be rewritten later.
        if (!hasNamed) {
            out.push_back(t[i]);
            continue;
        }
        const QString routine = parts.join(QLatin1Char('.'));
        const zelta::server::RoutineParameters* known = nullptr;
        // Looked up by the full name as written, for example PKG.PROC. If several entries match,
        // the last one wins.
        for (const auto& r : zelta::server::routineParameters())
            if (routine == QLatin1String(r.routine)) known = &r;
        // Reordering needs the declared order, so an unknown routine cannot be rewritten.
        if (!known)
            throw DatabaseError(QStringLiteral("PLS-00306: argumentos nomeados na chamada de '%1', "
                                               "cujos parâmetros o servidor embutido não conhece")
                                    .arg(routine));
        const auto wrongCall = [&] {
            return DatabaseError(
                QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
                    .arg(parts.last()));
        };
        // The parameter names in declared order; slot[k] holds the token range of the value given
        // for parameter k.
        std::vector<QStringList> names;
        for (const char* p : known->parameters)
            names.push_back({QString::fromLatin1(p)});
        std::vector<std::optional<std::pair<qsizetype, qsizetype>>> slot(names.size());
        std::size_t position = 0;
        bool seenNamed = false;
        // An argument is named when its first significant token is a word followed by =>. The
        // value is then the tokens after the arrow.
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
                // An unknown parameter name, or a parameter given twice, is refused in the same
                // way as Oracle refuses it.
                if (k == names.size() || slot[k]) throw wrongCall();
                slot[k] = std::make_pair(arrow + 1, b);
            } else {
                // Positional arguments fill the slots from the start, so one that follows a named
                // argument is refused.
                if (seenNamed)
                    throw DatabaseError(QStringLiteral(
                        "PLS-00312: a positional parameter association may not follow a named "
                        "association"));
                // More positional arguments than the routine has parameters.
                if (position >= slot.size()) throw wrongCall();
                slot[position++] = std::make_pair(a, b);
            }
        }
        // The routine's name is copied as written, including any blanks before the parenthesis.
        for (qsizetype k = i; k < open; ++k)
            out.push_back(t[k]);
        out.push_back(punct("("));
        for (std::size_t k = 0; k < slot.size(); ++k) {
            // Any parameter still missing a value is refused; no default values are filled in
            // here.
            if (!slot[k]) throw wrongCall();
            if (k > 0) {
                out.push_back(punct(","));
                out.push_back(space());
            }
            // Leading blanks of a value are skipped. For example, PKG.PROC(B => 2, A => 1) with
            // parameters A, B gives PKG.PROC(1, 2).
            for (qsizetype x = slot[k]->first; x < slot[k]->second; ++x)
                if (!(x == slot[k]->first && isTrivia(t[x]))) out.push_back(t[x]);
        }
        out.push_back(punct(")"));
        // The loop resumes after the closing parenthesis, so argument values are copied as they
        // were written.
        i = close;
    }
    return out;
}

// ---- ORDER BY -----------------------------------------------------------------------

// Oracle sorts NULLs as the largest value: last ascending, first descending.
// An item that says NULLS FIRST/LAST keeps it.
std::vector<Token> oracleNullOrder(const std::vector<Token>& t) {
    // Worked example: ORDER BY A DESC, B becomes ORDER BY A DESC NULLS FIRST, B NULLS LAST.
    const auto n = static_cast<qsizetype>(t.size());
    std::vector<std::pair<qsizetype, const char*>> inserts;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isWord(t[i], "ORDER")) continue;
        const qsizetype by = nextSignificant(t, i + 1);
        if (by < 0 || !isWord(t[by], "BY")) continue;
        int depth = 0;
        // The last two significant tokens of the current item, enough to spot DESC or NULLS
        // FIRST/LAST at its end.
        qsizetype last = -1, beforeLast = -1;
        auto closeItem = [&] {
            if (last < 0) return;
            // An item that ends in NULLS FIRST or NULLS LAST already states its order and keeps
            // it.
            const bool explicitNulls = (isWord(t[last], "FIRST") || isWord(t[last], "LAST")) &&
                                       beforeLast >= 0 && isWord(t[beforeLast], "NULLS");
            // An item ending in ASC, or with no direction at all, sorts ascending and gets NULLS
            // LAST.
            if (!explicitNulls)
                inserts.emplace_back(last,
                                     isWord(t[last], "DESC") ? " NULLS FIRST" : " NULLS LAST");
            last = beforeLast = -1;
        };
        qsizetype j = by + 1;
        for (; j < n; ++j) {
            const Token& x = t[j];
            if (isTrivia(x)) continue;
            // A ')' at depth 0 closes the subquery or OVER(...) around this ORDER BY.
            if (isPunct(x, QLatin1Char(')')) && depth == 0) break;
            // These words end the list. ROWS, RANGE and GROUPS begin a window frame after the
            // ORDER BY of an OVER clause.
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
        // The outer loop resumes at the token that ended the list.
        i = j - 1;
    }
    if (inserts.empty()) return t;
    // Pairs sort by token index first, so the copy below meets them in text order.
    std::sort(inserts.begin(), inserts.end());
    std::vector<Token> out;
    out.reserve(t.size() + inserts.size());
    std::size_t next = 0;
    for (qsizetype i = 0; i < n; ++i) {
        out.push_back(t[i]);
        // The inserted text already begins with a blank and is written as one word token.
        while (next < inserts.size() && inserts[next].first == i)
            out.push_back({Token::Word, QString::fromLatin1(inserts[next++].second)});
    }
    return out;
}

// A subquery in FROM needs a name on the server; Oracle's may go without.
std::vector<Token> nameSubqueries(const std::vector<Token>& t) {
    // Only a parenthesis that comes directly after FROM or JOIN and starts with SELECT or WITH
    // counts as a subquery here.
    const auto n = static_cast<qsizetype>(t.size());
    std::vector<qsizetype> unnamed; // index of each closing parenthesis
    qsizetype previous = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (isTrivia(t[i])) continue;
        // previous is the last significant token, so blanks and comments between FROM and ( do not
        // matter.
        if (isPunct(t[i], QLatin1Char('(')) && previous >= 0 &&
            (isWord(t[previous], "FROM") || isWord(t[previous], "JOIN"))) {
            const qsizetype head = nextSignificant(t, i + 1);
            const qsizetype close = matchingClose(t, i, n);
            if (head >= 0 && close > 0 && (isWord(t[head], "SELECT") || isWord(t[head], "WITH"))) {
                const qsizetype after = nextSignificant(t, close + 1);
                // A quoted name, AS, or a non-keyword word other than WHERE after the ')' is taken
                // to be the subquery's name.
                const bool named =
                    after >= 0 && (t[after].kind == Token::QuotedName || isWord(t[after], "AS") ||
                                   (t[after].kind == Token::Word && !isKeyword(t[after]) &&
                                    !isWord(t[after], "WHERE")));
                // Recorded is the index of the closing parenthesis; the generated name goes right
                // after it.
                if (!named) unnamed.push_back(close);
            }
        }
        previous = i;
    }
    if (unnamed.empty()) return t;
    std::vector<Token> out;
    out.reserve(t.size() + unnamed.size() * 2);
    // Names are numbered from 1 in text order: zelta_sub1, zelta_sub2 and so on.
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

namespace {

// ---- row locks -------------------------------------------------------------------------------

// Index of the FOR of a FOR UPDATE clause at the statement's own level, or -1.
qsizetype rowLockClause(const Tokens& t) {
    int depth = 0;
    for (qsizetype i = 0; i < static_cast<qsizetype>(t.size()); ++i) {
        if (isPunct(t[i], QLatin1Char('('))) ++depth;
        if (isPunct(t[i], QLatin1Char(')'))) --depth;
        // FOR UPDATE inside parentheses belongs to a subquery and is not this statement's clause.
        if (depth != 0 || !isWord(t[i], "FOR")) continue;
        const qsizetype next = nextSignificant(t, i + 1);
        if (next >= 0 && isWord(t[next], "UPDATE")) return i;
    }
    return -1;
}

// Whether the statement reads only DUAL (SELECT ... FROM DUAL [alias] ...).
bool readsOnlyDual(const Tokens& t, qsizetype to) {
    int depth = 0;
    qsizetype from = -1;
    for (qsizetype i = 0; i < to; ++i) {
        if (isPunct(t[i], QLatin1Char('('))) ++depth;
        if (isPunct(t[i], QLatin1Char(')'))) --depth;
        // The last FROM at the statement's own level before the clause is the one that counts.
        if (depth == 0 && isWord(t[i], "FROM")) from = i;
    }
    if (from < 0) return false;
    QStringList names;
    for (qsizetype i = from + 1; i < to; ++i) {
        if (isTrivia(t[i])) continue;
        if (isWord(t[i], "WHERE") || isWord(t[i], "GROUP") || isWord(t[i], "ORDER") ||
            isWord(t[i], "HAVING"))
            break;
        // Every significant token's text is collected, dots and commas included, up to the first
        // WHERE, GROUP, ORDER or HAVING.
        names << t[i].text.toUpper();
    }
    // SYS.DUAL gives SYS, ., DUAL; the first two entries are dropped, leaving DUAL.
    if (names.size() >= 3 && names.at(0) == QLatin1String("SYS") &&
        names.at(1) == QLatin1String("."))
        names = names.mid(2);
    // Either DUAL alone or DUAL with one alias is accepted. FROM DUAL, T gives three entries and
    // is refused, and so is DUAL, because the comma is its second entry.
    return !names.isEmpty() && names.first() == QLatin1String("DUAL") && names.size() <= 2 &&
           (names.size() == 1 || !names.at(1).contains(QLatin1Char(',')));
}

} // namespace

// SELECT ... FOR UPDATE: gone where the server has no row locks, and where
// the statement reads only DUAL (its one row is no one's to lock).
Tokens withRowLocks(const Target& target, const Tokens& t) {
    const qsizetype clause = rowLockClause(t);
    // Unchanged when there is no clause, or when the server locks rows and the statement reads a
    // real table.
    if (clause < 0 || (target.rowLocks && !readsOnlyDual(t, clause))) return t;
    // Everything from FOR onward is cut, so words that follow UPDATE in the clause go with it.
    return Tokens(t.begin(), t.begin() + clause);
}

} // namespace zelta::db::sql
