#pragma once

#include "core/clock.h"
#include "link/board_format.h"

#include <array>
#include <cstdint>

namespace vesta::core {

// One accepted frame: what the window shows, logs and plots of it. Plain values only, so the
// log and the chart take it without the acquisition or the link.
struct Sample {
    // Frames accepted so far, this one included.
    std::int64_t count = 0;
    // Seconds from the acquisition start: the frame's place on the time axis and in the log.
    float elapsed = 0.0f;
    // The date and time of day of the same reading, for the log's file and line.
    LocalTime at;
    // Degrees Celsius, channel 1 first.
    std::array<float, link::kChannelCount> temperatures{};
    // Channel by channel, whether its reading could be worked out; one that could not leaves
    // its temperature at 0. A frame with such a channel is counted and goes no further.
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
