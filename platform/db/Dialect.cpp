// The rewrite of the module's Oracle statements for each backend: one walk
// over the statement's tokens, the same passes for every backend, with what
// the servers spell differently kept in one table (Target) side by side.
#include "platform/db/Dialect.h"

#include "platform/core/Exception.h"
#include "platform/db/SqlTokens.h"
#include "server/RoutineParameters.h"
#include "server/ServerObjects.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace zelta::db {

namespace {

using namespace sql;

// ---- what differs per backend ----------------------------------------------------------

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

const Target kSqlite = {
    .serverName = "embutido",
    .schemaJoin = "_",
    .packageJoin = "_",
    .lowerCaseNames = false,
    .sysdate = "zelta_sysdate()",
    .user = "zelta_user()",
    .dual = nullptr,
    .nextval = "zelta_nextval",
    .currval = "zelta_currval",
    .sessionSchema = "temp.",
    .setRole = "zelta_set_role",
    .concat = "zelta_concat",
    .add = "zelta_add",
    .subtract = "zelta_sub",
    .divisor = "zelta_divisor",
    .text = nullptr, // the server's concatenation writes any value as text itself
    .timestamp = "",
    .builtins = nullptr,
    .rowid = nullptr,
    // No row locks: the embedded server's writers already take turns (BEGIN
    // IMMEDIATE), so the clause goes.
    .rowLocks = false,
    .typedResults = false,
    .textArguments = false,
    .likeEscapes = false,
    .namedSubqueries = false,
    .quotedCapitalsLower = false,
    .columnTypes = false,
};

const Target kPostgres = {
    .serverName = "PostgreSQL",
    .schemaJoin = ".",
    .packageJoin = "__",
    .lowerCaseNames = true,
    .sysdate = "zelta.ora_sysdate()",
    .user = "zelta.zelta_user()",
    .dual = "zelta.dual",
    .nextval = "zelta.ora_nextval",
    .currval = "zelta.ora_currval",
    .sessionSchema = "pg_temp.",
    .setRole = "zelta.zelta_set_role",
    .concat = "zelta.ora_concat",
    .add = "zelta.ora_add",
    .subtract = "zelta.ora_sub",
    .divisor = "zelta.ora_divisor",
    .text = "zelta.ora_text",
    .timestamp = "TIMESTAMP ",
    .builtins = "zelta.ora_",
    .rowid = "ctid",
    .rowLocks = true,
    .typedResults = true,
    .textArguments = true,
    .likeEscapes = true,
    .namedSubqueries = true,
    .quotedCapitalsLower = true,
    .columnTypes = true,
};

// ---- the server's objects -------------------------------------------------------------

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

QString cased(const Target& target, const QString& upper) {
    return target.lowerCaseNames ? upper.toLower() : upper;
}

QString routineName(const Target& target, const QStringList& parts) {
    QString name = parts.at(0).toLower() + QLatin1String(target.schemaJoin) + parts.at(1).toLower();
    if (parts.size() == 3) name += QLatin1String(target.packageJoin) + parts.at(2).toLower();
    return name;
}

// Oracle built-ins whose answers differ from a server's own functions of the
// same name: where the server has stand-ins under other names, they answer.
bool isBuiltin(const QString& upper) {
    static const QSet<QString> names = [] {
        QSet<QString> n;
        for (const char* w :
             {"CONCAT",  "SUBSTR",    "TRIM",       "LTRIM",    "RTRIM",    "REPLACE", "LPAD",
              "RPAD",    "TRUNC",     "ROUND",      "MOD",      "GREATEST", "LEAST",   "TO_CHAR",
              "TO_DATE", "TO_NUMBER", "ADD_MONTHS", "LAST_DAY", "INSTR",    "UPPER",   "LOWER",
              "INITCAP", "LENGTH",    "SQRT",       "POWER",    "EXP",      "LN",      "LOG",
              "CEIL",    "FLOOR",     "SIGN"})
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

QString quoteLiteral(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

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

// ---- literals ------------------------------------------------------------------------------

// Oracle has no empty text: '' is NULL. DATE 'YYYY-MM-DD' is a date at midnight,
// in the stored form of dates.
Tokens normaliseLiterals(const Target& target, const Tokens& in) {
    Tokens out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Token& t = in[i];
        if (t.kind == Token::String && t.text == QLatin1String("''")) {
            out.push_back(word("NULL"));
            continue;
        }
        if (isWord(t, "DATE") && !afterDot(in, static_cast<qsizetype>(i))) {
            const qsizetype next = nextSignificant(in, static_cast<qsizetype>(i) + 1);
            if (next >= 0 && in[next].kind == Token::String && in[next].text.size() == 12) {
                const QString prefix = QString::fromLatin1(target.timestamp).trimmed();
                if (!prefix.isEmpty()) {
                    out.push_back({Token::Word, prefix});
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

// ---- Oracle's own forms of built-ins ----------------------------------------------------

Tokens builtinForms(const Tokens& t);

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

// ---- operators ---------------------------------------------------------------------
// Oracle and SQLite differ on ||, + and - (NULL skipped by ||, dates counted
// in days, ||, + and - of equal precedence) and on / (never an integer
// division, never a silent NULL for a zero divisor). Chains of these operators
// become calls of the server's functions, which also fixes the precedence.

Tokens rewriteOperators(const Target& target, const Tokens& t, qsizetype from, qsizetype to);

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

Tokens rewriteOperators(const Target& target, const Tokens& t, qsizetype from, qsizetype to) {
    return OperatorRewriter(target, units(target, t, from, to)).run();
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

// ---- row locks -------------------------------------------------------------------------------

// Index of the FOR of a FOR UPDATE clause at the statement's own level, or -1.
qsizetype rowLockClause(const Tokens& t) {
    int depth = 0;
    for (qsizetype i = 0; i < static_cast<qsizetype>(t.size()); ++i) {
        if (isPunct(t[i], QLatin1Char('('))) ++depth;
        if (isPunct(t[i], QLatin1Char(')'))) --depth;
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
        if (depth == 0 && isWord(t[i], "FROM")) from = i;
    }
    if (from < 0) return false;
    QStringList names;
    for (qsizetype i = from + 1; i < to; ++i) {
        if (isTrivia(t[i])) continue;
        if (isWord(t[i], "WHERE") || isWord(t[i], "GROUP") || isWord(t[i], "ORDER") ||
            isWord(t[i], "HAVING"))
            break;
        names << t[i].text.toUpper();
    }
    if (names.size() >= 3 && names.at(0) == QLatin1String("SYS") &&
        names.at(1) == QLatin1String("."))
        names = names.mid(2);
    return !names.isEmpty() && names.first() == QLatin1String("DUAL") && names.size() <= 2 &&
           (names.size() == 1 || !names.at(1).contains(QLatin1Char(',')));
}

// SELECT ... FOR UPDATE: gone where the server has no row locks, and where
// the statement reads only DUAL (its one row is no one's to lock).
Tokens withRowLocks(const Target& target, const Tokens& t) {
    const qsizetype clause = rowLockClause(t);
    if (clause < 0 || (target.rowLocks && !readsOnlyDual(t, clause))) return t;
    return Tokens(t.begin(), t.begin() + clause);
}

// ---- constructs without an equivalent ------------------------------------------------------

// Refused with a message that says so, rather than a syntax error about the
// rewritten text.
void refuseUnsupported(const Target& target, const Tokens& t) {
    const auto refuse = [&](const char* what) {
        throw DatabaseError(
            QStringLiteral("ORA-00905: %1 não é suportado pelo servidor %2")
                .arg(QString::fromUtf8(what), QString::fromLatin1(target.serverName)));
    };
    const auto n = static_cast<qsizetype>(t.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (t[i].kind != Token::Word || afterDot(t, i)) continue;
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

// ---- names -----------------------------------------------------------------------------------

// Oracle's names of the server's objects and built-ins as the server names
// them. A word after a dot is a column or a member, never one of these.
QString renameObjects(const Target& target, const Tokens& tokens) {
    QString out;
    const auto n = static_cast<qsizetype>(tokens.size());
    const qsizetype head = nextSignificant(tokens, 0);
    const bool definition =
        head >= 0 && (isWord(tokens[head], "CREATE") || isWord(tokens[head], "ALTER"));
    for (qsizetype i = 0; i < n; ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::QuotedName && target.quotedCapitalsLower) {
            // Oracle's quoted capitals name what the server keeps in lower case.
            const QString inner = t.text.mid(1, t.text.size() - 2);
            out += inner == inner.toUpper() ? t.text.toLower() : t.text;
            continue;
        }
        if (target.rowid && isWord(t, "ROWID")) {
            // The row's address on the server (the driver names it ROWID).
            out += QLatin1String(target.rowid);
            continue;
        }
        if (t.kind != Token::Word || afterDot(tokens, i)) {
            out += t.text;
            continue;
        }
        qsizetype end = i;
        const QStringList parts = readName(tokens, i, end);
        const qsizetype next = nextSignificant(tokens, end);
        const bool callFollows = next >= 0 && isPunct(tokens[next], QLatin1Char('('));
        const QString& last = parts.last();
        const auto replace = [&](const QString& text) {
            out += text;
            i = end - 1;
        };
        if (parts.size() >= 2 &&
            (last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL"))) {
            const QString sequence = cased(target, parts.mid(0, parts.size() - 1).join('.'));
            replace(
                QLatin1String(last == QLatin1String("NEXTVAL") ? target.nextval : target.currval) +
                QLatin1Char('(') + quoteLiteral(sequence) + QLatin1Char(')'));
            continue;
        }
        if (isSessionTable(parts)) {
            // Each session keeps its own rows of these, in its temporary schema.
            replace(QLatin1String(target.sessionSchema) + cased(target, last));
            continue;
        }
        if (isRoutine(parts)) {
            replace(routineName(target, parts) + (callFollows ? QString() : QStringLiteral("()")));
            continue;
        }
        if (parts.size() == 2 && parts.first() == QLatin1String("SYS") &&
            last == QLatin1String("DUAL")) {
            replace(QLatin1String(target.dual ? target.dual : "DUAL"));
            continue;
        }
        if (parts.size() != 1) {
            replace(join(tokens, i, end));
            continue;
        }
        const QString& w = last;
        if (w == QLatin1String("DUAL") && target.dual && !callFollows) {
            out += QLatin1String(target.dual);
        } else if (w == QLatin1String("SYSDATE")) {
            out += QLatin1String(target.sysdate);
        } else if (w == QLatin1String("USER") && !callFollows) {
            out += QLatin1String(target.user);
        } else if (w == QLatin1String("NVL") && callFollows) {
            out += QStringLiteral("COALESCE");
        } else if (w == QLatin1String("MINUS")) {
            out += QStringLiteral("EXCEPT");
        } else if (definition && target.columnTypes && !pgType(w).isEmpty() &&
                   (!callFollows || w == QLatin1String("NUMBER") ||
                    w == QLatin1String("VARCHAR2"))) {
            // A column's type; NUMBER(p, s) and VARCHAR2(n) keep their sizes.
            out += callFollows && w == QLatin1String("VARCHAR2") ? QStringLiteral("varchar")
                                                                 : pgType(w);
        } else if (callFollows && target.builtins && isBuiltin(w)) {
            out += QLatin1String(target.builtins) + w.toLower();
        } else if (w == QLatin1String("DELETE") && next >= 0 && tokens[next].kind == Token::Word &&
                   !isWord(tokens[next], "FROM")) {
            out += t.text + QStringLiteral(" FROM");
        } else {
            out += t.text;
        }
    }
    return out;
}

// ---- the walk --------------------------------------------------------------------------------

QString rewriteDml(const Target& target, const Tokens& input, bool nameResultColumns = true) {
    Tokens tokens = withRowLocks(target, input);
    refuseUnsupported(target, tokens);
    if (nameResultColumns) tokens = nameColumns(tokens);
    tokens = normaliseLiterals(target, tokens);
    tokens = positionalArguments(tokens);
    tokens = builtinForms(tokens);
    tokens = rewriteOperators(target, tokens, 0, static_cast<qsizetype>(tokens.size()));
    tokens = oracleNullOrder(tokens);
    if (target.typedResults) tokens = typedForms(target, tokens);
    if (target.namedSubqueries) tokens = nameSubqueries(tokens);
    if (target.likeEscapes) tokens = likeAsText(target, tokens);
    if (target.textArguments) tokens = textArguments(target, tokens);
    return renameObjects(target, tokens);
}

// "BEGIN call; call(args); DELETE ...; END;" -> one backend statement per part.
QStringList rewriteBlock(const Target& target, const Tokens& tokens, qsizetype beginIndex) {
    const auto n = static_cast<qsizetype>(tokens.size());
    // The block ends at its last END: an END before it closes a CASE of the body.
    qsizetype endIndex = -1;
    for (qsizetype i = n - 1; i > beginIndex; --i)
        if (isWord(tokens[i], "END")) {
            endIndex = i;
            break;
        }
    if (endIndex < 0) throw DatabaseError(QStringLiteral("ORA-06550: bloco PL/SQL sem END"));

    QStringList statements;
    Tokens current;
    int depth = 0;
    auto flush = [&] {
        const qsizetype first = nextSignificant(current, 0);
        if (first < 0 || isWord(current[first], "NULL")) {
            current.clear();
            return;
        }
        const Token& head = current[first];
        if (isWord(head, "SELECT") || isWord(head, "INSERT") || isWord(head, "UPDATE") ||
            isWord(head, "DELETE") || isWord(head, "WITH")) {
            statements << rewriteDml(target, current).trimmed();
        } else {
            // A procedure call becomes a select whose column nobody reads: it
            // needs no name.
            Tokens select{word("SELECT"), space()};
            select.insert(select.end(), current.begin() + first, current.end());
            statements << rewriteDml(target, select, false).trimmed();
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

} // namespace

QStringList rewrite(const QString& sql, Backend backend) {
    if (backend == Backend::Oracle) return {sql};
    const Target& target = backend == Backend::PostgreSql ? kPostgres : kSqlite;
    const Tokens tokens = tokenize(sql);
    const qsizetype first = nextSignificant(tokens, 0);
    if (first < 0) return {};
    if (isWord(tokens[first], "DECLARE"))
        throw DatabaseError(QStringLiteral("ORA-06550: blocos com DECLARE não são suportados"));
    if (isWord(tokens[first], "BEGIN")) return rewriteBlock(target, tokens, first);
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
                return {QStringLiteral("SELECT %1(%2, %3)")
                            .arg(QLatin1String(target.setRole),
                                 quoteLiteral(tokens[name].text.toUpper()), tokens[pwd].text)};
            }
            throw DatabaseError(
                QStringLiteral("ORA-01979: a senha do papel deve ser informada como parâmetro"));
        }
    }
    // A trailing semicolon is not part of an Oracle statement.
    Tokens body = tokens;
    while (!body.empty() &&
           (body.back().kind == Token::Space || isPunct(body.back(), QLatin1Char(';'))))
        body.pop_back();
    return {rewriteDml(target, body)};
}

} // namespace zelta::db
