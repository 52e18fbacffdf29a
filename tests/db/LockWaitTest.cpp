// A row another session holds is waited for only as long as the setting
// says; the wait ends with Oracle's "resource busy", stores nothing, and the
// bound is the module's transaction's own.
#include "platform/db/LockWait.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/DbHandle.h"
#include "platform/db/Session.h"
#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <thread>

using namespace zelta;
using namespace zelta::db;

namespace {

constexpr int kBoundMs = 500;
// Long enough that a wait without the bound is plain to see, short enough
// that such a test still ends.
constexpr int kHeldMs = 6000;

class LockWait : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ZELTA_LOCK_TIMEOUT", "0.5");
        tdb = std::make_unique<test::TestDatabase>(false);
        tdb->exec("INSERT INTO ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC (ID_LAYOUT_ARQUIVO_EXP_REC, "
                  "DESCRICAO, EXPEDICAO, RECEPCAO, FORMATO, ATIVO, USO_INTERNO) VALUES "
                  "(1, 'Antes', 1, 0, 'P', 1, 0)");
    }
    void TearDown() override {
        if (holder.joinable()) holder.join();
        tdb.reset();
        qunsetenv("ZELTA_LOCK_TIMEOUT");
    }
    // Another session changes the layout's row and keeps its transaction
    // open until told to end it, or for kHeldMs at most.
    void holdTheRow() {
        std::promise<void> holding;
        std::future<void> held = holding.get_future();
        holder = std::thread([this, &holding] {
            bool told = false;
            try {
                auto c = openConnection({tdb->directory(), QStringLiteral("TESTE"), {}, false});
                c->begin();
                c->execute("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET ATIVO = 0 WHERE "
                           "ID_LAYOUT_ARQUIVO_EXP_REC = 1",
                           {}, false);
                told = true;
                holding.set_value();
                released.wait_for(std::chrono::milliseconds(kHeldMs));
                c->commit();
            } catch (...) {
                if (!told) holding.set_exception(std::current_exception());
            }
        });
        held.get();
    }

    std::unique_ptr<test::TestDatabase> tdb;
    std::thread holder;
    std::promise<void> release;
    std::future<void> released = release.get_future();
};

TEST_F(LockWait, AWaitForAnotherSessionsRowEndsWithResourceBusyWithinTheBound) {
    struct Case {
        const char* what;
        const char* sql;
    } cases[] = {
        {"lock", "SELECT ID_LAYOUT_ARQUIVO_EXP_REC FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC WHERE "
                 "ID_LAYOUT_ARQUIVO_EXP_REC = 1 FOR UPDATE"},
        {"update", "UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = 'Depois' WHERE "
                   "ID_LAYOUT_ARQUIVO_EXP_REC = 1"},
    };
    holdTheRow();
    Database& db = tdb->database();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        QString error;
        try {
            db.startTransaction();
            db.execute(c.sql);
            db.commit();
        } catch (const DatabaseError& e) {
            error = e.message();
        }
        const qint64 waited = clock.elapsed();
        if (db.inTransaction()) db.rollback();
        EXPECT_TRUE(error.startsWith("ORA-00054: resource busy")) << error.toStdString();
        EXPECT_GE(waited, kBoundMs - 50);
        EXPECT_LT(waited, kHeldMs - 1000) << "the wait was not bounded";
    }
    release.set_value();
    holder.join();
    // Once the other session is done, the same change goes through.
    db.startTransaction();
    db.execute("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = 'Depois' WHERE "
               "ID_LAYOUT_ARQUIVO_EXP_REC = 1");
    db.commit();
    EXPECT_EQ(
        tdb->scalar("SELECT DESCRICAO || ATIVO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC").toString(),
        "Depois0");
}

TEST_F(LockWait, TheWaitReachesTheUserInTheServersWords) {
    holdTheRow();
    Database& db = tdb->database();
    QString error;
    try {
        db.startTransaction();
        db.execute("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = 'x'");
    } catch (const DatabaseError& e) {
        error = e.message();
    }
    if (db.inTransaction()) db.rollback();
    release.set_value();
    EXPECT_EQ(tdb->scalar("SELECT zelta.pkg_erro.mensagem_erro(:m) MENSAGEM FROM DUAL",
                          {{"m", ParamType::String, error}})
                  .toString(),
              "Registro em uso por outro usuário: outra sessão o está alterando e não o liberou "
              "a tempo. Aguarde e tente novamente.");
}

// While the wait lasts the waiting thread is told again and again (a screen
// paints meanwhile); a statement asked for from there is refused rather than
// run on a connection that is busy, and giving up ends the wait at once with
// Oracle's "user requested cancel", storing nothing.
TEST_F(LockWait, AWatcherIsToldOfTheWaitAndCanGiveItUp) {
    struct Watcher : LockWaitWatcher {
        Database* db = nullptr;
        int giveUpAfterMs = 0;
        int calls = 0;
        int ends = 0;
        QString refused;
        bool waiting(int waitedMs, int) override {
            if (++calls == 1) {
                try {
                    db->execute("SELECT 1 FROM DUAL");
                } catch (const DatabaseError& e) {
                    refused = e.message();
                }
            }
            return waitedMs < giveUpAfterMs;
        }
        void ended() override { ++ends; }
    };
    holdTheRow();
    Watcher w;
    w.db = &tdb->database();
    // Well before the bound, so only giving up can end the wait in time.
    w.giveUpAfterMs = 100;
    LockWaitWatcher* before = setLockWaitWatcher(&w);
    QElapsedTimer clock;
    clock.start();
    QString error;
    Database& db = tdb->database();
    try {
        db.startTransaction();
        db.execute("UPDATE ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC SET DESCRICAO = 'Depois'");
        db.commit();
    } catch (const DatabaseError& e) {
        error = e.message();
    }
    const qint64 waited = clock.elapsed();
    if (db.inTransaction()) db.rollback();
    setLockWaitWatcher(before);
    EXPECT_TRUE(error.startsWith("ORA-01013: user requested cancel")) << error.toStdString();
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, kBoundMs + 1000);
    EXPECT_GT(w.calls, 1);
    EXPECT_EQ(w.ends, 1);
    EXPECT_TRUE(w.refused.startsWith("ORA-00054")) << w.refused.toStdString();
    release.set_value();
    holder.join();
    EXPECT_EQ(tdb->scalar("SELECT DESCRICAO FROM ZELTA_VEN.LAYOUT_ARQUIVO_EXP_REC").toString(),
              "Antes");
}

// On the host's own connection the bound holds for the module's transaction
// only: the host's session keeps the setting it had, in and after it.
TEST(LockWaitOnTheHostsConnection, TheBoundIsTheModulesTransactionsOwn) {
    if (!test::usingPostgres()) GTEST_SKIP() << "about a server's session settings";
    qputenv("ZELTA_LOCK_TIMEOUT", "0.5");
    test::TestDatabase tdb(false);
    PGconn* host = PQconnectdb(tdb.directory().toUtf8().constData());
    ASSERT_EQ(PQstatus(host), CONNECTION_OK);
    PQclear(PQexec(host, "SET lock_timeout = '7s'"));
    auto setting = [&] {
        PGresult* r = PQexec(host, "SELECT current_setting('lock_timeout')");
        const QString v = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        return v;
    };
    {
        DbHandle handle{&Session::defaultSession(), adoptPgConnection(host)};
        Database module;
        module.setDatabaseName(QStringLiteral("Modulo"));
        module.adopt(&handle);
        module.startTransaction();
        EXPECT_EQ(setting(), "500ms");
        module.commit();
        EXPECT_EQ(setting(), "7s");
        module.startTransaction();
        module.rollback();
        EXPECT_EQ(setting(), "7s");
        // Inside the host's own transaction the module's work nests, and
        // the host's value is back once it is done, committed or not.
        PQclear(PQexec(host, "BEGIN"));
        module.startTransaction();
        EXPECT_EQ(setting(), "500ms");
        module.commit();
        EXPECT_EQ(setting(), "7s");
        module.startTransaction();
        module.rollback();
        EXPECT_EQ(setting(), "7s");
        PQclear(PQexec(host, "COMMIT"));
        EXPECT_EQ(setting(), "7s");
        module.close();
    }
    PQfinish(host);
    qunsetenv("ZELTA_LOCK_TIMEOUT");
}

} // namespace
