#include "core/acquisition.h"

#include <algorithm>

namespace vesta::core {

namespace {

constexpr link::LineSettings kBoardLine{19200, 8, 0, 0};

// The configuration of an opened port: read the line, apply the board's, read the time-outs,
// apply reads that return at once. Each step may fail on its own; the caller releases the port
// then, so a port is never left held, nor read, with the driver's own settings and time-outs.
bool configure(link::SerialPort& port) {
    auto settings = port.readLineSettings();
    if (!settings) {
        return false;
    }
    settings->baudRate = kBoardLine.baudRate;
    settings->byteSize = kBoardLine.byteSize;
    settings->parity = kBoardLine.parity;
    settings->stopBits = kBoardLine.stopBits;
    if (!port.applyLineSettings(*settings)) {
        return false;
    }

    auto timeouts = port.readTimeouts();
    if (!timeouts) {
        return false;
    }
    // Together these make every read return at once with whatever has arrived; the write
    // time-outs stay as the driver reported them.
    timeouts->readInterval = link::kMaxDword;
    timeouts->readTotalMultiplier = 0;
    timeouts->readTotalConstant = 0;
    return port.applyTimeouts(*timeouts);
}

} // namespace

Acquisition::Acquisition(std::unique_ptr<link::SerialPort> port, const Clock& clock)
    : m_port(std::move(port))
    , m_clock(clock) {}

void Acquisition::markStart() {
    const ClockReading now = m_clock.read();
    m_start = StartMark{now.epochMsecs, now.steadyMsecs};
}

const LinkState& Acquisition::attempt(const std::string& name) {
    const auto origin = m_portLost ? TimeOrigin::Keep : TimeOrigin::Restart;
    if (openPort(name, origin)) {
        m_portLost = false;
    }
    return m_link;
}

const LinkState& Acquisition::open(const std::string& name) {
    if (openPort(name, TimeOrigin::Restart)) {
        m_portLost = false;
    }
    return m_link;
}

const LinkState& Acquisition::close() {
    // Closed while the board is away means closed: no attempt brings it back by itself.
    if (m_portLost) {
        m_link.retrying = false;
        m_portLost = false;
    }
    closePort();
    return m_link;
}

bool Acquisition::openPort(const std::string& name, TimeOrigin origin) {
    m_link.indicator = Indicator::Trying;
    if (origin == TimeOrigin::Restart) {
        markStart();
    }

    // Opening the same device again would fail (it is held exclusively) and the open one would
    // be lost, blocked until the program ends; so a new attempt starts from a released port.
    if (m_port->isOpen()) {
        m_port->close();
    }

    if (!m_port->open(name)) {
        return false;
    }
    if (!configure(*m_port)) {
        m_port->close();
        return false;
    }

    m_link.retrying = false;
    m_link.polling = true;
    m_link.indicator = Indicator::Open;
    return true;
}

void Acquisition::releaseLostPort() {
    // Released at once: a node that comes back under the same name can then be opened, and a
    // descriptor left on a hung-up line would read nothing for ever.
    m_port->close();
    m_link.polling = false;
    m_link.indicator = Indicator::Trying;
    m_link.retrying = true;
}

void Acquisition::closePort() {
    m_link.polling = false;
    if (m_port->isOpen()) {
        m_port->close();
    }
    m_link.indicator = Indicator::Closed;
}

ReceiveResult Acquisition::gather() {
    ReceiveResult result;
    if (!m_port->isOpen()) {
        return result;
    }
    // A read larger than the buffer's room would be lost whole, and with it every frame in it:
    // what does not fit waits in the driver for the next tick instead.
    const std::size_t wanted = std::min(m_rxChunk.size(), m_assembler.room());
    const auto delivered = m_port->read(std::span(m_rxChunk).first(wanted));
    if (!delivered) {
        // The board has gone: half a frame from before would be completed by the first bytes
        // of the board that comes back, so it goes with the port.
        m_assembler.clear();
        releaseLostPort();
        m_portLost = true;
        result.linkChanged = true;
        return result;
    }
    if (*delivered == 0) {
        return result;
    }
    // The assembler empties itself once it hands out a frame, so a frame whose handling fails
    // further on is never handled a second time.
    result.assembly = m_assembler.append({m_rxChunk.data(), *delivered});
    return result;
}

const Sample& Acquisition::decide(const link::ChannelTypes& types) {
    Sample& sample = m_sample;
    sample.count = ++m_count;
    const link::FrameBytes& frame = m_assembler.frame();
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
    const StartMark start = m_start.value_or(StartMark{});
    return elapsedSeconds(epochSecondsCarriedOn(start, steadyMsecs),
                          epochSeconds(start.epochMsecs));
}

float Acquisition::elapsedNow() const {
    return elapsedAt(m_clock.read().steadyMsecs);
}

std::optional<std::int64_t> Acquisition::startEpochMsecs() const {
    if (!m_start) {
        return std::nullopt;
    }
    return m_start->epochMsecs;
}

} // namespace vesta::core
