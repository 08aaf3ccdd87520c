#pragma once

#include "core/clock.h"
#include "core/sample.h"
#include "link/frame_assembler.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vesta::core {

// The connection indicator. Closed: no attempt yet, or closed. Trying: an attempt under way or
// failed. Open: the port is open and configured.
enum class Indicator { Closed, Trying, Open };

// The link as the window shows it: the indicator, and whether the opening attempts and the
// polling run. It starts closed with both running.
struct LinkState {
    Indicator indicator = Indicator::Closed;
    bool retrying = true;
    bool polling = true;

    friend bool operator==(const LinkState&, const LinkState&) = default;
};

// What one receive tick did.
struct ReceiveResult {
    // True when the port went away in this tick; linkState() has changed.
    bool linkChanged = false;
    // What the tick's bytes came to. Incomplete when nothing was read.
    link::FrameAssembler::Outcome assembly = link::FrameAssembler::Outcome::Incomplete;
    // The frame accepted in this tick, or null.
    const Sample* sample = nullptr;
};

// Owns the port, frame assembly, the count of accepted frames, the time origin and whether the
// board went away. It alone decides opening, loss, reconnection and closing. The window's timers
// and buttons call it and show what it answers. The clock must outlive it.
class Acquisition final {
public:
    Acquisition(std::unique_ptr<link::SerialPort> port, const Clock& clock);

    // Restarts the elapsed time from now. Reads the clock once.
    void markStart();
    // One tick of the opening attempts on the named port. Answers the new link state. After the
    // board went away, it takes the same acquisition up again and keeps the time origin.
    const LinkState& attempt(const std::string& name);
    // OPEN: an attempt on the named port that always starts a new acquisition and time origin.
    // Answers the new link state.
    const LinkState& open(const std::string& name);
    // CLOSE: stops polling and releases the port. If the board was away, the attempts stop too.
    // Answers the new link state.
    const LinkState& close();

    // One poll of the port; types is each channel's sensor type. The sample, if any, stays
    // valid until the next call. A tick without an accepted frame reads no clock.
    ReceiveResult receive(const link::ChannelTypes& types) {
        ReceiveResult result = gather();
        if (result.assembly == link::FrameAssembler::Outcome::Accepted) {
            result.sample = &decide(types);
        }
        return result;
    }

    // Whole seconds from the acquisition start to now, on the clock's steady count.
    float elapsedNow() const;

    const LinkState& linkState() const { return m_link; }
    const link::SerialPort& port() const { return *m_port; }
    // Bytes gathered that wait for the rest of their frame.
    std::int32_t rxCount() const { return m_assembler.count(); }
    // The last frame accepted.
    const link::FrameBytes& frame() const { return m_assembler.frame(); }
    // Milliseconds since the epoch at which acquisition started; nothing before markStart.
    std::optional<std::int64_t> startEpochMsecs() const;

private:
    // Whether an opening attempt restarts the time origin. A new acquisition restarts it; taking
    // a lost board up again keeps it.
    enum class TimeOrigin { Restart, Keep };

    // One opening attempt on the named device. Shows trying, restarts the time origin unless
    // kept, opens, and configures 19200 8N1 with reads that return at once. On success it stops
    // retrying, starts polling, shows open and answers true. On failure at any step it answers
    // false, shows trying, leaves the timers alone and holds no device. An open port is closed
    // first, so its handle is never lost.
    bool openPort(const std::string& name, TimeOrigin origin);
    // For a device gone under the open port: releases it, shows trying, stops polling and
    // starts the opening attempts again.
    void releaseLostPort();
    // Stops polling, releases the port if one is open, shows closed.
    void closePort();

    ReceiveResult gather();
    const Sample& decide(const link::ChannelTypes& types);
    float elapsedAt(std::int64_t steadyMsecs) const;

    std::unique_ptr<link::SerialPort> m_port;
    link::FrameAssembler m_assembler;
    const Clock& m_clock;
    // The start, with the steady count read beside it. The elapsed time is what that count has
    // run since: midnight, summer time and a setting of the clock do not move it.
    std::optional<StartMark> m_start;
    std::int64_t m_count = 0;
    LinkState m_link;
    // Set when the open port's device went away, so the attempts take the same acquisition up
    // again. Cleared by an opening and by CLOSE.
    bool m_portLost = false;
    // One read's worth of bytes, reused by every tick so that none allocates.
    std::array<std::uint8_t, 1024> m_rxChunk{};
    Sample m_sample;
};

} // namespace vesta::core
