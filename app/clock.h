#pragma once

#include <QDateTime>
#include <cstdint>

namespace vesta::app {

// One reading of the local date and time. Tests hand the window a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// hour × 3600 + minute × 60 + second, 0 to 86399.
inline std::int32_t secondsOfDay(const QTime& time) {
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

// Whole seconds since 1970-01-01 00:00 UTC, rounded down: one count for every moment whatever
// its time zone or summer-time offset, so two readings an hour apart across a clock change are
// still 3600 apart.
inline std::int64_t epochSeconds(const QDateTime& at) {
    const std::int64_t msecs = at.toMSecsSinceEpoch();
    return msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
}

} // namespace vesta::app
