#pragma once

namespace zelta::db {

// What Oracle says when a row or table another session holds is not released
// in time; both backends say the same when their wait runs out.
inline constexpr const char* kResourceBusy =
    "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";

// How long, in milliseconds, a statement waits for what another session holds
// before it gives up with kResourceBusy: the LOCK_TIMEOUT setting (seconds),
// 10 s when unset or not a number.
int lockWaitMilliseconds();

} // namespace zelta::db
