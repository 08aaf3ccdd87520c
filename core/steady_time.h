#pragma once

#include <cstdint>

namespace vesta::core {

// Milliseconds since the computer started, sleep and hibernation included. Setting the clock
// does not move it. CLOCK_BOOTTIME on Linux, GetTickCount64 on Windows. The plain monotonic
// clocks (CLOCK_MONOTONIC, std::chrono::steady_clock, QElapsedTimer's default) stop during a
// Linux suspend, which would shorten the chart's time axis.
std::int64_t bootTimeMsecs();

} // namespace vesta::core
