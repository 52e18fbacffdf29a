#include "tests/support/TestDatabase.h"

#include "platform/db/Connection.h"

#include <QCoreApplication>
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

} // namespace zelta::test
