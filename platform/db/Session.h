#pragma once

#include <QString>
#include <vector>

namespace zelta::db {

class Database;

// The database engine session: keeps the database components by name and
// resolves a dataset's database name, without regard to letter case.
class Session {
public:
    explicit Session(QString name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& defaultSession(); // "Default"

    const QString& name() const { return m_name; }
    Database* findDatabase(const QString& databaseName) const;
    // Throws when no database has that name.
    Database& database(const QString& databaseName) const;

private:
    friend class Database;
    void add(Database* db);
    void remove(Database* db);

    QString m_name;
    std::vector<Database*> m_databases;
};

} // namespace zelta::db
