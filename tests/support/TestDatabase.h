#pragma once

#include "platform/db/Database.h"

#include <QTemporaryDir>
#include <memory>

namespace zelta::test {

// A fresh embedded database in a temporary directory, with the demo data
// when asked, and a database component named "Data_Base" logged in on it.
class TestDatabase {
public:
    explicit TestDatabase(bool seed = true);
    ~TestDatabase();

    QString directory() const { return m_dir.path(); }
    db::Database& database() { return *m_db; }
    // Runs one statement on the connection of "Data_Base".
    void exec(const QString& sql, const db::BoundValues& values = {});
    QVariant scalar(const QString& sql, const db::BoundValues& values = {});
    // Whether a connection of its own can checkpoint the sales schema's file
    // and truncate its journal right now: it cannot while any connection
    // holds a read transaction open on it.
    bool checkpointTruncates() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_db;
};

} // namespace zelta::test
