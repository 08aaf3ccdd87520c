#include "net/stall_rule.h"

#include <gtest/gtest.h>
#include <vector>

namespace vesta::net::detail {
namespace {

// Two seconds to connect; then at least 100 bytes a second over each stretch of three seconds.
constexpr TransferLimits kLimits{
    .connectTimeoutSeconds = 2, .stallBytesPerSecond = 100, .stallSeconds = 3};
constexpr std::uint64_t kStart = 50'000;

struct Look {
    std::uint64_t afterMs; // since the start
    std::uint64_t bytes;   // moved so far
    bool stalled;
};

struct StallCase {
    const char* name;
    // When the server had the request, since the start; -1: never.
    long long connectedAfterMs;
    std::vector<Look> looks;
};

void PrintTo(const StallCase& c, std::ostream* out) {
    *out << c.name;
}

class StallRuleCases : public ::testing::TestWithParam<StallCase> {};

TEST_P(StallRuleCases, GivesUpExactlyWhenTheLimitsSay) {
    const StallCase& c = GetParam();
    StallRule rule(kLimits, kStart);
    if (c.connectedAfterMs >= 0) {
        rule.connected(kStart + static_cast<std::uint64_t>(c.connectedAfterMs));
    }
    for (const Look& look : c.looks) {
        EXPECT_EQ(rule.stalled(kStart + look.afterMs, look.bytes), look.stalled)
            << "at " << look.afterMs << " ms with " << look.bytes << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StallRuleCases,
    ::testing::Values(
        StallCase{"NoAnswerWithinTheConnectTimeOut", -1, {{1999, 0, false}, {2000, 0, true}}},
        // Once connected, the connect time-out no longer applies.
        StallCase{"ConnectedLateStillGetsAWholeStretch",
                  1500,
                  {{2000, 0, false}, {4499, 0, false}, {4500, 0, true}}},
        // Two bytes a second: six bytes in the first stretch, far short of three hundred.
        StallCase{"TwoBytesASecond", 0, {{1000, 2, false}, {2999, 6, false}, {3000, 6, true}}},
        // Exactly the rate is enough; each stretch starts where the last one ended.
        StallCase{
            "AtTheRateGoesOn", 0, {{3000, 300, false}, {6000, 600, false}, {9000, 899, true}}},
        // A fast stretch does not pay for a slow one after it.
        StallCase{"FastThenSilent",
                  0,
                  {{3000, 100'000, false}, {5999, 100'000, false}, {6000, 100'000, true}}},
        // A look that comes late measures the rate over the longer stretch.
        StallCase{"LateLookMeasuresTheWholeStretch", 0, {{10'000, 999, true}}},
        StallCase{"LateLookFastEnough", 0, {{10'000, 1000, false}, {12'999, 1000, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesta::net::detail
