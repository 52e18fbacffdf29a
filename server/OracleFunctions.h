// Oracle's built-in functions and operators as the ERP's statements rely on
// them: the SQLite built-ins of the same name answer differently (ASCII-only
// case mapping, '' not NULL, integer division, no dates), so the server
// replaces or adds them on every connection.
#pragma once

#include <sqlite3ext.h>

namespace zelta::server {

// Registers the functions and the one-row table DUAL on this connection.
void registerOracleFunctions(sqlite3* db);

} // namespace zelta::server
