#include "core/steady_time.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace vesta::core {

std::int64_t bootTimeMsecs() {
#ifdef _WIN32
    // Counts through sleep and hibernation, in steps of the system timer (some 16 ms), far finer
    // than the whole seconds it is used for.
    return static_cast<std::int64_t>(GetTickCount64());
#else
    timespec now{};
    // CLOCK_BOOTTIME cannot fail where it exists (Linux 2.6.39 on); elsewhere the monotonic
    // clock is the nearest there is.
#ifdef CLOCK_BOOTTIME
    ::clock_gettime(CLOCK_BOOTTIME, &now);
#else
    ::clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
}

} // namespace vesta::core
