#include "core/acquisition.h"

#include <algorithm>

namespace vesta::core {

Acquisition::Acquisition(std::unique_ptr<link::SerialPort> port, const Clock& clock)
    : hComPort(std::move(port))
    , m_clock(clock) {}

void Acquisition::markStart() {
    const ClockReading now = m_clock.read();
    StartSeconds = StartMark{now.epochMsecs, now.steadyMsecs};
}

const LinkState& Acquisition::attempt(const std::string& name) {
    const auto origin = m_portLost ? TimeOrigin::Keep : TimeOrigin::Restart;
    if (openPort(*hComPort, name, *this, origin)) {
        m_portLost = false;
    }
    return m_link;
}

const LinkState& Acquisition::open(const std::string& name) {
    if (openPort(*hComPort, name, *this)) {
        m_portLost = false;
    }
    return m_link;
}

const LinkState& Acquisition::close() {
    // Closed while the board is away means closed: no attempt brings it back by itself.
    if (m_portLost) {
        setRetryTimerEnabled(false);
        m_portLost = false;
    }
    closePort(*hComPort, *this);
    return m_link;
}

ReceiveResult Acquisition::gather() {
    ReceiveResult result;
    if (!hComPort->isOpen()) {
        return result;
    }
    // A read larger than the buffer's room would be lost whole, and with it every frame in it:
    // what does not fit waits in the driver for the next tick instead.
    const std::size_t wanted = std::min(m_rxChunk.size(), RxAssembler.room());
    const auto delivered = hComPort->read(std::span(m_rxChunk).first(wanted));
    if (!delivered) {
        // The board has gone: half a frame from before would be completed by the first bytes
        // of the board that comes back, so it goes with the port.
        RxAssembler.clear();
        releaseLostPort(*hComPort, *this);
        m_portLost = true;
        result.linkChanged = true;
        return result;
    }
    if (*delivered == 0) {
        return result;
    }
    // The assembler empties itself once it hands out a frame, so a frame whose handling fails
    // further on is never handled a second time.
    result.assembly = RxAssembler.append({m_rxChunk.data(), *delivered});
    return result;
}

const Sample& Acquisition::decide(const link::ChannelTypes& types) {
    Sample& sample = m_sample;
    sample.count = ++m_count;
    const link::FrameBytes& frame = RxAssembler.frame();
    for (std::size_t k = 0; k < link::kChannelCount; ++k) {
        const auto celsius = link::decodeReading(link::channelReading(frame, k + 1), types[k]);
        sample.decoded[k] = celsius.has_value();
        sample.temperatures[k] = celsius.value_or(0.0f);
    }
    // One reading of the clock for the whole frame: its elapsed time, its date and its time of
    // day cannot fall on two sides of midnight.
    const ClockReading now = m_clock.read();
    sample.elapsed = elapsedAt(now.steadyMsecs);
    sample.at = now.local;
    return sample;
}

float Acquisition::elapsedAt(std::int64_t steadyMsecs) const {
    const StartMark start = StartSeconds.value_or(StartMark{});
    return elapsedSeconds(epochSecondsCarriedOn(start, steadyMsecs),
                          epochSeconds(start.epochMsecs));
}

float Acquisition::elapsedNow() const {
    return elapsedAt(m_clock.read().steadyMsecs);
}

std::optional<std::int64_t> Acquisition::startEpochMsecs() const {
    if (!StartSeconds) {
        return std::nullopt;
    }
    return StartSeconds->epochMsecs;
}

} // namespace vesta::core
