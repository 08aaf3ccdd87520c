#pragma once

#include "core/clock.h"
#include "core/steady_time.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

namespace vesta::app {

// A reading of the clock as the program takes it: the date and time as given, broken down in
// its own time zone, with the steady count read beside it.
inline core::ClockReading clockReading(const QDateTime& now, std::int64_t steadyMsecs) {
    core::ClockReading reading;
    reading.epochMsecs = now.toMSecsSinceEpoch();
    const QDate date = now.date();
    const QTime time = now.time();
    reading.local = {date.year(),   date.month(),  date.day(), time.hour(),
                     time.minute(), time.second(), time.msec()};
    reading.steadyMsecs = steadyMsecs;
    return reading;
}

// The system's clock: the local date and time, and the boot-time count, which setting the date
// and time (by hand, by a time server, by a small board computer learning the time after
// start-up) does not move.
class SystemClock final : public core::Clock {
public:
    core::ClockReading read() const override {
        return clockReading(QDateTime::currentDateTime(), core::bootTimeMsecs());
    }
};

inline QDate dateOf(const core::LocalTime& at) {
    return QDate(at.year, at.month, at.day);
}
inline QTime timeOf(const core::LocalTime& at) {
    return QTime(at.hour, at.minute, at.second, at.msec);
}

// hour × 3600 + minute × 60 + second, 0 to 86399.
inline std::int32_t secondsOfDay(const QTime& time) {
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

} // namespace vesta::app
