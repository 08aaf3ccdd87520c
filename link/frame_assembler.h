#pragma once

#include "link/sensor_frame.h"

#include <array>
#include <cstdint>
#include <span>

namespace vesta::link {

// Gathers the bytes of successive reads into one SensorFrame. At most one frame is decided per
// read: once 16 or more bytes are there the first 16 are tested and the buffer is emptied,
// whatever follows them.
class FrameAssembler {
public:
    static constexpr std::int32_t kCapacity = 1000;

    enum class Outcome {
        Incomplete, // fewer than 16 bytes gathered
        Overflow,   // the read would pass the capacity: its bytes are dropped, the rest kept
        Rejected,   // markers wrong: everything gathered is dropped
        Accepted,   // frame() holds the frame; the buffer is already empty
    };

    Outcome append(std::span<const std::uint8_t> chunk);

    // Drops the bytes gathered so far, as when the line they came from has gone.
    void clear() { RxCount = 0; }

    const FrameBytes& frame() const { return m_frame; }
    std::int32_t count() const { return RxCount; }

private:
    // Bytes sit at positions 1..RxCount; position 0 is never written.
    std::array<std::uint8_t, kCapacity + 1> RxBuffer{};
    std::int32_t RxCount = 0;
    FrameBytes m_frame{};
};

} // namespace vesta::link
