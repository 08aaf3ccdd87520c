#pragma once

#include "app/steady_time.h"
#include "core/clock.h"

#include <QDateTime>
#include <cstdint>

namespace vesta::app {

// The two readings of time the window takes: the local date and time, for names, labels and the
// time of day, and a steady count, for how long acquisition has been running. Tests hand the
// window a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a count that setting the date and time does not move (by hand, by a time
    // server, by a small board computer learning the time after start-up) and that goes on while
    // the computer sleeps. Only the difference of two readings means anything.
    virtual std::int64_t steadyMsecs() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::int64_t steadyMsecs() const override { return bootTimeMsecs(); }
};

// hour × 3600 + minute × 60 + second, 0 to 86399.
inline std::int32_t secondsOfDay(const QTime& time) {
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

// The same of a date and time: one count for every moment whatever its time zone or summer-time
// offset, so two readings an hour apart across a clock change are still 3600 apart.
inline std::int64_t epochSeconds(const QDateTime& at) {
    return core::epochSeconds(at.toMSecsSinceEpoch());
}
using core::epochSeconds;
using core::epochSecondsCarriedOn;
using core::StartMark;

// The window's clock as acquisition reads it: both readings taken together, the date and time
// broken down once.
class AcquisitionClock final : public core::Clock {
public:
    explicit AcquisitionClock(const app::Clock& clock)
        : m_clock(clock) {}
    core::ClockReading read() const override {
        const QDateTime now = m_clock.now();
        core::ClockReading reading;
        reading.steadyMsecs = m_clock.steadyMsecs();
        reading.epochMsecs = now.toMSecsSinceEpoch();
        const QDate date = now.date();
        const QTime time = now.time();
        reading.local = {date.year(),   date.month(),  date.day(), time.hour(),
                         time.minute(), time.second(), time.msec()};
        return reading;
    }

private:
    const app::Clock& m_clock;
};

} // namespace vesta::app
