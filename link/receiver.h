#pragma once

#include "link/frame_assembler.h"
#include "link/sensor_frame.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesta::link {

// What the window's controls hold at a tick, as far as the receiver needs to know.
struct TickInputs {
    // The packet counter's text as it shows now; the next count goes on from it.
    std::string_view packetCount;
    ChannelTypes types{};
    // The plot box of each channel, ticked or not.
    std::array<bool, kChannelCount> plotted{};
    // LOG DATA ticked.
    bool logData = false;
    // Seconds from the acquisition start to now: the frame's place on the time axis and in the log.
    float elapsed = 0.0f;
    std::string_view decimalSeparator = ".";
};

// One point for the chart: channel 1 to 5, its elapsed time and temperature.
struct PlotPoint {
    int channel = 0;
    float sec = 0.0f;
    float val = 0.0f;
};

// What one tick asks of the window, to be done in this order: the counter, the labels, the log
// line (which carries the labels' texts), the points.
struct TickResult {
    FrameAssembler::Outcome assembly = FrameAssembler::Outcome::Incomplete;
    // A frame was accepted: the counter shows packetCount. Nothing below holds otherwise.
    bool counted = false;
    std::string packetCount;
    // The frame decoded: the temperature labels of channels 1 to 5 show these texts. A frame with
    // a reading the board could not have worked out is counted and goes no further.
    bool shown = false;
    std::array<std::string, kChannelCount> labels;
    // The frame's line goes to the log, with `sec` as its elapsed time.
    bool log = false;
    float sec = 0.0f;

    // The points of the plotted channels, channel 1 first: a later channel that falls on the
    // same place owns the pixel.
    std::span<const PlotPoint> points() const { return {m_points.data(), m_pointCount}; }

private:
    friend class Receiver;
    std::array<PlotPoint, kChannelCount> m_points{};
    std::size_t m_pointCount = 0;
};

// The receive tick's decisions, apart from the port that delivers the bytes and the window that
// shows the result: gathers the bytes into frames (it holds the receive buffer), and for an
// accepted frame works out the next count, the five label texts, whether it is logged and which
// points it puts on the chart. The result is kept from tick to tick, so that a tick whose texts
// fit in a short string allocates nothing.
class Receiver {
public:
    // One read's bytes. `readWindow` returns the TickInputs as the window stands; it is called
    // only once the bytes complete a frame, so that a tick that only gathers (or drops) bytes
    // reads no control and no clock. The reference stays valid until the next tick.
    template <std::invocable ReadWindow>
    const TickResult& tick(std::span<const std::uint8_t> read, ReadWindow&& readWindow) {
        if (!gather(read)) {
            return m_result;
        }
        return decide(readWindow());
    }
    const TickResult& tick(std::span<const std::uint8_t> read, const TickInputs& window) {
        return tick(read, [&window]() -> const TickInputs& { return window; });
    }

    // Drops the bytes gathered so far, as when the line they came from has gone.
    void clear() { m_assembler.clear(); }
    // The bytes gathered and waiting for the rest of their frame.
    std::int32_t count() const { return m_assembler.count(); }
    // The last frame accepted.
    const FrameBytes& frame() const { return m_assembler.frame(); }

private:
    // Starts the tick's answer afresh and appends the bytes; true when they made a frame.
    bool gather(std::span<const std::uint8_t> read);
    // The answer for the frame just accepted.
    const TickResult& decide(const TickInputs& window);

    FrameAssembler m_assembler;
    TickResult m_result;
};

} // namespace vesta::link
