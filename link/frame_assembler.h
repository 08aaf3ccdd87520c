#pragma once

#include "link/sensor_frame.h"

#include <array>
#include <cstdint>
#include <span>

namespace vesta::link {

// Gathers the bytes of successive reads into frames, at most one frame per read.
// Once 16 or more bytes are there, the first 16 are tested. After every read fewer than 16 are
// left. An accepted frame empties the buffer, whatever follows it.
// A rejected head drops bytes only up to the next place a frame can begin, and the test goes on
// from there in the same read. So a stream that arrives in pieces, or is joined mid-frame, lines
// up again instead of staying out of step.
// A frame can begin at a 22 whose byte twelve on is 33 or has not come yet. Where the bytes 16 on
// have come, they must begin a frame by that test too; when they do not, no place within its own
// 16 bytes may pass both tests. A place lined up on is held to this test again when a later
// read completes it.
class FrameAssembler {
public:
    static constexpr std::int32_t kCapacity = 1000;

    enum class Outcome {
        Incomplete, // fewer than 16 bytes gathered, or nothing read
        Overflow,   // the read would pass the capacity: its bytes are dropped, the rest kept
        Rejected,   // no frame; bytes with wrong markers were dropped, and fewer than 16
                    // from a possible start marker on wait for more
        Accepted,   // frame() holds the frame; the buffer is already empty
    };

    Outcome append(std::span<const std::uint8_t> chunk);

    // Drops the bytes gathered so far, as when their line has gone.
    void clear() {
        m_count = 0;
        m_headLinedUp = false;
    }

    const FrameBytes& frame() const { return m_frame; }
    std::int32_t count() const { return m_count; }
    // The most bytes the next append can take without overflowing.
    std::size_t room() const { return static_cast<std::size_t>(kCapacity - m_count); }

private:
    // The bytes gathered, in order of arrival, in the first m_count places. Aligned so a frame
    // read into the empty buffer starts on a 16-byte boundary, which keeps the rejecting tick fast.
    alignas(16) std::array<std::uint8_t, kCapacity> m_buffer{};
    std::int32_t m_count = 0;
    // True when the gathered bytes begin where a rejection lined the buffer up, not where a read
    // began after a frame.
    bool m_headLinedUp = false;
    FrameBytes m_frame{};
};

} // namespace vesta::link
