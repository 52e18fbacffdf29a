#pragma once

#include <memory>

namespace zelta::db {

class Connection;
class Session;

// An open connection as handed from one component to another (the host gives
// its own to the module). Whoever opened it owns it; adopting it never closes it.
struct DbHandle {
    Session* session = nullptr;
    std::shared_ptr<Connection> connection;
};

} // namespace zelta::db
