#include "link/sensor_frame.h"

namespace vesta::link {

namespace {

// The board's firmware works out high * 256, then + low, then * 5 in 16-bit signed arithmetic
// and gives up on the first overflow. Every step fits exactly when the final product does, so the
// whole chain fails precisely when r * 5 passes 32767, that is for a reading above 6553.
constexpr std::int32_t kLargestProduct = 32767;

// Ten millivolts per unit on a 5 V, 10-bit converter.
double celsiusFromProduct(std::int32_t readingTimesFive) {
    return static_cast<double>(readingTimesFive) / 1024.0 * 100.0;
}

} // namespace

FrameBytes encodeFrame(const Readings& readings, std::uint32_t sequence, FrameMarkers markers) {
    FrameBytes frame{};
    frame[0] = markers.start;
    for (std::size_t channel = 1; channel <= kChannelCount; ++channel) {
        const std::uint16_t reading = readings[channel - 1];
        frame[2 * channel] = static_cast<std::uint8_t>(reading & 0xFFu);
        frame[2 * channel + 1] = static_cast<std::uint8_t>(reading >> 8);
    }
    frame[12] = markers.second;
    for (std::size_t i = 0; i < 3; ++i) {
        frame[13 + i] = static_cast<std::uint8_t>((sequence >> (8 * i)) & 0xFFu);
    }
    return frame;
}

bool isSensorFrame(std::span<const std::uint8_t, kFrameSize> frame) {
    return frame[0] == kStartMarker && frame[12] == kSecondMarker;
}

std::uint16_t channelReading(std::span<const std::uint8_t, kFrameSize> frame, std::size_t channel) {
    if (channel < 1 || channel > kChannelCount) {
        return 0;
    }
    const std::uint8_t low = frame[2 * channel];
    const std::uint8_t high = frame[2 * channel + 1];
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::optional<float> decodeReading(std::uint16_t reading, ChannelType type) {
    // The reading is only worked out for a chosen type, so an untyped channel never fails.
    if (!type.lm35 && !type.lm335) {
        return 0.0f;
    }
    const std::int32_t product = static_cast<std::int32_t>(reading) * 5;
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

std::optional<Temperatures> decodeFrame(std::span<const std::uint8_t, kFrameSize> frame,
                                        const ChannelTypes& types) {
    Temperatures temperatures{};
    for (std::size_t channel = 1; channel <= kChannelCount; ++channel) {
        const auto celsius = decodeReading(channelReading(frame, channel), types[channel - 1]);
        if (!celsius) {
            return std::nullopt;
        }
        temperatures[channel - 1] = *celsius;
    }
    return temperatures;
}

} // namespace vesta::link
