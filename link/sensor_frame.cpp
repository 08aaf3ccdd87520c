#include "link/sensor_frame.h"

namespace vesta::link {

namespace {

// The board's firmware works out high * 256, then + low, then * 5 in 16-bit signed arithmetic
// and gives up on the first overflow. Every step fits exactly when the final product does, so the
// whole chain fails precisely when r * 5 passes 32767, that is for a reading above 6553.
constexpr std::int32_t kLargestProduct = 32767;

// Ten millivolts per degree (or kelvin) on the board's converter.
double celsiusFromProduct(std::int32_t readingTimesVolts) {
    return static_cast<double>(readingTimesVolts) / double(kConverterSteps) * 100.0;
}

} // namespace

FrameBytes encodeFrame(const Readings& readings, std::uint32_t sequence, FrameMarkers markers) {
    FrameBytes frame{};
    frame[kStartMarkerOffset] = markers.start;
    for (std::size_t channel = 1; channel <= kChannelCount; ++channel) {
        const std::uint16_t reading = readings[channel - 1];
        frame[readingOffset(channel)] = readingLowByte(reading);
        frame[readingOffset(channel) + 1] = readingHighByte(reading);
    }
    frame[kSecondMarkerOffset] = markers.second;
    for (std::size_t i = 0; i < kTrailerBytes; ++i) {
        frame[kTrailerOffset + i] = static_cast<std::uint8_t>((sequence >> (8 * i)) & 0xFFu);
    }
    return frame;
}

bool isSensorFrame(std::span<const std::uint8_t, kFrameSize> frame) {
    return frame[kStartMarkerOffset] == kStartMarker && frame[kSecondMarkerOffset] == kSecondMarker;
}

std::uint16_t channelReading(std::span<const std::uint8_t, kFrameSize> frame, std::size_t channel) {
    if (channel < 1 || channel > kChannelCount) {
        return 0;
    }
    return readingFromBytes(frame[readingOffset(channel)], frame[readingOffset(channel) + 1]);
}

std::optional<float> decodeReading(std::uint16_t reading, ChannelType type) {
    // The reading is only worked out for a chosen type, so an untyped channel never fails.
    if (!type.lm35 && !type.lm335) {
        return 0.0f;
    }
    const std::int32_t product = static_cast<std::int32_t>(reading) * kConverterVolts;
    if (product > kLargestProduct) {
        return std::nullopt;
    }
    double celsius = celsiusFromProduct(product);
    if (type.lm335) {
        // The lm335 measures kelvin; it replaces the lm35 value when both boxes are ticked.
        celsius -= 273.15;
    }
    return static_cast<float>(celsius);
}

} // namespace vesta::link
