#pragma once

#include "link/sensor_frame.h"

#include <array>
#include <cstdint>
#include <span>

namespace vesta::link {

// Gathers the bytes of successive reads into one SensorFrame. Once 16 or more bytes are there
// the first 16 are tested. An accepted frame empties the buffer, whatever follows it, so at most
// one frame is handed out per read. A rejected head drops bytes only up to the next place where
// a frame can begin (a 22 with 33 twelve bytes on, or a 22 too near the end to tell yet, whose
// byte 16 on, where it has come, can begin a frame by the same test, or, when it cannot, that
// no such place within its 16 bytes rivals), and the test goes on from
// there within the same read: a stream that arrives in pieces, or that was joined in the middle
// of a frame, lines up again instead of staying out of step for good. A place lined up on is
// held to the same test of what follows it when a later read completes it. After every read
// fewer than 16 bytes are left.
class FrameAssembler {
public:
    static constexpr std::int32_t kCapacity = 1000;

    enum class Outcome {
        Incomplete, // fewer than 16 bytes gathered
        Overflow,   // the read would pass the capacity: its bytes are dropped, the rest kept
        Rejected,   // bytes with wrong markers were dropped; what is left (fewer than 16 bytes,
                    // from a possible start marker on) waits for more, no frame was found
        Accepted,   // frame() holds the frame; the buffer is already empty
    };

    Outcome append(std::span<const std::uint8_t> chunk);

    // Drops the bytes gathered so far, as when the line they came from has gone.
    void clear() {
        m_count = 0;
        m_headLinedUp = false;
    }

    const FrameBytes& frame() const { return m_frame; }
    std::int32_t count() const { return m_count; }
    // The most bytes the next append can take without overflowing.
    std::size_t room() const { return static_cast<std::size_t>(kCapacity - m_count); }

private:
    // The bytes gathered, in order of arrival, in the first m_count places. A frame read into
    // the empty buffer begins on a 16-byte boundary: the rejecting tick measured slower without.
    alignas(16) std::array<std::uint8_t, kCapacity> m_buffer{};
    std::int32_t m_count = 0;
    // The bytes gathered begin where a rejection lined the buffer up, not where a read began
    // after a frame.
    bool m_headLinedUp = false;
    FrameBytes m_frame{};
};

} // namespace vesta::link
