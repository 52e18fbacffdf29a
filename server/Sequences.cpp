/*
 * Hands out sequence values from a separate SQLite file. open shares one SequenceStore per path
 * through a process-wide registry of weak pointers. next serves values from an in-memory block per
 * sequence and reserves a new block by advancing NEXT_VALUE in a committed transaction. Every
 * method locks the store's mutex, so connections of one process share the blocks, while other
 * processes are kept apart by the file's write lock.
 */
#include "Sequences.h"

namespace zelta::server {

namespace {

std::mutex registryMutex;
std::map<std::string, std::weak_ptr<SequenceStore>>& registry() {
    // A function-local static, so the map exists before the first open; it is guarded by
    // registryMutex.
    static std::map<std::string, std::weak_ptr<SequenceStore>> stores;
    return stores;
}

[[noreturn]] void unknownSequence() {
    throw ServerError("ORA-02289: sequence does not exist");
}

} // namespace

std::shared_ptr<SequenceStore> SequenceStore::open(const std::string& path) {
    std::lock_guard lock(registryMutex);
    auto& slot = registry()[path];
    // A store that is still alive is shared; an expired or new slot gets a fresh one.
    if (auto store = slot.lock()) return store;
    std::shared_ptr<SequenceStore> store(new SequenceStore(path));
    slot = store;
    return store;
}

SequenceStore::SequenceStore(std::string path) : path_(std::move(path)) {
    // An empty path gives a private in-memory database, whose values last only as long as the
    // store.
    const std::string file = path_.empty() ? std::string(":memory:") : path_;
    int rc = sqlite3_open_v2(file.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // sqlite3_open_v2 may return a handle even on failure, and that handle must still be
        // closed.
        sqlite3_close(db_);
        throw ServerError("cannot open sequence file " + path_ + ": " + message);
    }
    // Other processes refill their blocks from the same file; wait for them
    // rather than fail.
    sqlite3_busy_timeout(db_, 30000);
    try {
        // A handed-out value must survive a crash, or it could be handed out again.
        execute(db_, "PRAGMA journal_mode=WAL");
        execute(db_, "PRAGMA synchronous=FULL");
        execute(db_, "CREATE TABLE IF NOT EXISTS SEQUENCES ("
                     " NAME TEXT PRIMARY KEY,"
                     " NEXT_VALUE INTEGER NOT NULL,"
                     " CACHE_SIZE INTEGER NOT NULL DEFAULT 20 CHECK (CACHE_SIZE >= 1))");
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

SequenceStore::~SequenceStore() {
    {
        std::lock_guard lock(registryMutex);
        auto it = registry().find(path_);
        // The entry is erased only when expired: an open that ran after the last owner let go may
        // already have put a new store in this slot.
        if (it != registry().end() && it->second.expired()) registry().erase(it);
    }
    sqlite3_close(db_);
}

void SequenceStore::rollbackQuietly() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SequenceStore::define(const std::string& name, std::int64_t start, int cache) {
    std::lock_guard lock(mutex_);
    Statement insert(db_, "INSERT OR IGNORE INTO SEQUENCES (NAME, NEXT_VALUE, CACHE_SIZE) "
                          "VALUES (?1, ?2, ?3)");
    // An existing sequence keeps its next value and cache size; a cache below 1 fails the table's
    // CHECK.
    insert.bind(1, name).bind(2, start).bind(3, static_cast<std::int64_t>(cache)).run();
}

void SequenceStore::ensureAtLeast(const std::string& name, std::int64_t value) {
    std::lock_guard lock(mutex_);
    Statement raise(db_,
                    "UPDATE SEQUENCES SET NEXT_VALUE = ?1 WHERE NAME = ?2 AND NEXT_VALUE < ?1");
    raise.bind(1, value).bind(2, name).run();
    auto it = blocks_.find(name);
    // A block whose next value is below the new minimum is dropped whole, because the file's
    // NEXT_VALUE is already at or past `value`. For example, with block 105..119,
    // ensureAtLeast(110) makes the next call return 120.
    if (it != blocks_.end() && it->second.next < value) blocks_.erase(it);
}

bool SequenceStore::exists(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A cached block answers even when it is used up.
    if (blocks_.count(name)) return true;
    Statement find(db_, "SELECT 1 FROM SEQUENCES WHERE NAME = ?1");
    find.bind(1, name);
    return find.step();
}

std::int64_t SequenceStore::next(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto cached = blocks_.find(name);
    if (cached != blocks_.end() && cached->second.next < cached->second.limit)
        return cached->second.next++;

    // Reserve a new block: the file's NEXT_VALUE moves past it in one durable
    // commit, so no other connection or process can be given these values, and
    // whatever the caller's transaction does later cannot take them back.
    try {
        // IMMEDIATE takes the file's write lock before the read, so two processes cannot read the
        // same NEXT_VALUE.
        execute(db_, "BEGIN IMMEDIATE");
        Statement read(db_, "SELECT NEXT_VALUE, CACHE_SIZE FROM SEQUENCES WHERE NAME = ?1");
        read.bind(1, name);
        if (!read.step()) {
            rollbackQuietly();
            unknownSequence();
        }
        const std::int64_t first = read.integer(0);
        const std::int64_t size = std::max<std::int64_t>(1, read.integer(1));
        // The read is finished before the update and the commit.
        read.reset();
        Statement write(db_, "UPDATE SEQUENCES SET NEXT_VALUE = ?1 WHERE NAME = ?2");
        write.bind(1, first + size).bind(2, name).run();
        execute(db_, "COMMIT");
        // With NEXT_VALUE 100 and cache 20, 100 is returned, the file holds 120, and the block
        // serves 101 through 119.
        blocks_[name] = Block{first + 1, first + size};
        return first;
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

} // namespace zelta::server
