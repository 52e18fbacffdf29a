#pragma once

#include "platform/db/Database.h"

#include <QTemporaryDir>
#include <memory>

namespace zelta::test {

// Whether the tests run on PostgreSQL (ZELTA_TEST_BACKEND=postgresql, with
// ZELTA_TEST_PG the connection string of the server's maintenance database)
// rather than on the embedded server.
bool usingPostgres();

// Skips a test that is about the embedded server's files.
#define ZELTA_EMBEDDED_ONLY()                                                                      \
    if (::zelta::test::usingPostgres()) GTEST_SKIP() << "about the embedded server's files"

// A fresh database with the demo data when asked, and a database component
// named "Data_Base" logged in on it: embedded, in a temporary directory; or
// on PostgreSQL, a new database cloned from a template with the server
// objects, dropped afterwards.
class TestDatabase {
public:
    explicit TestDatabase(bool seed = true);
    ~TestDatabase();

    // The SERVER NAME a login uses: the embedded database's directory, or the
    // PostgreSQL connection string of this test's database.
    QString directory() const { return m_server; }
    // The PostgreSQL database's name (empty on the embedded server).
    QString pgDatabase() const { return m_pgName; }
    db::Database& database() { return *m_db; }
    // Runs one statement on the connection of "Data_Base".
    void exec(const QString& sql, const db::BoundValues& values = {});
    // Runs the backend's own SQL as it stands (a fixture that only one of the
    // servers understands): on PostgreSQL pgSql, else the statement given to
    // exec.
    void execFor(const QString& embeddedSql, const QByteArray& pgSql);
    QVariant scalar(const QString& sql, const db::BoundValues& values = {});
    // Whether a connection of its own can checkpoint the sales schema's file
    // and truncate its journal right now: it cannot while any connection
    // holds a read transaction open on it.
    bool checkpointTruncates() const;

private:
    QTemporaryDir m_dir;
    QString m_server;
    QString m_pgName;
    std::unique_ptr<db::Database> m_db;
};

} // namespace zelta::test
