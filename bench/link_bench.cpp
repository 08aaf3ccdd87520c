#include "bench/allocation_count.h"
#include "link/board_format.h"
#include "link/port_connection.h"
#include "link/receiver.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"
#include "tests/support/pty_pair.h"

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

// The window as it stands at a tick: mixed sensor types, channel 1 plotted, LOG DATA off.
TickInputs windowInputs(std::string_view counter) {
    TickInputs inputs;
    inputs.packetCount = counter;
    inputs.types = {ChannelType{true, false}, ChannelType{false, true}, ChannelType{true, true},
                    ChannelType{true, false}, ChannelType{false, false}};
    inputs.plotted = {true, false, false, false, false};
    inputs.elapsed = 125.0f;
    return inputs;
}

// One receiver tick that gets a whole frame: gather it, test it, count it, decode the five
// channels, make their label texts and the point of the plotted channel. The counter's text
// goes back in as the window's label would show it.
void tickAcceptingAFrame(benchmark::State& state) {
    const FrameBytes frame = boardFrame(kSecondMarker);
    Receiver receiver;
    std::string counter = "0";
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        const TickResult& result = receiver.tick(frame, windowInputs(counter));
        if (!result.shown || result.points().size() != 1) {
            state.SkipWithError("frame not accepted and decoded");
            break;
        }
        counter = result.packetCount;
        benchmark::DoNotOptimize(result.labels);
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(tickAcceptingAFrame);

// One tick whose 16 bytes carry the wrong second marker: gathered, tested, dropped.
void tickRejectingAFrame(benchmark::State& state) {
    const FrameBytes frame = boardFrame(kWrongSecondMarker);
    Receiver receiver;
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        const TickResult& result = receiver.tick(frame, windowInputs("0"));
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
    Receiver receiver;
    std::string counter = "0";
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        const TickResult& result = receiver.tick(read, windowInputs(counter));
        if (!result.counted) {
            state.SkipWithError("no frame found after the rejected one");
            break;
        }
        counter = result.packetCount;
        benchmark::DoNotOptimize(result.labels);
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(tickRealigningOntoAFrame);

// The port's side of a tick, on a real pseudo-terminal opened and configured as the window
// opens the board's port.
class NoWindow final : public ConnectionControls {
public:
    void setIndicator(Indicator) override {}
    void markStart() override {}
    void setRetryTimerEnabled(bool) override {}
    void setPollTimerEnabled(bool) override {}
};

// The board's end of the line is the pseudo-terminal the tests use.
using BoardTerminal = vesta::test::PtyPair;

std::unique_ptr<SerialPort> openBoardPort(const BoardTerminal& terminal) {
    auto port = makeSystemSerialPort();
    NoWindow controls;
    openPort(*port, terminal.slavePath(), controls);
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
