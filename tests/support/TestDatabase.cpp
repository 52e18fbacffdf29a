#include "tests/support/TestDatabase.h"

#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <sqlite3.h>
#include <stdexcept>

namespace zelta::test {

namespace {
// Tests find the embedded server next to the test binaries' libraries.
struct ServerPath {
    ServerPath() { qputenv("ZELTA_SERVER_EXTENSION", ZELTA_BIN_DIR "/libzelta_server.so"); }
};
const ServerPath serverPath;
} // namespace

TestDatabase::TestDatabase(bool seed) {
    if (!m_dir.isValid()) throw std::runtime_error("no temporary directory");
    db::createEmbeddedDatabase(m_dir.path(), seed);
    m_db = std::make_unique<db::Database>();
    m_db->setDatabaseName(QStringLiteral("Data_Base"));
    m_db->setParams(
        {QStringLiteral("SERVER NAME=") + m_dir.path(), QStringLiteral("USER NAME=TESTE")});
    m_db->open();
}

TestDatabase::~TestDatabase() = default;

void TestDatabase::exec(const QString& sql, const db::BoundValues& values) {
    m_db->execute(sql, values);
}

QVariant TestDatabase::scalar(const QString& sql, const db::BoundValues& values) {
    db::ResultSet rs = m_db->connection().execute(sql, values, true);
    if (rs.rowCount == 0 || rs.cells.empty()) return QVariant();
    return rs.cells.front();
}

bool TestDatabase::checkpointTruncates() const {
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
