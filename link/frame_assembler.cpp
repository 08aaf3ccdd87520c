#include "link/frame_assembler.h"

#include <algorithm>

namespace vesta::link {

namespace {

// Offset 12 of a frame holds the second marker.
constexpr std::size_t kSecondMarkerOffset = 12;

// The offset after `from` at which a frame can begin in `gathered`: a start marker whose second
// marker is in place, or one too near the end for its second marker to have arrived yet. The
// size of `gathered` when there is none.
std::size_t nextPossibleStart(std::span<const std::uint8_t> gathered, std::size_t from) {
    for (std::size_t at = from + 1; at < gathered.size(); ++at) {
        if (gathered[at] == kStartMarker && (at + kSecondMarkerOffset >= gathered.size() ||
                                             gathered[at + kSecondMarkerOffset] == kSecondMarker)) {
            return at;
        }
    }
    return gathered.size();
}

} // namespace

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

    const std::span<const std::uint8_t> gathered(RxBuffer.data() + 1,
                                                 static_cast<std::size_t>(RxCount));
    // Bytes before `head` are dropped; they are moved out only once, after the search, so a long
    // read of noise costs one pass over the buffer.
    std::size_t head = 0;
    bool rejected = false;
    while (gathered.size() - head >= kFrameSize) {
        const std::span<const std::uint8_t, kFrameSize> candidate(gathered.data() + head,
                                                                  kFrameSize);
        if (isSensorFrame(candidate)) {
            // The buffer is emptied before the caller handles an accepted frame, so a frame
            // whose handling fails half-way can never be handled a second time. Bytes beyond
            // it go too: one frame a tick.
            std::copy(candidate.begin(), candidate.end(), m_frame.begin());
            RxCount = 0;
            return Outcome::Accepted;
        }
        // A board whose frames arrive in pieces, or a reader that joined in the middle of one,
        // leaves the buffer out of step with the frames. Dropping only up to the next place a
        // frame can begin brings it back in step within the read.
        rejected = true;
        head = nextPossibleStart(gathered, head);
    }
    if (head > 0) {
        std::copy(gathered.begin() + static_cast<std::ptrdiff_t>(head), gathered.end(),
                  RxBuffer.begin() + 1);
        RxCount -= static_cast<std::int32_t>(head);
    }
    return rejected ? Outcome::Rejected : Outcome::Incomplete;
}

} // namespace vesta::link
