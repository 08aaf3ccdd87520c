#include "core/clock.h"

#include <cctype>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace vesta::core {
namespace {

struct ElapsedRow {
    const char* what;
    std::int64_t start; // seconds since the epoch
    std::int64_t now;
    float elapsed;
};

void PrintTo(const ElapsedRow& row, std::ostream* out) {
    *out << row.what;
}

class ElapsedSecondsTable : public ::testing::TestWithParam<ElapsedRow> {};

TEST_P(ElapsedSecondsTable, CountsFromTheStartMoment) {
    EXPECT_EQ(elapsedSeconds(GetParam().now, GetParam().start), GetParam().elapsed);
}

// 1328572800 is 2012-02-07 00:00:00 UTC.
INSTANTIATE_TEST_SUITE_P(
    Moments, ElapsedSecondsTable,
    ::testing::Values(ElapsedRow{"at the start", 1328605500, 1328605500, 0.0f},
                      ElapsedRow{"one hour in", 1328572800, 1328576400, 3600.0f},
                      ElapsedRow{"within a day", 1328617800, 1328618096, 296.0f},
                      // Started at 20:00:00, the frame at 0:00:00 the next day.
                      ElapsedRow{"across midnight", 1328644800, 1328659200, 14400.0f},
                      ElapsedRow{"a day and ten seconds", 1328655600, 1328742010, 86410.0f},
                      // Past 2^24 s the count is as close as single precision comes.
                      ElapsedRow{"beyond 194 days", 0, 16777217, 16777216.0f},
                      // Only a clock set back by hand comes before the start.
                      ElapsedRow{"clock set back", 1328605500, 1328605440, -60.0f}),
    [](const ::testing::TestParamInfo<ElapsedRow>& row) {
        std::string name = row.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

} // namespace
} // namespace vesta::core
