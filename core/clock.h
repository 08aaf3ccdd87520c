#pragma once

#include <cstdint>

namespace vesta::core {

// The local date and time of day of one clock reading. month and day count from 1.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// Both clocks read together. The date and time file a reading and give its time of day; the
// steady count measures how long acquisition has run.
struct ClockReading {
    std::int64_t epochMsecs = 0;
    LocalTime local;
    // Milliseconds on a count that setting the clock does not move and that runs on during
    // sleep. Only the difference of two readings means anything.
    std::int64_t steadyMsecs = 0;
};

// The clock seam. read() answers one reading of both clocks.
class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockReading read() const = 0;
};

// Whole seconds since 1970-01-01 00:00 UTC for milliseconds since then, rounded down (also
// below 0).
inline std::int64_t epochSeconds(std::int64_t msecsSinceEpoch) {
    return msecsSinceEpoch / 1000 - (msecsSinceEpoch % 1000 < 0 ? 1 : 0);
}

// Where the elapsed time counts from: the start's epoch milliseconds and its steady count.
struct StartMark {
    std::int64_t epochMsecs = 0;
    std::int64_t steadyMsecs = 0;
};

// The whole epoch seconds the clock would show now had nobody set it since the start: the
// start's reading carried on by the steady count. Until a setting it equals epochSeconds(now),
// so a start at 9:05:00.999 reads 1 s a millisecond later.
inline std::int64_t epochSecondsCarriedOn(const StartMark& start, std::int64_t steadyNowMsecs) {
    return epochSeconds(start.epochMsecs + (steadyNowMsecs - start.steadyMsecs));
}

// Seconds from start to now, both in whole epoch seconds, so the count carries on across
// midnight and summer time. Within one day without such a change it equals the difference of
// the seconds of day.
inline float elapsedSeconds(std::int64_t nowEpochSeconds, std::int64_t startEpochSeconds) {
    // Exact in a double; the float is exact for runs under 2^24 s (194 days).
    return static_cast<float>(static_cast<double>(nowEpochSeconds) -
                              static_cast<double>(startEpochSeconds));
}

} // namespace vesta::core
