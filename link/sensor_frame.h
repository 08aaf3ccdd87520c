#pragma once

#include "link/board_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vesta::link {

using FrameBytes = std::array<std::uint8_t, kFrameSize>;
using Readings = std::array<std::uint16_t, kChannelCount>;

// The two bytes a receiver tests. Other values make a frame it must turn down.
struct FrameMarkers {
    std::uint8_t start = kStartMarker;
    std::uint8_t second = kSecondMarker;
};

// A frame laid out as board_format.h says, with the markers given. Offset 1 is 0. Offsets 13 to 15
// carry the low 24 bits of `sequence`, low byte first, so a reader of the raw stream sees where
// frames went missing.
FrameBytes encodeFrame(const Readings& readings, std::uint32_t sequence = 0,
                       FrameMarkers markers = {});

// The sensor-type boxes of one channel. Both may be unticked; lm335 wins when both are ticked.
struct ChannelType {
    bool lm35 = false;
    bool lm335 = false;
};
using ChannelTypes = std::array<ChannelType, kChannelCount>;

// True when the first 16 bytes carry 22 at offset 0 and 33 at offset 12.
bool isSensorFrame(std::span<const std::uint8_t, kFrameSize> frame);

// The raw reading of channel 1 to kChannelCount: low byte first at offsets 2k, 2k + 1.
std::uint16_t channelReading(std::span<const std::uint8_t, kFrameSize> frame, std::size_t channel);

// Degrees Celsius for one reading. Nothing when the board's 16-bit arithmetic would overflow:
// a reading above 6553 on a channel whose type is chosen.
std::optional<float> decodeReading(std::uint16_t reading, ChannelType type);

} // namespace vesta::link
