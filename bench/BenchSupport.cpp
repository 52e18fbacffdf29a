/*
 * Sets up a database directory for the benchmarks, made once per process, and gives raw sqlite3
 * access to its files. benchDirectory builds the directory lazily through function-local statics.
 * sizedBenchTable adds a table of any size to that directory on first request. openRaw attaches
 * the ZELTA_VEN files to an in-memory connection.
 */
#include "BenchSupport.h"

#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "server/ServerObjects.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <set>
#include <stdexcept>

namespace zelta::bench {

const QString& benchDirectory() {
    // The temporary directory is a static, so it lives until the program exits. The path lambda
    // runs only on the first call.
    static QTemporaryDir dir;
    static const QString path = [] {
        // The environment variable is set before the embedded database is created.
        qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so");
        db::createEmbeddedDatabase(dir.path(), true);
        auto conn = db::openSqliteConnection({dir.path(), QStringLiteral("BENCH"), {}, false});
        conn->execute(QStringLiteral("CREATE TABLE ZELTA_VEN.BENCH_ROWS (ID NUMBER PRIMARY KEY, "
                                     "NOME VARCHAR2(60), QTD INTEGER, VALOR NUMBER, DATA DATE)"),
                      {}, false);
        // The recursive CTE counts i from 1 to 100000. MOD(i, 10) leaves NOME NULL for i = 10, 20
        // and so on. For i = 7 the row gets QTD 7 and VALOR 8.75.
        conn->execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO ZELTA_VEN.BENCH_ROWS SELECT i, CASE WHEN MOD(i, 10) <> 0 THEN "
                "'Cliente número ' || i END, MOD(i, 97), "
                "i * 1.25, '2026-01-01 10:00:00' FROM n"),
            {}, false);
        return dir.path();
    }();
    return path;
}

QString sizedBenchTable(int rows) {
    // Records which sizes this process has already created. insert().second is true only the first
    // time, so calling sizedBenchTable(1000) twice creates the table once and returns
    // "BENCH_ROWS_1000" both times.
    static std::set<int> made;
    const QString name = QStringLiteral("BENCH_ROWS_%1").arg(rows);
    if (made.insert(rows).second) {
        // Each creation opens its own connection, which is dropped when the block ends.
        auto conn =
            db::openSqliteConnection({benchDirectory(), QStringLiteral("BENCH"), {}, false});
        conn->execute(QStringLiteral("CREATE TABLE ZELTA_VEN.%1 (ID NUMBER PRIMARY KEY, "
                                     "NOME VARCHAR2(60), QTD INTEGER, VALOR NUMBER, DATA DATE)")
                          .arg(name),
                      {}, false);
        conn->execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO ZELTA_VEN.%2 SELECT i, CASE WHEN MOD(i, 10) <> 0 THEN "
                "'Cliente número ' || i END, MOD(i, 97), "
                "i * 1.25, '2026-01-01 10:00:00' FROM n")
                .arg(rows)
                .arg(name),
            {}, false);
    }
    return name;
}

// The main database is in memory. Each schema file for ZELTA_VEN is attached under its schema
// name, so "ZELTA_VEN.BENCH_ROWS" resolves. A failed open throws; the caller closes the returned
// handle.
sqlite3* openRaw(const QString& directory) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("open");
    for (const auto& f : server::kSchemaFiles) {
        if (std::strcmp(f.schema, "ZELTA_VEN") != 0) continue;
        const QByteArray attach =
            QStringLiteral("ATTACH DATABASE '%1/%2' AS %3")
                .arg(directory, QLatin1String(f.file), QLatin1String(f.schema))
                .toUtf8();
        sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
    }
    return db;
}

} // namespace zelta::bench
