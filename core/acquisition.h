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

// What the connection indicator tells: no attempt made yet or closed, an attempt under way or
// failed, the port open and configured.
enum class Indicator { Closed, Trying, Open };

// What the window shows of the link: the indicator, and whether the opening attempts and the
// polling run. The window starts with no attempt made and both timers running.
struct LinkState {
    Indicator indicator = Indicator::Closed;
    bool retrying = true;
    bool polling = true;

    friend bool operator==(const LinkState&, const LinkState&) = default;
};

// What one receive tick did.
struct ReceiveResult {
    // The port went away in this tick: the link shows differently now.
    bool linkChanged = false;
    // What the tick's bytes came to; Incomplete when nothing was read.
    link::FrameAssembler::Outcome assembly = link::FrameAssembler::Outcome::Incomplete;
    // The frame accepted in this tick, or nothing.
    const Sample* sample = nullptr;
};

// The acquisition: the port, the bytes gathered into frames, the count of frames accepted, the
// time origin and whether the board went away under an open port. It alone decides opening,
// loss, reconnection and closing; the window's timers and buttons call it and show what it
// answers.
class Acquisition final {
public:
    Acquisition(std::unique_ptr<link::SerialPort> port, const Clock& clock);

    // Restarts the elapsed time from now.
    void markStart();
    // A tick of the opening attempts. After the board went away they take the same acquisition
    // up again, so the time origin stays.
    const LinkState& attempt(const std::string& name);
    // A press of OPEN: always a new acquisition.
    const LinkState& open(const std::string& name);
    // CLOSE: polling stops, the port is released. Closed while the board is away means closed,
    // so the attempts stop too.
    const LinkState& close();

    // One poll of the port, with the sensor type of each channel as the window's boxes stand.
    // A tick that only gathers (or drops) bytes reads no clock. The sample stays valid until
    // the next tick.
    ReceiveResult receive(const link::ChannelTypes& types) {
        ReceiveResult result = gather();
        if (result.assembly == link::FrameAssembler::Outcome::Accepted) {
            result.sample = &decide(types);
        }
        return result;
    }

    // Seconds from the acquisition start to now.
    float elapsedNow() const;

    const LinkState& linkState() const { return m_link; }
    const link::SerialPort& port() const { return *m_port; }
    // The bytes gathered and waiting for the rest of their frame.
    std::int32_t rxCount() const { return m_assembler.count(); }
    // The last frame accepted.
    const link::FrameBytes& frame() const { return m_assembler.frame(); }
    // The date and time acquisition started, once it has.
    std::optional<std::int64_t> startEpochMsecs() const;

private:
    // Whether an opening attempt restarts the elapsed-time origin. A new acquisition does; an
    // attempt that takes up again a board that went away keeps its time axis going.
    enum class TimeOrigin { Restart, Keep };

    // One opening attempt on the device called name: trying, new time origin (unless kept),
    // open, configure 19200 8N1 with reads that return at once, then stop retrying, start
    // polling and show open. An attempt that fails at any step leaves the indicator trying, the
    // timers untouched and no device held. A port that is already open is closed first, so its
    // handle is never lost. True when the port is open at the end.
    bool openPort(const std::string& name, TimeOrigin origin);
    // The device went away under the open port: releases it, shows trying, stops polling
    // (nothing can come until it is back) and starts the opening attempts again.
    void releaseLostPort();
    // Stops polling, releases the port if one is open, shows closed.
    void closePort();

    ReceiveResult gather();
    const Sample& decide(const link::ChannelTypes& types);
    float elapsedAt(std::int64_t steadyMsecs) const;

    std::unique_ptr<link::SerialPort> m_port;
    link::FrameAssembler m_assembler;
    const Clock& m_clock;
    // The moment acquisition started, with the steady count read beside it: the elapsed time is
    // what that count has run since, so it goes on across midnight and summer-time changes, and
    // a setting of the clock moves it neither back nor on.
    std::optional<StartMark> m_start;
    std::int64_t m_count = 0;
    LinkState m_link;
    // The port was open and its device went away: the automatic attempts take the same
    // acquisition up again. Cleared by an opening and by CLOSE.
    bool m_portLost = false;
    // One read's worth of bytes, reused by every tick rather than allocated each time.
    std::array<std::uint8_t, 1024> m_rxChunk{};
    Sample m_sample;
};

} // namespace vesta::core
