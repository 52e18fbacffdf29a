// A server that goes away under a running session (restarted, or the
// session's process ended): the module's own login logs in again on the
// next action, once, never running again what was lost; a connection the
// host handed over is reported lost and left for the host to replace.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbHandle.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "tests/support/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <libpq-fe.h>

using namespace zelta;
using namespace zelta::db;

// Failures name the texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Ends a session's server process, as a restart does, and waits until it is gone.
void endSession(const test::TestDatabase& tdb, qlonglong pid) {
    auto other = openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
    other->execute("SELECT pg_terminate_backend(:p, 10000) FROM DUAL",
                   {{"p", ParamType::Integer, pid}}, false);
}

QVariant scalar(Database& d, const QString& sql) {
    Query q;
    q.setDatabaseName(d.databaseName());
    q.sql().add(sql);
    q.open();
    return q.fields(0).value();
}

QString failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The module's own login, with its after-connect step putting the session
// into a company of its own.
struct OwnLogin {
    explicit OwnLogin(const test::TestDatabase& tdb) {
        db.setDatabaseName(QStringLiteral("Proprio"));
        db.setParams(
            {QStringLiteral("SERVER NAME=") + tdb.directory(), QStringLiteral("USER NAME=TESTE")});
        db.afterConnect = [this](Database& d) {
            ++logins;
            d.execute(QStringLiteral("BEGIN ZELTA.PKG_ZELTA.SET_EMPRESA(7); END;"));
        };
    }
    qlonglong pid() { return scalar(db, "SELECT pg_backend_pid() FROM DUAL").toLongLong(); }
    Database db;
    int logins = 0;
};

} // namespace

TEST(PgReconnect, TheOwnLoginLogsInAgainOnTheNextActionWhateverTheActionWas) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(true);
    const struct {
        const char* name;
        std::function<void(Database&)> action;
    } actions[] = {
        {"a statement", [](Database& d) { d.execute("BEGIN ZELTA.SET_NLS_PARAMETERS; END;"); }},
        {"a query", [](Database& d) { scalar(d, "SELECT COUNT(*) FROM ZELTA_FIS.EMPRESA"); }},
        {"a transaction", [](Database& d) {
             d.startTransaction();
             d.rollback();
         }}};
    for (const auto& a : actions) {
        SCOPED_TRACE(a.name);
        OwnLogin own(tdb);
        const qlonglong first = own.pid();
        endSession(tdb, first);
        // The action that finds the server gone says so, in the words the
        // error form knows.
        EXPECT_TRUE(failure([&] { a.action(own.db); }).startsWith(kConnectionLost));
        // The next one runs on a new session, put back into the ERP's context.
        EXPECT_EQ(failure([&] { a.action(own.db); }), "(no error)");
        EXPECT_NE(own.pid(), first);
        EXPECT_EQ(own.logins, 2);
        EXPECT_EQ(scalar(own.db, "SELECT ZELTA.PKG_ZELTA.GET_EMPRESA FROM DUAL").toInt(), 7);
        EXPECT_TRUE(own.db.ownsConnection());
    }
}

TEST(PgReconnect, ATransactionOpenWhenTheServerWentIsReportedLostAndNeverReplayed) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(false);
    tdb.exec("CREATE TABLE ZELTA_VEN.T_PERDIDA (ID NUMBER PRIMARY KEY)");
    OwnLogin own(tdb);
    const qlonglong pid = own.pid();
    own.db.startTransaction();
    own.db.execute("INSERT INTO ZELTA_VEN.T_PERDIDA (ID) VALUES (1)");
    endSession(tdb, pid);
    const QString error =
        failure([&] { own.db.execute("INSERT INTO ZELTA_VEN.T_PERDIDA (ID) VALUES (2)"); });
    EXPECT_TRUE(error.startsWith(kConnectionLost)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("transação em andamento foi perdida")))
        << error.toStdString();
    EXPECT_FALSE(own.db.inTransaction());
    // The next action logs in again and finds nothing of the transaction.
    EXPECT_EQ(scalar(own.db, "SELECT COUNT(*) FROM ZELTA_VEN.T_PERDIDA").toInt(), 0);
    EXPECT_FALSE(own.db.inTransaction());
    own.db.execute("INSERT INTO ZELTA_VEN.T_PERDIDA (ID) VALUES (3)");
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_PERDIDA").toInt(), 1);
}

// Rows already read stay; rows still to be read report the loss rather
// than a list that silently ends short.
TEST(PgReconnect, RowsStillToBeReadReportTheLossInsteadOfEndingShort) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(false);
    tdb.execFor("", "CREATE TABLE zelta_ven.t_muitas AS SELECT g AS id FROM generate_series(1, "
                    "3000) g");
    OwnLogin own(tdb);
    Query whole, part;
    for (Query* q : {&whole, &part}) {
        q->setDatabaseName(own.db.databaseName());
        q->sql().add("SELECT ID FROM ZELTA_VEN.T_MUITAS ORDER BY ID");
    }
    const qlonglong pid = own.pid();
    whole.open();
    whole.fetchAll();
    part.open(); // the first rows only: any other statement would read the rest first
    ASSERT_FALSE(part.allRowsRead());
    endSession(tdb, pid);
    EXPECT_TRUE(failure([&] { part.fetchAll(); }).startsWith(kConnectionLost));
    EXPECT_TRUE(failure([&] { part.last(); }).startsWith(kConnectionLost));
    EXPECT_EQ(whole.recordCount(), 3000);
    whole.last();
    EXPECT_EQ(whole.fields(0).asInteger(), 3000);
}

TEST(PgReconnect, TheHostsConnectionIsReportedLostAndLeftForTheHost) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(false);
    PGconn* host = PQconnectdb(tdb.directory().toUtf8().constData());
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    {
        DbHandle handle{&Session::defaultSession(), adoptPgConnection(host)};
        Database module;
        module.setDatabaseName(QStringLiteral("Modulo"));
        int logins = 0;
        module.afterConnect = [&](Database&) { ++logins; };
        module.setParams({QStringLiteral("SERVER NAME=") + tdb.directory()});
        module.adopt(&handle);
        endSession(tdb, PQbackendPID(host));
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_TRUE(failure([&] {
                            scalar(module, "SELECT COUNT(*) FROM ZELTA_FIS.EMPRESA");
                        }).startsWith(kConnectionLost))
                << attempt;
        EXPECT_EQ(logins, 0);
        EXPECT_EQ(&module.connection(), handle.connection.get());
        module.close();
    }
    EXPECT_EQ(PQstatus(host), CONNECTION_BAD);
    PQfinish(host);
}
