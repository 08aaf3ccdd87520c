#include "bench/allocation_count.h"
#include "link/frame_assembler.h"
#include "link/reading_text.h"
#include "link/sensor_frame.h"

#include <array>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace vesta::link;

FrameBytes boardFrame(std::uint8_t secondMarker) {
    FrameBytes frame{};
    frame[0] = kStartMarker;
    const std::array<std::uint16_t, 5> readings{61, 600, 1023, 32, 150};
    for (std::size_t k = 1; k <= 5; ++k) {
        frame[2 * k] = static_cast<std::uint8_t>(readings[k - 1] & 0xFF);
        frame[2 * k + 1] = static_cast<std::uint8_t>(readings[k - 1] >> 8);
    }
    frame[12] = secondMarker;
    return frame;
}

// One receiver tick that gets a whole frame: gather it, test it, count it, decode the five
// channels and make their label texts.
void tickAcceptingAFrame(benchmark::State& state) {
    const FrameBytes frame = boardFrame(kSecondMarker);
    const ChannelTypes types{ChannelType{true, false}, ChannelType{false, true},
                             ChannelType{true, true}, ChannelType{true, false},
                             ChannelType{false, false}};
    FrameAssembler assembler;
    std::string counter = "0";
    std::array<std::string, kChannelCount> labels;
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        if (assembler.append(frame) != FrameAssembler::Outcome::Accepted) {
            state.SkipWithError("frame not accepted");
            break;
        }
        counter = nextPacketCount(counter);
        const auto temperatures = decodeFrame(assembler.frame(), types);
        if (!temperatures) {
            state.SkipWithError("frame not decoded");
            break;
        }
        for (std::size_t k = 0; k < kChannelCount; ++k) {
            labels[k] = temperatureText((*temperatures)[k], ".");
        }
        benchmark::DoNotOptimize(labels);
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(tickAcceptingAFrame);

// One tick whose 16 bytes carry the wrong second marker: gathered, tested, dropped.
void tickRejectingAFrame(benchmark::State& state) {
    const FrameBytes frame = boardFrame(0x20);
    FrameAssembler assembler;
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        const auto outcome = assembler.append(frame);
        if (outcome != FrameAssembler::Outcome::Rejected) {
            state.SkipWithError("frame not rejected");
            break;
        }
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(tickRejectingAFrame);

} // namespace
