#pragma once

#include "core/clock.h"
#include "core/port_connection.h"
#include "link/frame_assembler.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"

#include <array>
#include <concepts>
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

// One accepted frame: what the window shows, logs and plots of it.
struct Sample {
    // Frames accepted so far, this one included.
    std::int64_t count = 0;
    // Seconds from the acquisition start: the frame's place on the time axis and in the log.
    float elapsed = 0.0f;
    // The date and time of day of the same reading, for the log's file and line.
    LocalTime at;
    link::Temperatures temperatures{};
    // Channel by channel, whether its reading could be worked out; one that could not leaves
    // its temperature at 0. A frame with such a channel is counted and goes no further.
    std::array<bool, link::kChannelCount> decoded{};

    bool allDecoded() const {
        for (const bool ok : decoded) {
            if (!ok) {
                return false;
            }
        }
        return true;
    }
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

    // One poll of the port. `readTypes` gives the sensor type of each channel; it is called only
    // once the bytes complete a frame, so a tick that only gathers (or drops) bytes asks the
    // window nothing and reads no clock. The sample stays valid until the next tick.
    template <std::invocable ReadTypes> ReceiveResult receive(ReadTypes&& readTypes) {
        ReceiveResult result = gather();
        if (result.assembly == link::FrameAssembler::Outcome::Accepted) {
            result.sample = &decide(readTypes());
        }
        return result;
    }
    ReceiveResult receive(const link::ChannelTypes& types) {
        return receive([&types]() -> const link::ChannelTypes& { return types; });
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
