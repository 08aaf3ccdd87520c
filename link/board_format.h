#pragma once

#include <cstddef>
#include <cstdint>

namespace vesta::link {

// The sensor board's frame, as its firmware sends it. The receiver, the encoder, the simulator
// and the benchmarks take its layout from here, so another board is described in one place.
// Offset  Width  Content
//  0      1      start marker
//  1      1      not examined
//  2      2 * n  the readings of channels 1 to n, two bytes each, low byte first
//  12     1      second marker
//  13     3      not examined (the simulator numbers its frames there)

inline constexpr std::size_t kFrameSize = 16;
inline constexpr std::size_t kChannelCount = 5;

inline constexpr std::uint8_t kStartMarker = 22;
inline constexpr std::size_t kStartMarkerOffset = 0;
inline constexpr std::uint8_t kSecondMarker = 33;
inline constexpr std::size_t kSecondMarkerOffset = 12;

// Where the bytes of channel 1 to kChannelCount begin: the low byte there, the high byte after.
inline constexpr std::size_t kFirstReadingOffset = 2;
inline constexpr std::size_t kReadingBytes = 2;
constexpr std::size_t readingOffset(std::size_t channel) {
    return kFirstReadingOffset + kReadingBytes * (channel - 1);
}

// The bytes after the second marker, which nobody examines.
inline constexpr std::size_t kTrailerOffset = kSecondMarkerOffset + 1;
inline constexpr std::size_t kTrailerBytes = kFrameSize - kTrailerOffset;

// The board's converter: 10 bits over 5 V, so one count is 5 / 1024 V.
inline constexpr std::uint16_t kConverterSteps = 1024;
inline constexpr std::uint16_t kLargestCount = kConverterSteps - 1;
inline constexpr int kConverterVolts = 5;

// A 16-bit reading split into, and joined from, its two bytes.
constexpr std::uint8_t readingLowByte(std::uint16_t reading) {
    return static_cast<std::uint8_t>(reading & 0xFFu);
}
constexpr std::uint8_t readingHighByte(std::uint16_t reading) {
    return static_cast<std::uint8_t>(reading >> 8);
}
constexpr std::uint16_t readingFromBytes(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Another channel count needs another layout: the readings must end before the second marker.
static_assert(readingOffset(kChannelCount) + kReadingBytes <= kSecondMarkerOffset,
              "the channels' readings run into the second marker");
static_assert(kStartMarkerOffset < kFirstReadingOffset && kSecondMarkerOffset < kFrameSize,
              "the markers lie outside the frame or over the readings");

} // namespace vesta::link
