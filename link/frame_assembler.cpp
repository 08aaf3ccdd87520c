#include "link/frame_assembler.h"

#include "link/board_format.h"

#include <algorithm>

namespace vesta::link {

namespace {

// Lining up looks for the place a frame begins by its first byte.
static_assert(kStartMarkerOffset == 0, "the start marker is not a frame's first byte");

// True when `at` lies past the bytes gathered so far, or holds `marker`: a marker that has not
// arrived yet may still come.
bool markerOrNotYet(std::span<const std::uint8_t> gathered, std::size_t at, std::uint8_t marker) {
    return at >= gathered.size() || gathered[at] == marker;
}

// A 22 with its 33 twelve bytes on, or with the 33's place not arrived yet.
bool mayStartFrame(std::span<const std::uint8_t> gathered, std::size_t at) {
    return gathered[at] == kStartMarker &&
           markerOrNotYet(gathered, at + kSecondMarkerOffset, kSecondMarker);
}

// Whether a frame lined up at `at` is one of the board's frames going by: they follow one
// another, so where the bytes 16 on have come, they begin a frame as well. A frame that ends
// the gathered bytes, or whose end is yet to come, is taken on its own markers.
bool followedLikeAFrame(std::span<const std::uint8_t> gathered, std::size_t at) {
    const std::size_t follower = at + kFrameSize;
    return follower >= gathered.size() || mayStartFrame(gathered, follower);
}

// Whether a place can be where a frame begins. The readings may hold the markers' values, so a
// 22 and a 33 twelve bytes apart can straddle a rejected frame's tail and the next frame's head;
// such a place is known by what follows it, which is no frame, and by a better place within its
// 16 bytes. Bytes that are no frame after a frame (a burst of noise, or a read that ends in the
// middle of a frame that was sent broken) do not make a frame with no rival inside it false.
bool canStartFrame(std::span<const std::uint8_t> gathered, std::size_t at) {
    if (!mayStartFrame(gathered, at)) {
        return false;
    }
    if (followedLikeAFrame(gathered, at)) {
        return true;
    }
    const std::size_t end = std::min(at + kFrameSize, gathered.size());
    for (std::size_t rival = at + 1; rival < end; ++rival) {
        if (mayStartFrame(gathered, rival) && followedLikeAFrame(gathered, rival)) {
            return false;
        }
    }
    return true;
}

// The offset after `from` at which a frame can begin in `gathered`; the size of `gathered` when
// there is none.
std::size_t nextPossibleStart(std::span<const std::uint8_t> gathered, std::size_t from) {
    for (std::size_t at = from + 1; at < gathered.size(); ++at) {
        if (canStartFrame(gathered, at)) {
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
    if (chunk.size() > static_cast<std::size_t>(kCapacity - m_count)) {
        return Outcome::Overflow;
    }
    std::copy(chunk.begin(), chunk.end(), m_buffer.begin() + m_count);
    m_count += static_cast<std::int32_t>(chunk.size());

    const std::span<const std::uint8_t> gathered(m_buffer.data(),
                                                 static_cast<std::size_t>(m_count));
    // Bytes before `head` are dropped; they are moved out only once, after the search, so a long
    // read of noise costs one pass over the buffer.
    std::size_t head = 0;
    bool rejected = false;
    bool linedUp = m_headLinedUp;
    while (gathered.size() - head >= kFrameSize) {
        const std::span<const std::uint8_t, kFrameSize> candidate(gathered.data() + head,
                                                                  kFrameSize);
        // A head the buffer was lined up on after a rejection is held to what follows it here
        // too: the bytes after it may have come only with this read.
        if (isSensorFrame(candidate) && (!linedUp || canStartFrame(gathered, head))) {
            // The buffer is emptied before the caller handles an accepted frame, so a frame
            // whose handling fails half-way can never be handled a second time. Bytes beyond
            // it go too: one frame a tick.
            std::copy(candidate.begin(), candidate.end(), m_frame.begin());
            m_count = 0;
            m_headLinedUp = false;
            return Outcome::Accepted;
        }
        // A board whose frames arrive in pieces, or a reader that joined in the middle of one,
        // leaves the buffer out of step with the frames. Dropping only up to the next place a
        // frame can begin brings it back in step within the read.
        rejected = true;
        linedUp = true;
        head = nextPossibleStart(gathered, head);
    }
    m_headLinedUp = linedUp && head < gathered.size();
    if (head > 0) {
        std::copy(gathered.begin() + static_cast<std::ptrdiff_t>(head), gathered.end(),
                  m_buffer.begin());
        m_count -= static_cast<std::int32_t>(head);
    }
    return rejected ? Outcome::Rejected : Outcome::Incomplete;
}

} // namespace vesta::link
