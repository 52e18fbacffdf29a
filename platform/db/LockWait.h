#pragma once

namespace zelta::db {

// What Oracle says when a row or table another session holds is not released
// in time; both backends say the same when their wait runs out.
inline constexpr const char* kResourceBusy =
    "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";
// What Oracle says when the user stops a statement that is still running
// (here: a wait for another session the user gave up).
inline constexpr const char* kUserCancelled =
    "ORA-01013: user requested cancel of current operation";

// How long, in milliseconds, a statement waits for what another session holds
// before it gives up with kResourceBusy: the LOCK_TIMEOUT setting (seconds),
// 10 s when unset or not a number.
int lockWaitMilliseconds();

// Told, on the waiting thread, while a statement waits for the server (on
// the embedded server: for another session's lock), so that a screen can
// go on painting and let its user give up.
class LockWaitWatcher {
public:
    virtual ~LockWaitWatcher() = default;
    // Called again and again while the wait lasts; false gives up, and the
    // statement ends in kUserCancelled. boundMs is 0 when the server bounds
    // the wait on its own side.
    virtual bool waiting(int waitedMs, int boundMs) = 0;
    // The wait is over, however it ended.
    virtual void ended() = 0;
};

// Installs the watcher (null for none); returns the one installed before.
LockWaitWatcher* setLockWaitWatcher(LockWaitWatcher* watcher);

// For the drivers. A wait starts (the user has not given it up yet).
void lockWaitStarts();
// Tells the watcher the wait goes on; false when the user gave up.
bool lockWaitGoesOn(int waitedMs, int boundMs);
// Tells the watcher, if it heard of a wait, that the wait is over.
void lockWaitOver();
// Whether the user gave up the last wait of this thread.
bool lockWaitGivenUp();
// Refuses a statement asked for while this thread waits inside another one
// (a screen painting during the wait): one connection runs one statement at
// a time.
void refuseWhileWaiting();

} // namespace zelta::db
