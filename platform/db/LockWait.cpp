#include "platform/db/LockWait.h"

#include "platform/core/Settings.h"

#include <algorithm>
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

} // namespace zelta::db
