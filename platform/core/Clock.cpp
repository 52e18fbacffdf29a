/*
 * Keeps a replaceable time source behind Clock's static calls, falling back to the system's local
 * time when none is set, and converts date-times to and from day counts since 1899-12-30.
 */
#include "platform/core/Clock.h"

#include <cmath>

namespace zelta {

namespace {
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> s;
    return s;
}
const QDate kEpoch(1899, 12, 30);
} // namespace

QDateTime Clock::now() {
    if (source()) return source()();
    return QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& value) {
    source() = [value] { return value; };
}

void Clock::setSource(std::function<QDateTime()> s) {
    source() = std::move(s);
}

void Clock::reset() {
    source() = nullptr;
}

double toDays(const QDateTime& value) {
    if (!value.isValid()) return 0.0;
    const double days = static_cast<double>(kEpoch.daysTo(value.date()));
    const double ms = value.time().msecsSinceStartOfDay();
    return days + ms / 86400000.0;
}

QDateTime fromDays(double days) {
    // Floor rather than truncation keeps the fraction positive for negative values: -0.25 gives
    // whole -1 and fraction 0.75, that is 18:00 on the day before the epoch.
    const double whole = std::floor(days);
    const qint64 ms = std::llround((days - whole) * 86400000.0);
    QDateTime result(kEpoch.addDays(static_cast<qint64>(whole)), QTime(0, 0));
    return result.addMSecs(ms);
}

} // namespace zelta
