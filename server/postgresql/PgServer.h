// The creation scripts of the server objects on PostgreSQL (schemas, tables,
// view, sequences, role, packages, session context, demo seed). Each script is
// idempotent: running all of them again on an existing database changes
// nothing and fails nothing.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace zelta::server::pg {

struct Script {
    QString name;   // file name, e.g. "00_schemas.sql"
    QByteArray sql; // UTF-8, for the simple-query protocol
};

// Every script, in name order: the order they must run in.
std::vector<Script> creationScripts();

} // namespace zelta::server::pg
