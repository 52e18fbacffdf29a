// The rewrite of the module's Oracle statements for each backend: one walk
// over the statement's tokens, the same passes for every backend, with what
// the servers spell differently kept in one table (Target) side by side.
#include "platform/db/Dialect.h"

#include "platform/core/Exception.h"
#include "platform/db/DialectPasses.h"
#include "server/ServerObjects.h"

#include <QSet>

namespace zelta::db {

namespace {

using namespace sql;

// ---- the two backends, side by side ------------------------------------------------------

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
            // T.ROWID: the row's address on the server, as a bare ROWID.
            if (target.rowid && last == QLatin1String("ROWID"))
                replace(join(tokens, i, end - 1) + QLatin1String(target.rowid));
            else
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
