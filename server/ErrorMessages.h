// The user's text for a database error: the engine's and the server's
// messages (SQLite, Oracle-style ORA-nnnnn, PostgreSQL) in short Portuguese.
#pragma once

#include <string>
#include <string_view>

namespace zelta::server {

std::string userMessage(std::string_view technical);

} // namespace zelta::server
