#include "platform/db/LockWait.h"

#include "platform/core/Exception.h"
#include "platform/core/Settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zelta::db {

int lockWaitMilliseconds() {
    constexpr int kDefault = 10000;
    const QString text = Settings::value(QString::fromLatin1(setting::LockTimeout)).trimmed();
    if (text.isEmpty()) return kDefault;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0) return kDefault;
    // A day is more than any user waits for a row.
    return static_cast<int>(std::lround(std::min(seconds, 86400.0) * 1000));
}

namespace {
std::atomic<LockWaitWatcher*> g_watcher{nullptr};
// Per thread: a session of another thread waits on its own.
thread_local bool t_told = false;      // the watcher heard of the wait going on
thread_local bool t_givenUp = false;   // the user gave the last wait up
thread_local bool t_inWatcher = false; // the watcher is running now
} // namespace

LockWaitWatcher* setLockWaitWatcher(LockWaitWatcher* watcher) {
    return g_watcher.exchange(watcher);
}

void lockWaitStarts() {
    t_givenUp = false;
}

bool lockWaitGoesOn(int waitedMs, int boundMs) {
    LockWaitWatcher* w = g_watcher.load();
    if (!w || t_inWatcher) return true;
    t_told = true;
    t_inWatcher = true;
    bool goesOn = true;
    try {
        goesOn = w->waiting(waitedMs, boundMs);
    } catch (...) {
        // Nothing may leave through the driver's wait; the wait goes on.
    }
    t_inWatcher = false;
    if (!goesOn) t_givenUp = true;
    return goesOn;
}

void lockWaitOver() {
    if (!t_told) return;
    t_told = false;
    if (LockWaitWatcher* w = g_watcher.load()) w->ended();
}

bool lockWaitGivenUp() {
    return t_givenUp;
}

void refuseWhileWaiting() {
    if (t_inWatcher) throw DatabaseError(QString::fromLatin1(kResourceBusy));
}

} // namespace zelta::db
