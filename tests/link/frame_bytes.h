#pragma once

#include "link/sensor_frame.h"

#include <cstdint>
#include <vector>

namespace vesta::test {

// A frame as the board sends it, numbered 0; other markers make one that must be turned down.
inline link::FrameBytes sensorFrame(const link::Readings& readings,
                                    std::uint8_t start = link::kStartMarker,
                                    std::uint8_t second = link::kSecondMarker) {
    return link::encodeFrame(readings, 0, {start, second});
}

// The number the simulator gives each frame: offsets 13 to 15, low byte first.
inline std::uint32_t frameNumber(const link::FrameBytes& frame) {
    return frame[13] | static_cast<std::uint32_t>(frame[14]) << 8 |
           static_cast<std::uint32_t>(frame[15]) << 16;
}

inline std::vector<std::uint8_t> bytesOf(const link::FrameBytes& frame) {
    return {frame.begin(), frame.end()};
}

} // namespace vesta::test
