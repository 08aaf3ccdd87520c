#include "bench/allocation_count.h"
#include "core/acquisition.h"
#include "link/board_format.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"
#include "tests/support/borrowed_port.h"
#include "tests/support/pty_pair.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vesta::link;

// A second marker the receiver turns down.
constexpr std::uint8_t kWrongSecondMarker = kSecondMarker - 1;

FrameBytes boardFrame(std::uint8_t secondMarker) {
    return encodeFrame({61, 600, 1023, 32, 150}, 0, {kStartMarker, secondMarker});
}

// The window's sensor-type boxes at a tick: mixed types.
const ChannelTypes kWindowTypes{ChannelType{true, false}, ChannelType{false, true},
                                ChannelType{true, true}, ChannelType{true, false},
                                ChannelType{false, false}};

// A port in memory that hands every read the same bytes, so the tick's own work is what is
// timed: a board that always has the next bytes ready.
class RepeatingPort final : public SerialPort {
public:
    explicit RepeatingPort(std::vector<std::uint8_t> bytes)
        : m_bytes(std::move(bytes)) {}

    bool open(const std::string&) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    std::optional<LineSettings> readLineSettings() override { return LineSettings{}; }
    bool applyLineSettings(const LineSettings&) override { return true; }
    std::optional<PortTimeouts> readTimeouts() override { return PortTimeouts{}; }
    bool applyTimeouts(const PortTimeouts&) override { return true; }
    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min(m_bytes.size(), into.size());
        std::copy_n(m_bytes.begin(), n, into.begin());
        return n;
    }
    void close() override { m_open = false; }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_open = false;
};

// A clock that stands still: reading it costs next to nothing, so the tick's figures are the
// acquisition's own.
class StillClock final : public vesta::core::Clock {
public:
    vesta::core::ClockReading read() const override {
        return {1328605500000, {2012, 2, 7, 9, 5, 0, 0}, 125000};
    }
};

// The acquisition's receive tick with the port open on bytes that always come the same.
class OpenAcquisition {
public:
    explicit OpenAcquisition(std::vector<std::uint8_t> bytes)
        : m_acquisition(std::make_unique<RepeatingPort>(std::move(bytes)), m_clock) {
        m_acquisition.markStart();
        m_acquisition.open("board");
    }
    vesta::core::ReceiveResult tick() { return m_acquisition.receive(kWindowTypes); }

private:
    StillClock m_clock;
    vesta::core::Acquisition m_acquisition;
};

std::vector<std::uint8_t> bytesOf(const FrameBytes& frame) {
    return {frame.begin(), frame.end()};
}

// One receive tick that gets a whole frame: read it, gather it, test it, count it, decode the
// five channels and read the clock for its sample.
void tickAcceptingAFrame(benchmark::State& state) {
    OpenAcquisition acquisition(bytesOf(boardFrame(kSecondMarker)));
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        const vesta::core::ReceiveResult result = acquisition.tick();
        if (result.sample == nullptr || !result.sample->decoded[0]) {
            state.SkipWithError("frame not accepted and decoded");
            break;
        }
        benchmark::DoNotOptimize(result.sample->temperatures);
    }
}
BENCHMARK(tickAcceptingAFrame);

// One tick whose 16 bytes carry the wrong second marker: gathered, tested, dropped.
void tickRejectingAFrame(benchmark::State& state) {
    OpenAcquisition acquisition(bytesOf(boardFrame(kWrongSecondMarker)));
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        const vesta::core::ReceiveResult result = acquisition.tick();
        if (result.assembly != FrameAssembler::Outcome::Rejected) {
            state.SkipWithError("frame not rejected");
            break;
        }
        benchmark::DoNotOptimize(result.assembly);
    }
}
BENCHMARK(tickRejectingAFrame);

// One tick that lines up again within its read: a rejected 16 bytes, then the board's frames.
// The rejected frame's channel 4 and the next frame's channel 2 hold the markers' values in
// their low bytes, so a false start lies between them and has to be told from the real one.
void tickRealigningOntoAFrame(benchmark::State& state) {
    std::vector<std::uint8_t> read;
    for (const FrameBytes& frame :
         {encodeFrame({61, 600, 1023, kStartMarker, 150}, 0, {kStartMarker, kWrongSecondMarker}),
          encodeFrame({61, kSecondMarker, 1023, 32, 150}), encodeFrame({61, 600, 1023, 32, 150})}) {
        read.insert(read.end(), frame.begin(), frame.end());
    }
    OpenAcquisition acquisition(read);
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        const vesta::core::ReceiveResult result = acquisition.tick();
        if (result.sample == nullptr) {
            state.SkipWithError("no frame found after the rejected one");
            break;
        }
        benchmark::DoNotOptimize(result.sample->temperatures);
    }
}
BENCHMARK(tickRealigningOntoAFrame);

// The board's end of the line is the pseudo-terminal the tests use.
using BoardTerminal = vesta::test::PtyPair;

// The port's side of a tick, on a real pseudo-terminal opened and configured as the window
// opens the board's port.
std::unique_ptr<SerialPort> openBoardPort(const BoardTerminal& terminal) {
    auto port = makeSystemSerialPort();
    const StillClock clock;
    vesta::core::Acquisition opening(vesta::test::borrow(*port), clock);
    opening.open(terminal.slavePath());
    return port->isOpen() ? std::move(port) : nullptr;
}

// The read of a tick that gets a frame: the board streaming, every tick finds bytes. The
// terminal is filled with many frames at a time (outside the timing), and each read takes one.
void tickReadingAFrame(benchmark::State& state) {
    BoardTerminal terminal;
    auto port = openBoardPort(terminal);
    if (!port) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    constexpr std::size_t kFramesPerFill = 200;
    std::vector<std::uint8_t> fill;
    for (std::size_t i = 0; i < kFramesPerFill; ++i) {
        const FrameBytes frame = boardFrame(kSecondMarker);
        fill.insert(fill.end(), frame.begin(), frame.end());
    }
    std::array<std::uint8_t, kFrameSize> chunk{};
    std::size_t left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            const bool sent = terminal.writeAndSettle(fill);
            state.ResumeTiming();
            if (!sent) {
                state.SkipWithError("the terminal did not take the frames");
                break;
            }
            left = kFramesPerFill;
        }
        const auto got = port->read(chunk);
        if (!got || *got != kFrameSize) {
            state.SkipWithError("no frame read");
            break;
        }
        --left;
        benchmark::DoNotOptimize(chunk);
    }
}
BENCHMARK(tickReadingAFrame);

// The read of a tick on a live line that brings nothing: the board between two frames.
void tickReadingNothing(benchmark::State& state) {
    BoardTerminal terminal;
    auto port = openBoardPort(terminal);
    if (!port) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::array<std::uint8_t, 1024> chunk{};
    for (auto _ : state) {
        const auto got = port->read(chunk);
        if (!got || *got != 0) {
            state.SkipWithError("the idle line read something, or failed");
            break;
        }
        benchmark::DoNotOptimize(chunk);
    }
}
BENCHMARK(tickReadingNothing);

} // namespace
