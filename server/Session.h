// The session context of one connection: what Oracle keeps per session for
// the ERP's packages. Each connection that loads the server gets its own.
#pragma once

#include "Sequences.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelta::server {

// One posting the online accounting refused, as the accounting package keeps
// it in the session until it is stored or reset.
struct Inconsistency {
    std::optional<double> company;
    std::string date; // YYYY-MM-DD HH:MM:SS
    std::string key, kind, document, description;
};

struct Session {
    // Every registered function holds a reference; the last one SQLite drops
    // (when the connection closes) frees the session.
    std::atomic<int> references{0};

    std::shared_ptr<SequenceStore> sequences;
    std::optional<double> company;
    std::optional<std::int64_t> noInsert, noUpdate, noDelete;
    std::string enabledRole;
    // The nonce handed out for the next proof of a role's password, and the
    // one-time key for the next change of one: each serves once.
    std::string roleNonce, roleNonceFor;
    std::string roleKey, roleKeyFor;
    std::string user = "ZELTA";
    std::map<std::string, std::int64_t> lastValues; // CURRVAL per sequence
    // Collected by the online accounting. Session memory, like the package
    // state on the ERP's server: it outlives the statement the accounting
    // error rolled back, so the error path can still store it.
    std::vector<Inconsistency> inconsistencies;
    // The demonstration of an accounting error is armed for the next layout
    // saved on this connection.
    bool onlineAccountingDemo = false;

    std::int64_t nextValue(const std::string& sequence) {
        const std::int64_t value = sequences->next(sequence);
        lastValues[sequence] = value;
        return value;
    }
};

// Sequence and role names as Oracle resolves unquoted names: upper case,
// surrounding blanks and quotes ignored.
std::string objectName(std::string name);

// Creates every missing object of the server on this connection.
void createSchema(sqlite3* db);
// Creates this connection's own session tables (rows no other connection sees).
void createSessionTables(sqlite3* db);

// Writes the demo catalogue, companies and layouts when there are no layouts
// yet. Returns the number of layouts written.
int seedDemo(sqlite3* db, Session& session);

} // namespace zelta::server
