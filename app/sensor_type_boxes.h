#pragma once

#include "link/board_format.h"

#include <array>
#include <cstddef>

namespace vesta::app {

// The sensor-type boxes, the control array Checks: one row per channel, the lm35 box at the even
// index 2k and the lm335 box at the odd index 2k + 1 for the channel at index k (channel k + 1).
// At most one box of a pair is ticked; both may be unticked.
inline constexpr std::size_t kSensorTypeBoxCount = 2 * link::kChannelCount;

constexpr std::size_t lm35Box(std::size_t channelIndex) {
    return 2 * channelIndex;
}
constexpr std::size_t lm335Box(std::size_t channelIndex) {
    return 2 * channelIndex + 1;
}

// True when any channel's lm335 box is ticked, given those boxes channel 1 first. All of them
// are read every time.
constexpr bool iflm335(const std::array<bool, link::kChannelCount>& lm335Boxes) {
    bool any = false;
    for (bool ticked : lm335Boxes) {
        if (ticked)
            any = true;
    }
    return any;
}

// The other box of a channel's sensor-type pair: the two differ only in the lowest bit.
constexpr int partnerIndex(int index) {
    return index ^ 1;
}

} // namespace vesta::app
