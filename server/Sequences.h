// Sequences with Oracle's guarantees: a value is never handed out twice, not
// across connections nor processes, and not even when the caller's transaction
// rolls back; gaps are allowed. Values live in their own file, written through a
// private connection, a block of values per durable commit.
#pragma once

#include "Sqlite.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zelta::server {

class SequenceStore {
public:
    // The store of one sequence file, shared by every connection of the process
    // that uses it; an empty path gives a store that lives in memory only.
    static std::shared_ptr<SequenceStore> open(const std::string& path);

    ~SequenceStore();
    SequenceStore(const SequenceStore&) = delete;
    SequenceStore& operator=(const SequenceStore&) = delete;

    // Creates the sequence if it does not exist yet.
    void define(const std::string& name, std::int64_t start, int cache);
    // Makes sure no value below `value` is handed out from now on.
    void ensureAtLeast(const std::string& name, std::int64_t value);
    // The next value; the name in upper case. Throws ORA-02289 for an unknown sequence.
    std::int64_t next(const std::string& name);
    bool exists(const std::string& name);

    const std::string& path() const { return path_; }

private:
    explicit SequenceStore(std::string path);
    void rollbackQuietly();

    struct Block {
        std::int64_t next = 0;
        std::int64_t limit = 0; // first value not in the block
    };

    std::string path_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, Block> blocks_;
};

} // namespace zelta::server
