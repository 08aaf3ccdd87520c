#pragma once

#include "core/clock.h"

namespace vesta::test {

// A clock that always reads the same moment, and counts how often it was read: for tests of
// the port, where the time of a reading does not matter.
class StillClock final : public core::Clock {
public:
    core::ClockReading read() const override {
        ++reads;
        return {1328605500000, {2012, 2, 7, 9, 5, 0, 0}, 125000};
    }
    mutable int reads = 0;
};

} // namespace vesta::test
