/*
 * Enables a database role by proving its password without sending it, and stores new role
 * verifiers, through a salted challenge-response exchange carried over server routines called as
 * SELECT statements. enableRole asks role_challenge for an iteration count, salt and nonce,
 * derives the salted password, sends a client proof to role_proof, and checks the returned
 * signature against one computed locally from the same salted password. setRolePassword fetches a
 * per-role key, derives the stored and server keys from a fresh random salt, and sends them masked
 * with HMACs of that key. runRoleStatement recognises SET ROLE … IDENTIFIED BY text and routes it
 * to enableRole.
 */
#include "platform/db/RoleProof.h"

#include "platform/core/Exception.h"
#include "platform/db/Connection.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cctype>

namespace zelta::db {

namespace roleproof {

namespace {

QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// Repeats b cyclically over a's length, so the result always has a's size; with two 32-byte inputs
// it is a plain byte-by-byte XOR.
QByteArray exclusiveOr(const QByteArray& a, const QByteArray& b) {
    QByteArray out(a.size(), '\0');
    for (qsizetype i = 0; i < a.size(); ++i)
        out[i] = static_cast<char>(a[i] ^ b[i % b.size()]);
    return out;
}

} // namespace

// PBKDF2 with HMAC-SHA256 keyed by the UTF-8 password, single block: the first round hashes the
// salt followed by a fixed four-byte block counter, each later round hashes the previous round's
// output, and every round is XORed into the result. The output is always 32 bytes, and an
// iteration count of 1 or less returns the first round alone.
QByteArray saltedPassword(const QString& password, const QByteArray& salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    mac.addData(salt);
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        // reset clears the data but keeps the password key, so each round is HMAC(password,
        // previous round).
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype j = 0; j < out.size(); ++j)
            out[j] = static_cast<char>(out[j] ^ u[j]);
    }
    return out;
}

// The stored key is the SHA-256 of the client key, and the server key is a separate HMAC of the
// salted password; setRolePassword sends only these two.
Verifier verifier(const QByteArray& salted) {
    const QByteArray clientKey = hmac(salted, QByteArrayLiteral("Client Key"));
    return {QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256),
            hmac(salted, QByteArrayLiteral("Server Key"))};
}

// The proof is the client key XOR HMAC(stored key, message), so XORing it again with that HMAC
// gives back the client key.
QByteArray clientProof(const QByteArray& salted, const QByteArray& message) {
    const QByteArray clientKey = hmac(salted, QByteArrayLiteral("Client Key"));
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    return exclusiveOr(clientKey, hmac(storedKey, message));
}

QByteArray serverSignature(const QByteArray& serverKey, const QByteArray& message) {
    return hmac(serverKey, message);
}

// The nonce ties the proof and the signature to this challenge, so a proof computed for one nonce
// does not match another.
QByteArray authMessage(const QByteArray& nonceHex) {
    return QByteArrayLiteral("zelta-role,r=") + nonceHex;
}

QByteArray verifierMask(const QByteArray& key, const char* part) {
    return hmac(key, QByteArray(part));
}

} // namespace roleproof

namespace {

// The server's routines of the exchange, as each backend names them.
QString routine(const Connection& connection, const char* name, int arguments) {
    // Builds positional binds that match the names call uses; for example, 3 arguments give ":a1,
    // :a2, :a3".
    QString args;
    for (int i = 1; i <= arguments; ++i)
        args += (i > 1 ? QStringLiteral(", :a") : QStringLiteral(":a")) + QString::number(i);
    // SQLite gets a plain function call; other backends select a packaged function from DUAL with
    // the name upper-cased, so role_proof becomes ZELTA.ZELTA_ROLE_PROOF(:a1, :a2).
    if (connection.backend() == Backend::Sqlite)
        return QStringLiteral("SELECT zelta_server_%1(%2)").arg(QLatin1String(name), args);
    return QStringLiteral("SELECT ZELTA.ZELTA_%1(%2) FROM DUAL")
        .arg(QString::fromLatin1(name).toUpper(), args);
}

// Binds every argument as a string under a1, a2, …, and returns the first cell as text, or an
// empty string when the result has no cells.
QString call(Connection& connection, const char* name, const QStringList& arguments) {
    BoundValues values;
    for (int i = 0; i < arguments.size(); ++i)
        values.push_back(
            {QStringLiteral("a") + QString::number(i + 1), ParamType::String, arguments.at(i)});
    const ResultSet rs = connection.execute(
        routine(connection, name, static_cast<int>(arguments.size())), values, true);
    return rs.cells.empty() ? QString() : rs.cells.front().toString();
}

// A role's name as the server keeps it: upper case, without blanks or quotes.
QString oracleName(const QString& name) {
    QString out;
    for (QChar c : name)
        if (!c.isSpace() && c != QLatin1Char('"')) out += c.toUpper();
    return out;
}

// Rejects any non-hex character before decoding, because fromHex skips invalid characters
// silently; an empty text passes and yields an empty array.
QByteArray hexOrFail(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    for (char c : bytes)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw DatabaseError(
                QStringLiteral("ORA-01979: resposta inválida do servidor ao habilitar o papel"));
    return QByteArray::fromHex(bytes);
}

} // namespace

void enableRole(Connection& connection, const QString& role, const QString& password) {
    // "iterations:salt:nonce", the salt and the nonce in hexadecimal.
    const QStringList challenge =
        call(connection, "role_challenge", {role}).split(QLatin1Char(':'));
    // The challenge needs exactly three parts, a positive integer count and a non-empty nonce;
    // "20000:ab12:9f" passes, while "20000:ab12" or "0:ab12:9f" throws.
    bool ok = challenge.size() == 3;
    const int iterations = ok ? challenge.at(0).toInt(&ok) : 0;
    if (!ok || iterations <= 0 || challenge.at(2).isEmpty())
        throw DatabaseError(
            QStringLiteral("ORA-01979: resposta inválida do servidor ao habilitar o papel"));
    const QByteArray salt = hexOrFail(challenge.at(1));
    // The nonce goes into the message as its hex text, not decoded, but it is still checked to be
    // hex.
    const QByteArray nonce = challenge.at(2).toLatin1();
    hexOrFail(challenge.at(2));
    const QByteArray salted = roleproof::saltedPassword(password, salt, iterations);
    const QByteArray message = roleproof::authMessage(nonce);
    const QByteArray proof = roleproof::clientProof(salted, message);
    const QString answer =
        call(connection, "role_proof", {role, QString::fromLatin1(proof.toHex())});
    // An empty answer is reported as a wrong password, naming the role as the server keeps it.
    if (answer.isEmpty())
        throw DatabaseError(QStringLiteral("ORA-01979: missing or invalid password for role '%1'")
                                .arg(oracleName(role)));
    const QByteArray signature = hexOrFail(answer);
    // The server shows it holds the verifier too: an answer that does not
    // match comes from something else.
    const QByteArray expected =
        roleproof::serverSignature(roleproof::verifier(salted).serverKey, message);
    if (signature != expected)
        throw DatabaseError(QStringLiteral(
            "ORA-01979: o servidor não confirmou a senha do papel (resposta inválida)"));
}

void setRolePassword(Connection& connection, const QString& role, const QString& password) {
    if (password.isEmpty())
        throw DatabaseError(QStringLiteral("ORA-00988: missing or invalid password(s)"));
    const QByteArray key = hexOrFail(call(connection, "role_key", {role}));
    // Each password change gets a fresh 16-byte random salt, so the same password gives different
    // verifiers.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    constexpr int kIterations = 20000;
    const roleproof::Verifier v =
        roleproof::verifier(roleproof::saltedPassword(password, salt, kIterations));
    // XORs each 32-byte key with HMAC(role key, part name); both are SHA-256 sized, so the mask
    // covers every byte.
    auto masked = [&](const QByteArray& value, const char* part) {
        QByteArray out = value;
        const QByteArray mask = roleproof::verifierMask(key, part);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = static_cast<char>(out[i] ^ mask[i]);
        return QString::fromLatin1(out.toHex());
    };
    const QString stored =
        call(connection, "set_role_verifier",
             {role, QString::number(kIterations), QString::fromLatin1(salt.toHex()),
              masked(v.storedKey, "StoredKey"), masked(v.serverKey, "ServerKey")});
    // Any result other than 1 from the routine counts as failure.
    if (stored.toInt() != 1)
        throw DatabaseError(QStringLiteral("ORA-00988: missing or invalid password(s)"));
}

namespace {

QRegularExpressionMatch matchRoleStatement(const QString& sql) {
    // Most statements are told apart by their first letters.
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    // Skips leading blanks and returns an empty match unless the text starts with SET, so the
    // regular expression runs only on likely candidates.
    if (sql.mid(i, 3).compare(QLatin1String("SET"), Qt::CaseInsensitive) != 0) return {};
    // The role is a quoted name or an identifier. The password is a :bind name, a double-quoted
    // literal, or a run of characters without blanks or semicolons, with one optional trailing
    // semicolon. Being static, the expression is compiled once.
    static const QRegularExpression statement(
        QStringLiteral("^\\s*SET\\s+ROLE\\s+(\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_$#]*)\\s+"
                       "IDENTIFIED\\s+BY\\s+(:[A-Za-z0-9_]+|\"[^\"]*\"|[^\\s;]+)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return statement.match(sql);
}

} // namespace

bool isRoleStatement(const QString& sql) {
    return matchRoleStatement(sql).hasMatch();
}

bool runRoleStatement(Connection& connection, const QString& sql, const BoundValues& values) {
    const QRegularExpressionMatch m = matchRoleStatement(sql);
    // False leaves any other statement to the caller.
    if (!m.hasMatch()) return false;
    const QString role = m.captured(1);
    const QString given = m.captured(2);
    QString password;
    // For IDENTIFIED BY :pw, this looks up a bound value named pw case-insensitively; a missing
    // bind raises ORA-01008.
    if (given.startsWith(QLatin1Char(':'))) {
        const QString name = given.mid(1);
        bool found = false;
        for (const BoundValue& v : values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
                password = v.value.toString();
                found = true;
                break;
            }
        if (!found) throw DatabaseError(QStringLiteral("ORA-01008: not all variables bound"));
    } else if (given.startsWith(QLatin1Char('"'))) {
        // Strips the surrounding quotes, which the regular expression guarantees are both present.
        password = given.mid(1, given.size() - 2);
    } else {
        password = given;
    }
    enableRole(connection, role, password);
    return true;
}

} // namespace zelta::db
