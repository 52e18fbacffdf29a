// The role's password on both servers: enabled by challenge and proof, set
// by a verifier the client derives. What travels is never the password, and
// a proof seen once opens nothing again.
#include "platform/db/RoleProof.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <unistd.h>

// Failures name the texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace zelta;
using namespace zelta::db;

namespace {

// The server's routines of the exchange, called by hand as a client of its
// own (or an eavesdropper) would.
QVariant call(Connection& c, const char* name, const QStringList& args) {
    QString list;
    BoundValues values;
    for (int i = 0; i < args.size(); ++i) {
        list += (i ? QStringLiteral(", :a") : QStringLiteral(":a")) + QString::number(i);
        values.push_back({QStringLiteral("a") + QString::number(i), ParamType::String, args[i]});
    }
    const QString sql =
        c.backend() == Backend::Sqlite
            ? QStringLiteral("SELECT zelta_server_%1(%2)").arg(QLatin1String(name), list)
            : QStringLiteral("SELECT ZELTA.ZELTA_%1(%2) FROM DUAL")
                  .arg(QString::fromLatin1(name).toUpper(), list);
    const ResultSet rs = c.execute(sql, values, true);
    return rs.cells.empty() ? QVariant() : rs.cells.front();
}

QString enabledRole(Connection& c) {
    return call(c, "enabled_role", {}).toString();
}

QString failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& e) {
        return e.message().section(QLatin1Char('\n'), 0, 0);
    }
    return QStringLiteral("(no error)");
}

// A proof made by hand for the nonce of a challenge.
struct Exchange {
    QByteArray nonce, proof, signature;
};
Exchange prove(Connection& c, const QString& password) {
    const QStringList parts = call(c, "role_challenge", {"ZELTA_USER"}).toString().split(':');
    EXPECT_EQ(parts.size(), 3);
    Exchange e;
    e.nonce = parts.value(2).toLatin1();
    const QByteArray salted = roleproof::saltedPassword(
        password, QByteArray::fromHex(parts.value(1).toLatin1()), parts.value(0).toInt());
    e.proof = roleproof::clientProof(salted, roleproof::authMessage(e.nonce)).toHex();
    e.signature = roleproof::serverSignature(roleproof::verifier(salted).serverKey,
                                             roleproof::authMessage(e.nonce))
                      .toHex();
    return e;
}

std::shared_ptr<Connection> login(const test::TestDatabase& tdb) {
    return openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
}

} // namespace

// The published SCRAM-SHA-256 exchange (RFC 7677): the client's keys, proof
// and the server's signature are those of the standard.
TEST(RoleProof, TheClientDerivesWhatScramSha256Derives) {
    const QByteArray salted = roleproof::saltedPassword(
        QStringLiteral("pencil"), QByteArray::fromBase64("W22ZaJ0SNY7soEsUEjb6gQ=="), 4096);
    const QByteArray message =
        "n=user,r=rOprNGfwEbeRWgbNEkqO,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
        "s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096,c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)"
        "hNlF$k0";
    EXPECT_EQ(roleproof::clientProof(salted, message).toBase64(),
              "dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
    const roleproof::Verifier v = roleproof::verifier(salted);
    EXPECT_EQ(v.storedKey.toHex(),
              "586e5df283e6dceb5c3e791d8b8528ec191e664045ce971792e2e6b5bb13e2a6");
    EXPECT_EQ(roleproof::serverSignature(v.serverKey, message).toBase64(),
              "6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=");
}

TEST(RoleProof, TheRoleOpensOnlyWithItsPassword) {
    test::TestDatabase tdb(false);
    Connection& c = tdb.database().connection();
    // No password chosen yet: nothing opens the role.
    tdb.exec("UPDATE ZELTA.ZELTA_ROLE SET PASSWORD_HASH = NULL WHERE ROLE_NAME = 'ZELTA_USER'");
    EXPECT_EQ(failure([&] { enableRole(c, "ZELTA_USER", "qualquer"); }),
              "ORA-01979: missing or invalid password for role 'ZELTA_USER'");

    const QString password = QStringLiteral("Teste#%1").arg(getpid());
    setRolePassword(c, "zelta_user", password);
    const ResultSet stored =
        c.execute("SELECT PASSWORD_SALT, PASSWORD_HASH, HASH_ITERATIONS FROM ZELTA.ZELTA_ROLE "
                  "WHERE ROLE_NAME = 'ZELTA_USER'",
                  {}, true);
    ASSERT_EQ(stored.rowCount, 1);
    // Only what verifies a proof: neither the password nor the salted
    // password (from which proofs could be made).
    const QByteArray salt = QByteArray::fromHex(stored.cells[0].toString().toLatin1());
    const int iterations = stored.cells[2].toInt();
    const QByteArray salted = roleproof::saltedPassword(password, salt, iterations);
    const roleproof::Verifier v = roleproof::verifier(salted);
    EXPECT_EQ(stored.cells[1].toString(), QString::fromLatin1((v.storedKey + v.serverKey).toHex()));
    for (const QVariant& cell : stored.cells) {
        EXPECT_FALSE(cell.toString().contains(password));
        EXPECT_FALSE(cell.toString().contains(QString::fromLatin1(salted.toHex())));
    }

    auto other = login(tdb);
    const struct {
        const char* role;
        QString password;
        const char* error; // nullptr: accepted
    } cases[] = {
        {"ZELTA_USER", password.toLower(),
         "ORA-01979: missing or invalid password for role 'ZELTA_USER'"},
        {"ZELTA_USER", QString(), "ORA-01979: missing or invalid password for role 'ZELTA_USER'"},
        {"ZELTA_ADMIN", password, "ORA-01919: role 'ZELTA_ADMIN' does not exist"},
        {" zelta_user ", password, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.role);
        EXPECT_EQ(failure([&] { enableRole(*other, k.role, k.password); }),
                  k.error ? k.error : "(no error)");
    }
    // For that session alone.
    EXPECT_EQ(enabledRole(*other), "ZELTA_USER");
    EXPECT_EQ(enabledRole(c), QString());

    // The statement the module runs after its own login, the password bound
    // or written in it.
    auto third = login(tdb);
    EXPECT_EQ(failure([&] {
                  third->execute("SET ROLE ZELTA_USER IDENTIFIED BY :senha",
                                 {{"senha", ParamType::String, password.toLower()}}, false);
              }),
              "ORA-01979: missing or invalid password for role 'ZELTA_USER'");
    EXPECT_EQ(enabledRole(*third), QString());
    third->execute("SET ROLE ZELTA_USER IDENTIFIED BY :senha",
                   {{"senha", ParamType::String, password}}, false);
    EXPECT_EQ(enabledRole(*third), "ZELTA_USER");
    auto fourth = login(tdb);
    fourth->execute("set role zelta_user identified by \"" + password + "\"", {}, false);
    EXPECT_EQ(enabledRole(*fourth), "ZELTA_USER");

    // A new password replaces the old one; setting needs a role and a password.
    setRolePassword(c, "ZELTA_USER", "outra");
    EXPECT_NE(failure([&] { enableRole(c, "ZELTA_USER", password); }), "(no error)");
    EXPECT_EQ(failure([&] { enableRole(c, "ZELTA_USER", "outra"); }), "(no error)");
    EXPECT_EQ(failure([&] { setRolePassword(c, " ", "x"); }),
              "ORA-01937: missing or invalid role name");
    EXPECT_EQ(failure([&] { setRolePassword(c, "ZELTA_USER", QString()); }),
              "ORA-00988: missing or invalid password(s)");
}

// What an eavesdropper (a server log, say) sees of an exchange opens the
// role for no one: each nonce serves one proof, in the session it was given to.
TEST(RoleProof, AProofSeenOnceOpensNothingAgain) {
    test::TestDatabase tdb(false);
    setRolePassword(tdb.database().connection(), "ZELTA_USER", "Segredo#1");
    auto a = login(tdb);
    auto b = login(tdb);

    const Exchange seen = prove(*a, "Segredo#1");
    EXPECT_EQ(call(*a, "role_proof", {"ZELTA_USER", seen.proof}).toString().toLatin1(),
              seen.signature);
    EXPECT_EQ(enabledRole(*a), "ZELTA_USER");

    const struct {
        const char* name;
        std::function<QVariant()> replay;
    } replays[] = {{"again, same session",
                    [&] {
                        return call(*a, "role_proof", {"ZELTA_USER", seen.proof});
                    }},
                   {"another session, no challenge",
                    [&] {
                        return call(*b, "role_proof", {"ZELTA_USER", seen.proof});
                    }},
                   {"another session, its own challenge",
                    [&] {
                        call(*b, "role_challenge", {"ZELTA_USER"});
                        return call(*b, "role_proof", {"ZELTA_USER", seen.proof});
                    }},
                   {"a proof of the right password for another nonce",
                    [&] {
                        const Exchange mine = prove(*b, "Segredo#1");
                        call(*b, "role_challenge", {"ZELTA_USER"}); // a new nonce replaces it
                        return call(*b, "role_proof", {"ZELTA_USER", mine.proof});
                    }},
                   {"not hexadecimal", [&] {
                        call(*b, "role_challenge", {"ZELTA_USER"});
                        return call(*b, "role_proof", {"ZELTA_USER", "senha"});
                    }}};
    for (const auto& r : replays) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.replay().toString().isEmpty());
        EXPECT_EQ(enabledRole(*b), QString());
    }
    // A wrong proof uses its nonce up too: the right one after it is refused.
    const Exchange right = prove(*b, "Segredo#1");
    call(*b, "role_proof", {"ZELTA_USER", QByteArray(64, '0')});
    EXPECT_TRUE(call(*b, "role_proof", {"ZELTA_USER", right.proof}).toString().isEmpty());
    EXPECT_EQ(enabledRole(*b), QString());
}

// The verifier travels masked with a key the server handed out for one
// change: without it (or with another role's) nothing is stored.
TEST(RoleProof, AVerifierIsStoredOnlyWithTheKeyHandedOutForIt) {
    test::TestDatabase tdb(false);
    Connection& c = tdb.database().connection();
    setRolePassword(c, "ZELTA_USER", "Primeira#1");
    const QString hex64 = QString(64, QLatin1Char('a'));
    const struct {
        const char* name;
        std::function<void()> before;
    } cases[] = {
        {"no key asked for", [] {}},
        {"the key of another role", [&] { call(c, "role_key", {"ZELTA_OUTRO"}); }},
        {"a key already used by values no client derives",
         [&] {
             call(c, "role_key", {"ZELTA_USER"});
             EXPECT_EQ(call(c, "set_role_verifier", {"ZELTA_USER", "1", "00", "zz", hex64}).toInt(),
                       0);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        k.before();
        EXPECT_EQ(
            call(c, "set_role_verifier", {"ZELTA_USER", "4096", "0011", hex64, hex64}).toInt(), 0);
        EXPECT_EQ(failure([&] { enableRole(c, "ZELTA_USER", "Primeira#1"); }).toStdString(),
                  "(no error)");
    }
}

// A database whose role was set before kept the salted password itself: the
// password still opens the role, and from then on only the verifier is kept.
TEST(RoleProof, AnOlderStoredPasswordStillOpensAndIsReplacedByItsVerifier) {
    test::TestDatabase tdb(false);
    Connection& c = tdb.database().connection();
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray salted = roleproof::saltedPassword(QStringLiteral("Antiga#7"), salt, 20000);
    c.execute("UPDATE ZELTA.ZELTA_ROLE SET PASSWORD_SALT = :s, PASSWORD_HASH = :h, "
              "HASH_ITERATIONS = 20000 WHERE ROLE_NAME = 'ZELTA_USER'",
              {{"s", ParamType::String, QString::fromLatin1(salt.toHex())},
               {"h", ParamType::String, QString::fromLatin1(salted.toHex())}},
              false);
    auto session = login(tdb);
    EXPECT_EQ(failure([&] { enableRole(*session, "ZELTA_USER", "antiga#7"); }),
              "ORA-01979: missing or invalid password for role 'ZELTA_USER'");
    EXPECT_EQ(failure([&] { enableRole(*session, "ZELTA_USER", "Antiga#7"); }), "(no error)");
    const roleproof::Verifier v = roleproof::verifier(salted);
    EXPECT_EQ(
        tdb.scalar("SELECT PASSWORD_HASH FROM ZELTA.ZELTA_ROLE WHERE ROLE_NAME = 'ZELTA_USER'")
            .toString(),
        QString::fromLatin1((v.storedKey + v.serverKey).toHex()));
}
