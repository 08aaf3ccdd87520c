#include "app/clock.h"

#include <cstdint>
#include <gtest/gtest.h>

#ifdef __linux__
#include <array>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace vesta::test {
namespace {

struct CarriedOnRow {
    const char* what;
    std::int64_t startEpochMsecs;
    std::int64_t startSteadyMsecs;
    std::int64_t nowSteadyMsecs;
    std::int64_t epochSeconds;
};

void PrintTo(const CarriedOnRow& row, std::ostream* out) {
    *out << row.what;
}

class CarriedOnTable : public ::testing::TestWithParam<CarriedOnRow> {};

TEST_P(CarriedOnTable, TheStartReadingGoesOnByTheSteadyCount) {
    const CarriedOnRow& row = GetParam();
    EXPECT_EQ(core::epochSecondsCarriedOn({row.startEpochMsecs, row.startSteadyMsecs},
                                          row.nowSteadyMsecs),
              row.epochSeconds);
}

// 1328605500000 is 2012-02-07 09:05:00 UTC.
INSTANTIATE_TEST_SUITE_P(
    Readings, CarriedOnTable,
    ::testing::Values(CarriedOnRow{"AtTheStart", 1328605500000, 7000, 7000, 1328605500},
                      CarriedOnRow{"JustShortOfASecond", 1328605500000, 7000, 7999, 1328605500},
                      // The start's own millisecond counts, as the seconds of the clock would.
                      CarriedOnRow{"StartLateInItsSecond", 1328605500999, 7000, 7001, 1328605501},
                      CarriedOnRow{"ThirtyDaysOnAnOldCount", 1328605500250, 3456000000000,
                                   3458592000000, 1331197500},
                      // Before 1970 the seconds are still rounded down.
                      CarriedOnRow{"BeforeTheEpoch", -1500, 0, 400, -2},
                      CarriedOnRow{"UpToTheEpoch", -1500, 0, 1500, 0}),
    [](const ::testing::TestParamInfo<CarriedOnRow>& row) { return std::string(row.param.what); });

#ifdef __linux__

std::int64_t msecsOn(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A machine that has slept for a day shows its boot-time count a day ahead of its monotonic one,
// which stops in suspend. A time namespace of its own gives a child process just that, so the
// program's steady reading there tells which of the two it follows.
TEST(SystemClock, TheSteadyCountGoesOnWhileTheComputerSleeps) {
    constexpr std::int64_t kSleptSeconds = 100000;
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(::pipe(pipeEnds.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after a fork from here on.
        ::close(pipeEnds[0]);
        if (::unshare(CLONE_NEWTIME) != 0) {
            ::_exit(2);
        }
        const int offsets = ::open("/proc/self/timens_offsets", O_WRONLY);
        const char kOffsets[] = "boottime 100000 0\n";
        if (offsets < 0 || ::write(offsets, kOffsets, sizeof kOffsets - 1) < 0) {
            ::_exit(2);
        }
        ::close(offsets);
        // The namespace takes in the children made from now on, not the one that made it.
        const pid_t inside = ::fork();
        if (inside == 0) {
            const app::SystemClock clock;
            const std::array<std::int64_t, 4> seen = {
                msecsOn(CLOCK_BOOTTIME), clock.read().steadyMsecs, msecsOn(CLOCK_BOOTTIME),
                msecsOn(CLOCK_MONOTONIC)};
            const bool sent = ::write(pipeEnds[1], seen.data(), sizeof seen) == sizeof seen;
            ::_exit(sent ? 0 : 1);
        }
        int status = 0;
        const bool ended = inside > 0 && ::waitpid(inside, &status, 0) == inside;
        ::_exit(ended && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    ::close(pipeEnds[1]);
    std::array<std::int64_t, 4> seen{};
    const ssize_t got = ::read(pipeEnds[0], seen.data(), sizeof seen);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "no time namespace here (it takes Linux 5.6 and CAP_SYS_ADMIN)";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof seen));
    const auto [bootBefore, steady, bootAfter, monotonic] = seen;
    ASSERT_GT(bootBefore - monotonic, (kSleptSeconds - 10) * 1000) << "the namespace took hold";
    EXPECT_GE(steady, bootBefore);
    EXPECT_LE(steady, bootAfter);
}

#endif

} // namespace
} // namespace vesta::test
