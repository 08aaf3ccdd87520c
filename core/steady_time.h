#pragma once

#include <cstdint>

namespace vesta::core {

// Milliseconds since the computer started, sleep and hibernation included, on a count that no
// setting of the date and time moves: CLOCK_BOOTTIME on Linux, GetTickCount64 on Windows. The
// plain monotonic clocks (CLOCK_MONOTONIC, std::chrono::steady_clock, QElapsedTimer's default)
// stop while a Linux machine is suspended, which would shorten the chart's time axis.
std::int64_t bootTimeMsecs();

} // namespace vesta::core
