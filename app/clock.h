#pragma once

#include "app/steady_time.h"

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

// Whole seconds since 1970-01-01 00:00 UTC of a moment given in milliseconds since then, rounded
// down.
inline std::int64_t epochSeconds(std::int64_t msecsSinceEpoch) {
    return msecsSinceEpoch / 1000 - (msecsSinceEpoch % 1000 < 0 ? 1 : 0);
}

// The same of a date and time: one count for every moment whatever its time zone or summer-time
// offset, so two readings an hour apart across a clock change are still 3600 apart.
inline std::int64_t epochSeconds(const QDateTime& at) {
    return epochSeconds(at.toMSecsSinceEpoch());
}

// Where the elapsed time counts from: the date and time read at the start and the steady count
// read with it.
struct StartMark {
    std::int64_t epochMsecs = 0;
    std::int64_t steadyMsecs = 0;
};

// The whole seconds since the epoch that the clock would show now had nobody set it since the
// start: the start's own reading carried on by what the steady count has run since. Until the
// clock is set this is epochSeconds(now) itself, so the count from the start keeps its whole
// seconds (a start at 9:05:00.999 reads 1 s a millisecond later); after a setting it goes on
// as if there had been none.
inline std::int64_t epochSecondsCarriedOn(const StartMark& start, std::int64_t steadyNowMsecs) {
    return epochSeconds(start.epochMsecs + (steadyNowMsecs - start.steadyMsecs));
}

} // namespace vesta::app
