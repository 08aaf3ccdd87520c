// The system clock's reading: the local date and time, which names the files and gives the time
// of day, taken with the boot-time count the elapsed time comes from, so that setting the clock
// moves neither the count nor the chart. The window tick benchmark runs
// on a fixed clock and so leaves these out.

#include "app/clock.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vesta;

void localDateAndTime(benchmark::State& state) {
    const app::SystemClock clock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::epochSeconds(clock.read().epochMsecs));
    }
}
BENCHMARK(localDateAndTime);

void bootTimeCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::bootTimeMsecs());
    }
}
BENCHMARK(bootTimeCount);

// What a frame's elapsed time costs: the boot-time count carried on from the start.
void elapsedFromTheStart(benchmark::State& state) {
    const app::SystemClock clock;
    const core::ClockReading startReading = clock.read();
    const core::StartMark start{startReading.epochMsecs, startReading.steadyMsecs};
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::epochSecondsCarriedOn(start, core::bootTimeMsecs()) -
                                 core::epochSeconds(start.epochMsecs));
    }
}
BENCHMARK(elapsedFromTheStart);

} // namespace
