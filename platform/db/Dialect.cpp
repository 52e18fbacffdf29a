#include "platform/db/Dialect.h"

#include "platform/core/Exception.h"
#include "server/ServerObjects.h"

#include <QSet>

namespace zelta::db {

namespace {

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

QString rewriteDml(const std::vector<Token>& tokens) {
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
            if (w == QLatin1String("FROM") && next >= 0 && tokens[next].kind == Token::Word) {
                qsizetype nameEnd = next;
                const QStringList from = readName(tokens, next, nameEnd);
                const QString table = from.join(QLatin1Char('.'));
                if (table == QLatin1String("DUAL") || table == QLatin1String("SYS.DUAL")) {
                    // SQLite selects without a FROM clause.
                    i = nameEnd - 1;
                    continue;
                }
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
            statements << rewriteDml(call).trimmed();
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
            static const char* twoChar[] = {"||", "<=", ">=", "<>", "!=", ":="};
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
                return {QStringLiteral("SELECT zelta_set_role(%1, %2)")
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
