#include "link/frame_assembler.h"

#include <algorithm>

namespace vesta::link {

FrameAssembler::Outcome FrameAssembler::append(std::span<const std::uint8_t> chunk) {
    // A read that delivered nothing changes nothing; the count stays below a frame's size.
    if (chunk.empty()) {
        return Outcome::Incomplete;
    }
    // Compared this way round so that a chunk of any size cannot overflow the sum.
    if (chunk.size() > static_cast<std::size_t>(kCapacity - RxCount)) {
        return Outcome::Overflow;
    }
    std::copy(chunk.begin(), chunk.end(), RxBuffer.begin() + 1 + RxCount);
    RxCount += static_cast<std::int32_t>(chunk.size());
    if (RxCount < static_cast<std::int32_t>(kFrameSize)) {
        return Outcome::Incomplete;
    }

    const std::span<const std::uint8_t, kFrameSize> candidate(RxBuffer.data() + 1, kFrameSize);
    // The buffer is emptied before the caller handles an accepted frame, so a frame whose
    // handling fails half-way can never be handled a second time.
    RxCount = 0;
    if (!isSensorFrame(candidate)) {
        return Outcome::Rejected;
    }
    std::copy(candidate.begin(), candidate.end(), m_frame.begin());
    return Outcome::Accepted;
}

} // namespace vesta::link
