// Access to SQLite from inside the extension: every call goes through the
// routine table SQLite hands the extension when it is loaded.
#pragma once

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace zelta::server {

// A failure to hand back to the caller as the function's error text.
class ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What Oracle says when a lock another session holds was not released in
// time; the database layer says the same for the engine's own waits.
inline constexpr const char* kResourceBusy =
    "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// One prepared statement with bound parameters; never holds values in its text.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const Value& value);
    Statement& bindBlob(int index, const void* data, int size);
    // Steps once; true while a row is available.
    bool step();
    // Steps to the end (for statements that return nothing of interest).
    void run();
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    Value value(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs statement text that holds no values (schema, savepoints).
void execute(sqlite3* db, const char* sql);

// A savepoint that rolls back unless released; works inside and outside the
// caller's own transaction, so a routine's writes are all-or-nothing either way.
class Savepoint {
public:
    Savepoint(sqlite3* db, const char* name);
    ~Savepoint();
    void release();

private:
    sqlite3* db_;
    std::string name_;
    bool open_ = true;
};

// Waits for, and takes, the write lock of the schema of `table` within the
// current transaction or savepoint, before anything is read there.
void takeWriteLock(sqlite3* db, const char* table);

// Reads a function argument; Oracle does not tell '' from NULL, neither do we.
Value argument(sqlite3_value* v);
std::optional<std::string> textArgument(sqlite3_value* v);
std::optional<double> numberArgument(sqlite3_value* v);
// A number argument that names a row: a whole number stays a whole number
// (a double holds identifiers exactly only up to 2^53); null when absent.
Value keyArgument(sqlite3_value* v);

void setResult(sqlite3_context* ctx, const Value& value);

} // namespace zelta::server
