#include "link/receiver.h"

#include "link/reading_text.h"

namespace vesta::link {

bool Receiver::gather(std::span<const std::uint8_t> read) {
    TickResult& result = m_result;
    result.counted = false;
    result.shown = false;
    result.log = false;
    result.m_pointCount = 0;
    // The assembler empties itself once it hands out a frame, so a frame whose handling fails
    // in the window is never handled a second time.
    result.assembly = m_assembler.append(read);
    return result.assembly == FrameAssembler::Outcome::Accepted;
}

const TickResult& Receiver::decide(const TickInputs& window) {
    TickResult& result = m_result;
    result.counted = true;
    result.packetCount = nextPacketCount(window.packetCount);

    const auto temperatures = decodeFrame(m_assembler.frame(), window.types);
    if (!temperatures) {
        return result;
    }
    result.shown = true;
    for (std::size_t k = 0; k < kChannelCount; ++k) {
        // Assigned into the strings kept from the last tick: a short text needs no allocation.
        result.labels[k] = temperatureText((*temperatures)[k], window.decimalSeparator);
    }
    // One time for the whole frame, in the log and on the chart alike.
    result.sec = window.elapsed;
    result.log = window.logData;
    for (std::size_t k = 0; k < kChannelCount; ++k) {
        if (window.plotted[k]) {
            result.m_points[result.m_pointCount++] = {static_cast<int>(k) + 1, result.sec,
                                                      (*temperatures)[k]};
        }
    }
    return result;
}

} // namespace vesta::link
