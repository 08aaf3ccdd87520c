#pragma once

#include "core/clock.h"
#include "core/port_connection.h"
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
class Acquisition final : private ConnectionControls {
public:
    Acquisition(std::unique_ptr<link::SerialPort> port, const Clock& clock);

    // Restarts the elapsed time from now.
    void markStart() override;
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
    const link::SerialPort& port() const { return *hComPort; }
    // The bytes gathered and waiting for the rest of their frame.
    std::int32_t rxCount() const { return RxAssembler.count(); }
    // The last frame accepted.
    const link::FrameBytes& frame() const { return RxAssembler.frame(); }
    // The date and time acquisition started, once it has.
    std::optional<std::int64_t> startEpochMsecs() const;

private:
    ReceiveResult gather();
    const Sample& decide(const link::ChannelTypes& types);
    float elapsedAt(std::int64_t steadyMsecs) const;

    void setIndicator(Indicator state) override { m_link.indicator = state; }
    void setRetryTimerEnabled(bool enabled) override { m_link.retrying = enabled; }
    void setPollTimerEnabled(bool enabled) override { m_link.polling = enabled; }

    std::unique_ptr<link::SerialPort> hComPort;
    // Holds RxBuffer and RxCount.
    link::FrameAssembler RxAssembler;
    const Clock& m_clock;
    // The moment acquisition started, with the steady count read beside it: the elapsed time is
    // what that count has run since, so it goes on across midnight and summer-time changes, and
    // a setting of the clock moves it neither back nor on.
    std::optional<StartMark> StartSeconds;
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
