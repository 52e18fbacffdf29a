/*
 * Wraps the SQLite C API for the server. Statement owns one prepared statement and turns every
 * error into a ServerError, execute runs plain SQL, and Savepoint undoes a routine's writes unless
 * released. The argument helpers convert a function's sqlite3_value into a Value with Oracle's
 * rules, empty text as NULL and non-numeric text as ORA-01722, and setResult writes a Value back.
 * A busy lock met by step or execute is reported with kResourceBusy in front of SQLite's message.
 */
#include "Sqlite.h"

#include <cmath>
#include <cstdlib>

namespace zelta::server {

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The explicit length lets sql be a string_view that is not NUL-terminated.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        // The message is copied before finalize; stmt_ may be null after a failed prepare, which
        // finalize accepts.
        std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt_);
        throw ServerError(message);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// Binds by the Value's alternative and returns *this, so calls chain as bind(1, a).bind(2,
// b).run().
Statement& Statement::bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value))
        rc = sqlite3_bind_null(stmt_, index);
    else if (auto* i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (auto* d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt_, index, *d);
    else {
        const auto& s = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
        rc =
            sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw ServerError(sqlite3_errmsg(db_));
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, int size) {
    if (sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT) != SQLITE_OK)
        throw ServerError(sqlite3_errmsg(db_));
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = sqlite3_errmsg(db_);
    // A wait for another session's lock that ran out: Oracle's words for it.
    if ((rc & 0xff) == SQLITE_BUSY) message = std::string(kResourceBusy) + "\n" + message;
    // The statement is reset after an error so it can be stepped again.
    sqlite3_reset(stmt_);
    throw ServerError(message);
}

// Steps to the end and discards any rows, for statements run for their effect.
void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // Clearing the bindings makes every parameter that is not bound again NULL.
    sqlite3_clear_bindings(stmt_);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}
std::string Statement::text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    // NULL reads as an empty string; the byte count keeps embedded NUL characters.
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

Value Statement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_INTEGER:
        return integer(column);
    case SQLITE_FLOAT:
        return real(column);
    // TEXT and BLOB both come back as text.
    default:
        return text(column);
    }
}

void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // sqlite3_exec's own message is preferred; sqlite3_free accepts a null pointer.
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        if ((rc & 0xff) == SQLITE_BUSY) message = std::string(kResourceBusy) + "\n" + message;
        throw ServerError(message);
    }
}

Savepoint::Savepoint(sqlite3* db, const char* name) : db_(db), name_(name) {
    execute(db_, ("SAVEPOINT " + name_).c_str());
}

Savepoint::~Savepoint() {
    // After release the savepoint no longer exists; a failed RELEASE leaves open_ set, so the
    // writes are still undone here.
    if (!open_) return;
    // Undo this routine's writes only; the caller's transaction, if any, goes on.
    sqlite3_exec(db_, ("ROLLBACK TO " + name_).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db_, ("RELEASE " + name_).c_str(), nullptr, nullptr, nullptr);
}

void Savepoint::release() {
    execute(db_, ("RELEASE " + name_).c_str());
    open_ = false;
}

void takeWriteLock(sqlite3* db, const char* table) {
    // A write that changes nothing still begins a write transaction on the
    // table's schema, and the first access of a transaction waits for a busy
    // lock as long as the connection's busy timeout allows.
    execute(db, (std::string("DELETE FROM ") + table + " WHERE 0").c_str());
}

Value argument(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::monostate{};
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default: {
        const auto* p = sqlite3_value_text(v);
        std::string s = p ? std::string(reinterpret_cast<const char*>(p),
                                        static_cast<std::size_t>(sqlite3_value_bytes(v)))
                          : std::string();
        // Empty text becomes NULL, as Oracle treats ''.
        if (s.empty()) return std::monostate{};
        return s;
    }
    }
}

std::optional<std::string> textArgument(sqlite3_value* v) {
    Value a = argument(v);
    if (auto* s = std::get_if<std::string>(&a)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&a)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&a)) {
        // Whole numbers below 9e15 print without a fraction: 42.0 becomes "42", while 2.5 becomes
        // "2.500000".
        if (std::floor(*d) == *d && std::fabs(*d) < 9.0e15)
            return std::to_string(static_cast<std::int64_t>(*d));
        return std::to_string(*d);
    }
    return std::nullopt;
}

std::optional<double> numberArgument(sqlite3_value* v) {
    Value a = argument(v);
    if (auto* i = std::get_if<std::int64_t>(&a)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&a)) return *d;
    if (auto* s = std::get_if<std::string>(&a)) {
        const char* begin = s->c_str();
        char* end = nullptr;
        // strtod skips leading blanks, and trailing blanks and tabs are skipped below, so " 12 "
        // gives 12 while "12a" or "abc" raises ORA-01722.
        double d = std::strtod(begin, &end);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (end != begin && end && *end == '\0') return d;
        throw ServerError("ORA-01722: invalid number");
    }
    // NULL, including empty text, gives nullopt.
    return std::nullopt;
}

Value keyArgument(sqlite3_value* v) {
    // Integers stay exact int64 keys; reals and numeric text become doubles, and text that is not
    // a number throws.
    if (sqlite3_value_type(v) == SQLITE_INTEGER) return std::int64_t{sqlite3_value_int64(v)};
    if (const auto n = numberArgument(v)) return *n;
    return std::monostate{};
}

void setResult(sqlite3_context* ctx, const Value& value) {
    if (std::holds_alternative<std::monostate>(value))
        sqlite3_result_null(ctx);
    else if (auto* i = std::get_if<std::int64_t>(&value))
        sqlite3_result_int64(ctx, *i);
    else if (auto* d = std::get_if<double>(&value))
        sqlite3_result_double(ctx, *d);
    else {
        const auto& s = std::get<std::string>(value);
        // SQLite copies the text, as in bind.
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
}

} // namespace zelta::server
