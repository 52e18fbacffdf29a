#include "tests/support/TestDatabase.h"

#include "platform/db/Connection.h"
#include "platform/db/RoleProof.h"
#include "server/postgresql/PgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

namespace zelta::test {

namespace {
// Tests find the embedded server next to the test binaries' libraries.
struct ServerPath {
    ServerPath() { qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so"); }
};
const ServerPath serverPath;
} // namespace

bool usingPostgres() {
    return qEnvironmentVariable("ZELTA_TEST_BACKEND")
               .compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

namespace {

QString maintenance() {
    const QString conninfo = qEnvironmentVariable("ZELTA_TEST_PG");
    if (conninfo.isEmpty())
        throw std::runtime_error("ZELTA_TEST_BACKEND=postgresql needs ZELTA_TEST_PG (a "
                                 "connection string of the server's maintenance database)");
    return conninfo;
}

std::shared_ptr<db::Connection> connectTo(const QString& conninfo) {
    db::ConnectParams cp;
    cp.server = conninfo;
    cp.create = true; // plain session: no server objects needed
    return db::openPgConnection(cp);
}

// The templates every test database is cloned from, made once per server
// (the first test process that needs one makes it, the others wait).
QString pgTemplate(bool seed) {
    const QString name =
        seed ? QStringLiteral("zelta_test_seed") : QStringLiteral("zelta_test_empty");
    auto admin = connectTo(maintenance());
    db::runPgScript(*admin, "SELECT pg_advisory_lock(716001)");
    try {
        const db::ResultSet rs =
            admin->execute(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = :n"),
                           {{QStringLiteral("n"), db::ParamType::String, name}}, true);
        if (rs.cells.front().toLongLong() == 0) {
            // The tests' login: they make tables of their own in the server's
            // schemas, on a cluster that lives only for the test run.
            db::runPgScript(*admin,
                            "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE "
                            "rolname = 'teste') THEN CREATE ROLE teste LOGIN SUPERUSER; END IF; "
                            "END $$");
            const QString building = name + QStringLiteral("_new");
            db::runPgScript(*admin, ("DROP DATABASE IF EXISTS " + building).toUtf8());
            db::runPgScript(*admin, ("CREATE DATABASE " + building).toUtf8());
            {
                auto conn = connectTo(maintenance() + QStringLiteral(" dbname=") + building);
                conn->begin();
                for (const auto& script : server::pg::creationScripts())
                    db::runPgScript(*conn, script.sql);
                if (seed)
                    conn->execute(QStringLiteral("SELECT ZELTA.ZELTA_SEED_DEMO() FROM DUAL"), {},
                                  false);
                // The role password the module's own login uses in the tests.
                db::setRolePassword(
                    *conn, QStringLiteral("ZELTA_USER"),
                    qEnvironmentVariable("ZELTA_ROLE_PASSWORD", QStringLiteral("zelta")));
                conn->commit();
            }
            db::runPgScript(*admin, ("ALTER DATABASE " + building + " RENAME TO " + name).toUtf8());
        }
    } catch (...) {
        db::runPgScript(*admin, "SELECT pg_advisory_unlock(716001)");
        throw;
    }
    db::runPgScript(*admin, "SELECT pg_advisory_unlock(716001)");
    return name;
}

} // namespace

TestDatabase::TestDatabase(bool seed) {
    if (!m_dir.isValid()) throw std::runtime_error("no temporary directory");
    if (usingPostgres()) {
        static std::atomic<int> counter{0};
        const QString tpl = pgTemplate(seed);
        m_pgName = QStringLiteral("zelta_t%1_%2").arg(::getpid()).arg(++counter);
        auto admin = connectTo(maintenance());
        db::runPgScript(*admin, ("DROP DATABASE IF EXISTS " + m_pgName + " WITH (FORCE)").toUtf8());
        db::runPgScript(*admin, ("CREATE DATABASE " + m_pgName + " TEMPLATE " + tpl).toUtf8());
        m_server = maintenance() + QStringLiteral(" dbname=") + m_pgName;
    } else {
        db::createEmbeddedDatabase(m_dir.path(), seed);
        m_server = m_dir.path();
    }
    m_db = std::make_unique<db::Database>();
    m_db->setDatabaseName(QStringLiteral("Data_Base"));
    m_db->setParams({QStringLiteral("SERVER NAME=") + m_server, QStringLiteral("USER NAME=TESTE")});
    m_db->open();
}

TestDatabase::~TestDatabase() {
    m_db.reset();
    if (m_pgName.isEmpty()) return;
    try {
        auto admin = connectTo(maintenance());
        db::runPgScript(*admin, ("DROP DATABASE IF EXISTS " + m_pgName + " WITH (FORCE)").toUtf8());
    } catch (...) {
        // The server's own run ends with the whole cluster removed.
    }
}

void TestDatabase::exec(const QString& sql, const db::BoundValues& values) {
    m_db->execute(sql, values);
}

void TestDatabase::execFor(const QString& embeddedSql, const QByteArray& pgSql) {
    if (usingPostgres())
        db::runPgScript(m_db->connection(), pgSql);
    else
        exec(embeddedSql);
}

QVariant TestDatabase::scalar(const QString& sql, const db::BoundValues& values) {
    db::ResultSet rs = m_db->connection().execute(sql, values, true);
    if (rs.rowCount == 0 || rs.cells.empty()) return QVariant();
    return rs.cells.front();
}

bool TestDatabase::checkpointTruncates() const {
    if (usingPostgres()) {
        // On the server: no other session of this database is in the middle
        // of a statement or holds a transaction open.
        auto admin = connectTo(maintenance());
        const db::ResultSet rs = admin->execute(
            QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = :d AND "
                           "state <> 'idle' AND pid <> pg_backend_pid()"),
            {{QStringLiteral("d"), db::ParamType::String, m_pgName}}, true);
        return rs.cells.front().toLongLong() == 0;
    }
    sqlite3* raw = nullptr;
    const QByteArray path = QDir(m_dir.path()).filePath(QStringLiteral("zelta_ven.db")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        throw std::runtime_error("cannot open the schema file");
    }
    // No busy handler: a reader in the way answers at once.
    sqlite3_stmt* stmt = nullptr;
    bool done = false;
    if (sqlite3_prepare_v2(raw, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        done = sqlite3_column_int(stmt, 0) == 0; // the "busy" column
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return done;
}

} // namespace zelta::test
