#pragma once

#include <QDateTime>
#include <functional>

namespace zelta {

// Local wall clock of the workstation. Tests set it to check what depends on
// the difference between the server's clock and ours.
class Clock {
public:
    static QDateTime now();
    static void setFixed(const QDateTime& value);
    static void setSource(std::function<QDateTime()> source);
    static void reset();
};

// Day-based date-time values: whole days since 1899-12-30, the time of day as
// the fraction (0.125 is three hours).
double toDays(const QDateTime& value);
QDateTime fromDays(double days);

} // namespace zelta
