// What only a server with sessions of their own shows: a session whose
// server process ends in the middle of a save, and sequences shared by two
// sessions at once.
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbHandle.h"
#include "platform/db/Session.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <set>

using namespace zelta;
using namespace zelta::db;

namespace {

TEST(PgSession, ALostConnectionInTheMiddleOfASaveUndoesItAndSaysSo) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(false);
    tdb.exec("CREATE TABLE ZELTA_VEN.T_GRAVA (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40))");
    Database& db = tdb.database();
    const qlonglong pid = tdb.scalar("SELECT pg_backend_pid() FROM DUAL").toLongLong();
    db.startTransaction();
    tdb.exec("INSERT INTO ZELTA_VEN.T_GRAVA (ID, NOME) VALUES (1, 'um')");
    // Another session ends this one's server process, and waits until it is gone.
    auto other = openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
    other->execute("SELECT pg_terminate_backend(:p, 10000) FROM DUAL",
                   {{"p", ParamType::Integer, pid}}, false);
    try {
        tdb.exec("INSERT INTO ZELTA_VEN.T_GRAVA (ID, NOME) VALUES (2, 'dois')");
        ADD_FAILURE() << "a statement on a lost connection succeeded";
    } catch (const DatabaseError& e) {
        // The Oracle error the module's handler turns into its message.
        EXPECT_NE(e.message().indexOf(QLatin1String("ORA-03113")), -1) << e.message().toStdString();
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_THROW(db.commit(), DatabaseError); // nothing is taken for committed
    // Logging in again: nothing of the save is there, and the session works.
    db.close();
    db.open();
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_GRAVA").toInt(), 0);
    tdb.exec("INSERT INTO ZELTA_VEN.T_GRAVA (ID, NOME) VALUES (1, 'um')");
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_GRAVA").toInt(), 1);
}

TEST(PgSession, AFailedStatementInATransactionUndoesOnlyItself) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(false);
    tdb.exec("CREATE TABLE ZELTA_VEN.T_UNICO (ID NUMBER PRIMARY KEY)");
    Database& db = tdb.database();
    db.startTransaction();
    tdb.exec("INSERT INTO ZELTA_VEN.T_UNICO (ID) VALUES (1)");
    try {
        tdb.exec("INSERT INTO ZELTA_VEN.T_UNICO (ID) VALUES (1)");
        ADD_FAILURE() << "a duplicate key was stored";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("ORA-00001")))
            << e.message().toStdString();
    }
    // As on Oracle, the transaction goes on with the statements before.
    tdb.exec("INSERT INTO ZELTA_VEN.T_UNICO (ID) VALUES (2)");
    db.commit();
    EXPECT_EQ(tdb.scalar("SELECT COUNT(*) FROM ZELTA_VEN.T_UNICO").toInt(), 2);
}

TEST(PgSession, SequencesNeverHandOutAValueTwiceAcrossSessions) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(false);
    auto a = openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
    auto b = openConnection({tdb.directory(), QStringLiteral("TESTE"), {}, false});
    std::set<qlonglong> seen;
    const QString next =
        QStringLiteral("SELECT ZELTA_VEN.SQ_LAYOUT_EXP_REC_CAMPOS.NEXTVAL SEQUENCIAL FROM DUAL");
    a->begin();
    for (int i = 0; i < 50; ++i) {
        for (auto* c : {a.get(), b.get()}) {
            const ResultSet rs = c->execute(next, {}, true);
            ASSERT_EQ(rs.columns.at(0).name, QStringLiteral("SEQUENCIAL"));
            EXPECT_TRUE(seen.insert(rs.cells.at(0).toLongLong()).second);
        }
    }
    a->rollback(); // a rolled-back transaction gives nothing back
    EXPECT_TRUE(seen.insert(a->execute(next, {}, true).cells.at(0).toLongLong()).second);
}

// A host's own libpq connection handed over as a handle: statements run on
// it, and letting go of it leaves it open for its owner.
TEST(PgSession, AnAdoptedHostConnectionIsUsedAndNeverClosed) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's sessions";
    test::TestDatabase tdb(false);
    PGconn* host = PQconnectdb(tdb.directory().toUtf8().constData());
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    {
        DbHandle handle{&Session::defaultSession(), adoptPgConnection(host)};
        Database module;
        module.setDatabaseName(QStringLiteral("Modulo"));
        module.adopt(&handle);
        const ResultSet rs = module.connection().execute(
            "SELECT ZELTA.PKG_ZELTA.GET_EMPRESA EMPRESA FROM DUAL", {}, true);
        EXPECT_EQ(rs.rowCount, 1);
        module.close();
    }
    EXPECT_EQ(PQstatus(host), CONNECTION_OK);
    PGresult* res = PQexec(host, "SELECT 1");
    EXPECT_EQ(PQresultStatus(res), PGRES_TUPLES_OK);
    PQclear(res);
    PQfinish(host);
}

} // namespace
