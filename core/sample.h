#pragma once

#include "core/clock.h"
#include "link/board_format.h"

#include <array>
#include <cstdint>

namespace vesta::core {

// One accepted frame, as the window shows, logs and plots it. Plain values only, so the log and
// the chart need neither the acquisition nor the link.
struct Sample {
    // Frames accepted so far, this one included.
    std::int64_t count = 0;
    // Seconds from the acquisition start: the place on the time axis and in the log.
    float elapsed = 0.0f;
    // The local date and time of the same clock reading, for the log's file and line.
    LocalTime at;
    // Degrees Celsius, channel 1 first.
    std::array<float, link::kChannelCount> temperatures{};
    // Per channel, whether its reading decoded. One that did not leaves its temperature at 0;
    // such a frame is counted and goes no further.
    std::array<bool, link::kChannelCount> decoded{};

    bool allDecoded() const {
        for (const bool ok : decoded) {
            if (!ok) {
                return false;
            }
        }
        return true;
    }
};

} // namespace vesta::core
