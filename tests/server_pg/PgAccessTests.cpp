// Who reaches the module's objects on a shared PostgreSQL server, set up the
// way an ERP team sets it up: a database owned by an ordinary role that runs
// the creation scripts and sets the role's password, ERP logins that are
// members of the group role zelta_user, and a login that is not. What the
// server log keeps of the role's password, and the online-accounting
// demonstration on this server.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/RoleProof.h"
#include "server/postgresql/PgServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

// Failures name the texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace zelta;
using namespace zelta::db;

namespace {

bool onCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

QString failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

class PgAccess : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = qEnvironmentVariable("ZELTA_TEST_PG");
        if (base_.isEmpty()) {
            if (onCi()) FAIL() << "ZELTA_TEST_PG is not set: no PostgreSQL server to test on";
            GTEST_SKIP() << "ZELTA_TEST_PG is not set: the access rules are not tested";
        }
        static std::atomic<int> counter{0};
        const QString suffix = QStringLiteral("%1_%2").arg(getpid()).arg(++counter);
        database_ = QStringLiteral("zelta_acesso_") + suffix;
        owner_ = QStringLiteral("zelta_dono_") + suffix;
        member_ = QStringLiteral("zelta_membro_") + suffix;
        outsider_ = QStringLiteral("zelta_outro_") + suffix;
        password_ = QStringLiteral("Papel#%1-segredo").arg(suffix);
        auto a = admin();
        // What the database administrator does once for the cluster.
        runPgScript(*a, "DO $$ BEGIN CREATE ROLE zelta_user NOLOGIN; EXCEPTION WHEN "
                        "duplicate_object OR unique_violation THEN NULL; END $$");
        for (const QString& role : {owner_, member_, outsider_})
            runPgScript(*a, ("CREATE ROLE " + role + " LOGIN").toUtf8());
        runPgScript(*a, ("GRANT zelta_user TO " + member_).toUtf8());
        runPgScript(*a, ("CREATE DATABASE " + database_ + " OWNER " + owner_).toUtf8());
        created_ = true;
    }

    void TearDown() override {
        if (!created_) return;
        try {
            auto a = admin();
            runPgScript(*a, ("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)").toUtf8());
            for (const QString& role : {owner_, member_, outsider_})
                runPgScript(*a, ("DROP ROLE IF EXISTS " + role).toUtf8());
        } catch (...) {
        }
    }

    std::shared_ptr<Connection> admin() const {
        ConnectParams cp;
        cp.server = base_;
        cp.create = true;
        return openPgConnection(cp);
    }
    QString conninfo(const QString& user) const {
        return base_ + QStringLiteral(" dbname=") + database_ + QStringLiteral(" user=") + user;
    }
    // A session of a login; plain: not set up for the server objects (a
    // login that may not use them).
    std::shared_ptr<Connection> session(const QString& user, bool plain = false) const {
        ConnectParams cp;
        cp.server = conninfo(user);
        cp.create = plain;
        return openPgConnection(cp);
    }

    // The owner's setup, as the host's --init runs it: the scripts, the demo
    // data and the role's password, in one transaction.
    void install() {
        auto owner = session(owner_, true);
        owner->begin();
        for (const auto& script : server::pg::creationScripts())
            runPgScript(*owner, script.sql);
        owner->execute(QStringLiteral("SELECT ZELTA.ZELTA_SEED_DEMO() FROM DUAL"), {}, false);
        setRolePassword(*owner, QStringLiteral("ZELTA_USER"), password_);
        owner->commit();
    }

    // What the owner sees of the module's rows: changed by no one refused.
    QString fingerprint() {
        auto owner = session(owner_);
        const ResultSet rs = owner->execute(
            QStringLiteral("SELECT (SELECT COUNT(*) || '/' || SUM(LENGTH(DESCRICAO)) FROM "
                           "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC) || ';' || (SELECT COUNT(*) || '/' "
                           "|| SUM(LENGTH(FORMATO)) FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS) || ';' "
                           "|| (SELECT COUNT(*) FROM ZELTA_FIS.EMPRESA) FROM DUAL"),
            {}, true);
        return rs.cells.front().toString();
    }

    QString base_, database_, owner_, member_, outsider_, password_;
    bool created_ = false;
};

// The statements that reach the module's objects, reading and writing.
struct Reach {
    const char* name;
    const char* sql;
};
const Reach kReaches[] = {
    {"read layouts", "SELECT COUNT(*) FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"},
    {"read the catalogue's view", "SELECT COUNT(*) FROM ZELTA_VEN.V_EXP_EXPEDICAO_CAMPOS_DISP"},
    {"read companies", "SELECT COUNT(*) FROM ZELTA_FIS.EMPRESA"},
    {"add a layout", "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                     "DESCRICAO, FORMATO) VALUES (9901, 'Intruso', 'P')"},
    {"change fields", "UPDATE ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS SET FORMATO = 'X'"},
    {"delete fields", "DELETE FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS"},
    {"change companies", "UPDATE ZELTA_FIS.EMPRESA SET RAZAO_SOCIAL = 'X'"},
    {"copy a layout", "BEGIN ZELTA_VEN.PKG_LAYOUT_ARQUIVO_EXP_REC.COPIARLAYOUTARQUIVO(:o, "
                      "'Cópia', 'P'); END;"},
};

// Each statement on a session: the first line of each error, by statement.
// origin: a layout to copy.
QStringList outcomes(Connection& c, qlonglong origin) {
    QStringList out;
    const BoundValues values{{QStringLiteral("o"), ParamType::Integer, origin}};
    for (const Reach& r : kReaches) {
        const QString e = failure([&] { c.execute(QString::fromUtf8(r.sql), values, false); });
        out << QString::fromLatin1(r.name) + QStringLiteral(": ") +
                   e.section(QLatin1Char('\n'), 0, 0);
    }
    return out;
}

QStringList expected(const QString& error) {
    QStringList out;
    for (const Reach& r : kReaches)
        out << QString::fromLatin1(r.name) + QStringLiteral(": ") + error;
    return out;
}

TEST_F(PgAccess, OrdinaryLoginsReachNothingWithoutTheRoleEnabledByItsPassword) {
    install();
    const QString before = fingerprint();
    const qlonglong origin =
        session(owner_)
            ->execute(QStringLiteral("SELECT MIN(ID_LAYOUT_ARQUIVO_EXP_REC) FROM "
                                     "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
                      {}, true)
            .cells.front()
            .toLongLong();
    const QString refused = QStringLiteral("ORA-01031: insufficient privileges (role ZELTA_USER "
                                           "not enabled)");

    // A login that is not an ERP login: nothing of the module's schemas, not
    // even with the role's password.
    auto outsider = session(outsider_, true);
    for (const QString& line : outcomes(*outsider, origin))
        EXPECT_TRUE(line.contains(QLatin1String("permission denied for schema")))
            << line.toStdString();
    EXPECT_TRUE(failure([&] {
                    enableRole(*outsider, QStringLiteral("ZELTA_USER"), password_);
                }).contains(QLatin1String("permission denied for schema zelta")));
    EXPECT_TRUE(failure([&] { session(outsider_); }).contains(QLatin1String("permission denied")));

    // An ERP login without the role, after a wrong password, after enabling
    // PostgreSQL's own group role, after writing the enabled role where a
    // session could write it: every statement refused.
    const struct {
        const char* name;
        std::function<void(Connection&)> attempt;
    } members[] = {
        {"no role", [](Connection&) {}},
        {"wrong password",
         [&](Connection& c) {
             EXPECT_TRUE(failure([&] {
                             enableRole(c, QStringLiteral("ZELTA_USER"), "Papel#1");
                         }).startsWith(QLatin1String("ORA-01979")));
         }},
        {"SET ROLE zelta_user", [](Connection& c) { runPgScript(c, "SET ROLE zelta_user"); }},
        {"a table of its own",
         [&](Connection& c) {
             runPgScript(c, "SELECT set_config('zelta.enabled_role', 'ZELTA_USER', false);"
                            "CREATE TEMP TABLE zelta_role_session (kind text PRIMARY KEY, "
                            "role_name text, value text);"
                            "INSERT INTO pg_temp.zelta_role_session VALUES ('enabled', "
                            "'ZELTA_USER', NULL)");
             EXPECT_TRUE(failure([&] {
                             enableRole(c, QStringLiteral("ZELTA_USER"), password_);
                         }).startsWith(QLatin1String("ORA-01031")));
         }},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        auto member = session(member_);
        m.attempt(*member);
        EXPECT_EQ(outcomes(*member, origin), expected(refused));
    }
    EXPECT_EQ(fingerprint(), before);

    // The role's table and its password are the owner's.
    auto member = session(member_);
    EXPECT_TRUE(failure([&] {
                    runPgScript(*member, "SELECT * FROM zelta.zelta_role");
                }).contains(QLatin1String("permission denied for table zelta_role")));
    EXPECT_TRUE(failure([&] {
                    setRolePassword(*member, QStringLiteral("ZELTA_USER"), "minha");
                }).contains(QLatin1String("permission denied for function zelta_role_key")));

    // With the role enabled by its password: everything, and the record of
    // it is not the session's to change.
    enableRole(*member, QStringLiteral("zelta_user"), password_);
    member->begin();
    EXPECT_EQ(outcomes(*member, origin), expected(QStringLiteral("(no error)")));
    member->rollback();
    EXPECT_TRUE(failure([&] {
                    runPgScript(*member, "UPDATE pg_temp.zelta_role_session SET role_name = 'X'");
                }).contains(QLatin1String("permission denied for table zelta_role_session")));
    EXPECT_EQ(fingerprint(), before);
    // Running the scripts again keeps the password.
    install();
    auto again = session(member_);
    EXPECT_EQ(failure([&] { enableRole(*again, QStringLiteral("ZELTA_USER"), password_); }),
              "(no error)");
}

// Statement logging as a server under audit has it. Neither setting the
// role's password (the owner's --init) nor enabling it (an own login of the
// module, right and wrong) leaves in the log the password or any value from
// which a proof can be made, and no value the log holds opens the role.
TEST_F(PgAccess, TheRolePasswordNeverReachesTheServerLog) {
    const QString logDir = qEnvironmentVariable("ZELTA_TEST_PG_DIR");
    QFile log(logDir + QStringLiteral("/server.log"));
    if (logDir.isEmpty() || !log.exists()) {
        if (onCi()) FAIL() << "ZELTA_TEST_PG_DIR names no server log to read";
        GTEST_SKIP() << "the server's log is not at hand (ZELTA_TEST_PG_DIR)";
    }
    {
        auto a = admin();
        for (const char* setting : {"log_statement = 'all'", "log_min_duration_statement = 0",
                                    "log_parameter_max_length = -1"})
            runPgScript(*a, ("ALTER DATABASE " + database_ + " SET " + setting).toUtf8());
    }
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const qint64 start = log.size();

    install();
    // The module's own login: the statement its after-connect step runs.
    auto enable = [&](const QString& password) {
        Database module;
        module.setDatabaseName(QStringLiteral("Registro"));
        module.setParams({QStringLiteral("SERVER NAME=") + conninfo(member_)});
        module.afterConnect = [&](Database& d) {
            Query q;
            q.setDatabaseName(d.databaseName());
            q.sql().add(QStringLiteral("SET ROLE ZELTA_USER IDENTIFIED BY :senha"));
            q.paramByName(QStringLiteral("senha")).setAsString(password);
            q.execSQL();
        };
        return failure([&] { module.connection(); });
    };
    EXPECT_TRUE(enable(password_.toUpper()).startsWith(QLatin1String("ORA-01979")));
    EXPECT_EQ(enable(password_), "(no error)");

    log.seek(start);
    const QString text = QString::fromUtf8(log.readAll());
    ASSERT_TRUE(text.contains(QLatin1String("zelta_role_proof")))
        << "the exchange was not logged: the test proves nothing";

    // What the server keeps, and what the client derives from the password.
    auto owner = session(owner_);
    const ResultSet stored = owner->execute(
        QStringLiteral("SELECT PASSWORD_SALT, PASSWORD_HASH, HASH_ITERATIONS FROM ZELTA.ZELTA_ROLE "
                       "WHERE ROLE_NAME = 'ZELTA_USER'"),
        {}, true);
    const QByteArray salted = roleproof::saltedPassword(
        password_, QByteArray::fromHex(stored.cells[0].toString().toLatin1()),
        stored.cells[2].toInt());
    const roleproof::Verifier v = roleproof::verifier(salted);
    const QByteArray clientKey =
        QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    const struct {
        const char* name;
        QString value;
    } secrets[] = {
        {"the password", password_},
        {"the salted password", QString::fromLatin1(salted.toHex())},
        {"the client key", QString::fromLatin1(clientKey.toHex())},
        {"the stored key", QString::fromLatin1(v.storedKey.toHex())},
        {"the server key", QString::fromLatin1(v.serverKey.toHex())},
    };
    for (const auto& s : secrets)
        EXPECT_FALSE(text.contains(s.value, Qt::CaseInsensitive)) << s.name << " is in the log";

    // Every value of the log that could be a proof, replayed by an ERP login.
    static const QRegularExpression hex(QStringLiteral("[0-9a-fA-F]{64}"));
    QStringList logged;
    for (auto it = hex.globalMatch(text); it.hasNext();)
        logged << it.next().captured(0);
    logged.removeDuplicates();
    ASSERT_FALSE(logged.isEmpty());
    auto replayer = session(member_);
    for (const QString& value : logged) {
        for (bool challenge : {false, true}) {
            if (challenge)
                replayer->execute(QStringLiteral("SELECT ZELTA.ZELTA_ROLE_CHALLENGE('ZELTA_USER') "
                                                 "FROM DUAL"),
                                  {}, false);
            const ResultSet rs = replayer->execute(
                QStringLiteral("SELECT ZELTA.ZELTA_ROLE_PROOF('ZELTA_USER', :p) FROM DUAL"),
                {{QStringLiteral("p"), ParamType::String, value}}, true);
            EXPECT_TRUE(rs.cells.front().isNull()) << value.toStdString();
        }
    }
    const ResultSet rs =
        replayer->execute(QStringLiteral("SELECT ZELTA.ZELTA_ENABLED_ROLE() FROM DUAL"), {}, true);
    EXPECT_TRUE(rs.cells.front().isNull());
}

// The online-accounting demonstration on this server: what it collected
// outlives the rollback of the refused statement, inside a transaction of
// the module or outside any, and fires once.
TEST_F(PgAccess, TheOnlineAccountingDemonstrationCollectsPastTheRollback) {
    install();
    auto s = session(member_);
    enableRole(*s, QStringLiteral("ZELTA_USER"), password_);
    auto other = session(member_);
    enableRole(*other, QStringLiteral("ZELTA_USER"), password_);
    const QString before = fingerprint();
    const qlonglong id = s->execute(QStringLiteral("SELECT MIN(ID_LAYOUT_ARQUIVO_EXP_REC) FROM "
                                                   "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC"),
                                    {}, true)
                             .cells.front()
                             .toLongLong();
    const BoundValues byId{{QStringLiteral("id"), ParamType::Integer, id}};
    auto listed = [](Connection& c) {
        const ResultSet rs = c.execute(
            QStringLiteral("SELECT ESPECIE, DOCUMENTO FROM ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO "
                           "ORDER BY ESPECIE"),
            {}, true);
        QStringList out;
        for (int r = 0; r < rs.rowCount; ++r)
            out << rs.cells[2 * r].toString() + QLatin1Char(' ') + rs.cells[2 * r + 1].toString();
        return out;
    };
    const struct {
        const char* name;
        const char* sql;
        bool inTransaction;
        qlonglong document; // 0: the id bound
    } cases[] = {
        {"insert",
         "INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
         "DESCRICAO, FORMATO, ATIVO) VALUES (9901, 'Nova', 'P', 1)",
         true, 9901},
        {"update",
         "UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = 'Alterada' WHERE "
         "ID_LAYOUT_ARQUIVO_EXP_REC = :id",
         false, 0},
        {"delete",
         "BEGIN DELETE FROM ZELTA_VEN.LAYOUT_EXP_REC_CAMPOS WHERE "
         "ID_LAYOUT_ARQUIVO_EXP_REC = :id; DELETE FROM "
         "ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE ID_LAYOUT_ARQUIVO_EXP_REC = :id; END;",
         true, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        s->execute(QStringLiteral("SELECT ZELTA.ZELTA_SERVER_DEMO_CTB_ONLINE(1) FROM DUAL"), {},
                   false);
        // Another session is not armed: its save goes through.
        other->begin();
        EXPECT_EQ(failure([&] { other->execute(QString::fromUtf8(k.sql), byId, false); }),
                  "(no error)");
        other->rollback();
        if (k.inTransaction) s->begin();
        const QString error = failure([&] { s->execute(QString::fromUtf8(k.sql), byId, false); });
        if (k.inTransaction) s->rollback();
        const QString document = QString::number(k.document ? k.document : id);
        EXPECT_TRUE(error.startsWith(
            QStringLiteral(
                "ORA-20100: CTB_ONLINE: contabilização on-line recusada para o documento ") +
            document))
            << error.toStdString();
        EXPECT_EQ(fingerprint(), before);
        // What the module's error handler then runs.
        s->execute(
            QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;"
                           " END;"),
            {}, false);
        const QString lay = QStringLiteral("LAY-") + document;
        EXPECT_EQ(listed(*s), (QStringList{"CENTRO DE CUSTO " + lay, "LAYOUT EXP/REC " + lay,
                                           "PARTIDA DOBRADA " + lay}));
        EXPECT_EQ(listed(*other), QStringList());
        s->execute(QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
                                  " DELETE ZELTA_FIS.INCONSISTENCIA_CONTABILIZACAO; END;"),
                   {}, false);
        EXPECT_EQ(listed(*s), QStringList());
        // Once: the same change now goes through, and nothing is collected.
        s->begin();
        EXPECT_EQ(failure([&] { s->execute(QString::fromUtf8(k.sql), byId, false); }),
                  "(no error)");
        s->rollback();
        s->execute(
            QStringLiteral("BEGIN ZELTA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;"
                           " END;"),
            {}, false);
        EXPECT_EQ(listed(*s), QStringList());
    }
}

// The host's option on this server: the screen opens armed, where it used
// to stop on a function the server did not have.
TEST_F(PgAccess, TheHostsDemonstrationOptionRunsOnThisServer) {
    install();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZELTA_HOST_AUTOCLOSE_MS"), QStringLiteral("300"));
    env.insert(QStringLiteral("ZELTA_ROLE_PASSWORD"), password_);
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(ZELTA_BIN_DIR "/zelta-host"),
              {QStringLiteral("--database"), conninfo(member_), QStringLiteral("--modeless"),
               QStringLiteral("--demo-ctb-online")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("screen closed"))) << out.toStdString();
}

} // namespace
