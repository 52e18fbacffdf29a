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

    // The session "Default" of the program or module that asks. Inline on
    // purpose: the module is built with its inline functions hidden, so it has
    // a session of its own, with its own database names, as a plug-in with its
    // own copy of the engine's runtime would; the host keeps the one it shares
    // with this library.
    static Session& defaultSession() {
        static Session session(QStringLiteral("Default"));
        return session;
    }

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
