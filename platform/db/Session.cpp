/*
 * Keeps the session's list of database components. Only Database, as a friend, can call add and
 * remove. Lookups ignore letter case and return the first match, so a later database with the same
 * name is never found.
 */
#include "platform/db/Session.h"

#include "platform/core/Exception.h"
#include "platform/db/Database.h"

#include <algorithm>

namespace zelta::db {

Session::Session(QString name) : m_name(std::move(name)) {}

Session::~Session() = default;

Database* Session::findDatabase(const QString& databaseName) const {
    for (Database* db : m_databases)
        if (db->databaseName().compare(databaseName, Qt::CaseInsensitive) == 0) return db;
    return nullptr;
}

Database& Session::database(const QString& databaseName) const {
    Database* db = findDatabase(databaseName);
    if (!db)
        throw DatabaseError(QStringLiteral("Banco de dados desconhecido: %1").arg(databaseName));
    return *db;
}

void Session::add(Database* db) {
    m_databases.push_back(db);
}

void Session::remove(Database* db) {
    // Erase-remove drops every entry equal to db, so a pointer added twice goes in one call; a
    // pointer that is not held leaves the list unchanged.
    m_databases.erase(std::remove(m_databases.begin(), m_databases.end(), db), m_databases.end());
}

} // namespace zelta::db
