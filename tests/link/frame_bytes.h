#pragma once

#include "link/sensor_frame.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesta::test {

// A frame as the board sends it: markers in place, readings low byte first, filler in the bytes
// nobody examines.
inline link::FrameBytes sensorFrame(const std::array<std::uint16_t, 5>& readings,
                                    std::uint8_t start = link::kStartMarker,
                                    std::uint8_t second = link::kSecondMarker) {
    link::FrameBytes frame{};
    frame[0] = start;
    frame[1] = 0xA5;
    for (std::size_t k = 1; k <= 5; ++k) {
        frame[2 * k] = static_cast<std::uint8_t>(readings[k - 1] & 0xFF);
        frame[2 * k + 1] = static_cast<std::uint8_t>(readings[k - 1] >> 8);
    }
    frame[12] = second;
    frame[13] = 0x0D;
    frame[14] = 0x0A;
    frame[15] = 0xFF;
    return frame;
}

inline std::vector<std::uint8_t> bytesOf(const link::FrameBytes& frame) {
    return {frame.begin(), frame.end()};
}

} // namespace vesta::test
