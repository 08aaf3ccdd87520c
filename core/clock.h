#pragma once

#include <cstdint>

namespace vesta::core {

// The local calendar date and time of day of one reading of the clock.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// One reading of both of the clocks acquisition uses: the date and time, for what a reading is
// filed under and the time of day it carries, and a steady count, for how long acquisition has
// been running.
struct ClockReading {
    std::int64_t epochMsecs = 0;
    LocalTime local;
    // Milliseconds on a count that setting the date and time does not move and that goes on
    // while the computer sleeps. Only the difference of two readings means anything.
    std::int64_t steadyMsecs = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockReading read() const = 0;
};

// Whole seconds since 1970-01-01 00:00 UTC of a moment given in milliseconds since then, rounded
// down.
inline std::int64_t epochSeconds(std::int64_t msecsSinceEpoch) {
    return msecsSinceEpoch / 1000 - (msecsSinceEpoch % 1000 < 0 ? 1 : 0);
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

// Seconds from the acquisition start to now, each moment given as whole seconds since the epoch,
// so the count carries on across midnight and across a change of the clock to or from summer
// time. Within one day without such a change it equals the difference of the seconds of day.
inline float elapsedSeconds(std::int64_t nowEpochSeconds, std::int64_t startEpochSeconds) {
    // The epoch seconds of any real date, and their difference, are exact in a double; the one
    // rounding is to single precision, which is exact for runs shorter than 2^24 s (194 days).
    return static_cast<float>(static_cast<double>(nowEpochSeconds) -
                              static_cast<double>(startEpochSeconds));
}

} // namespace vesta::core
