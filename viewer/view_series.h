#pragma once

#include "files/log_reader.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesta::viewer {

constexpr std::size_t kChannels = link::kChannelCount;
// Lines further apart than this leave a gap in the plot.
constexpr double kGapSeconds = 60.0;

// The records in time order, as columns the drawing walks through.
struct ViewSeries {
    std::vector<files::LogRecord> records;
    std::vector<double> times; // UTC seconds
    std::array<std::vector<float>, kChannels> values;

    bool empty() const { return times.empty(); }
    std::size_t size() const { return times.size(); }
    // Index of the first record at or after `t`.
    std::size_t lowerBound(double t) const;
    // Whether nothing is drawn between record i - 1 and record i: a gap or a new run.
    bool breakBefore(std::size_t i) const {
        return times[i] - times[i - 1] > kGapSeconds || records[i].run != records[i - 1].run;
    }
};

// Sorted by their moments; records of one moment keep their order.
ViewSeries seriesOf(std::vector<files::LogRecord> records);
// Adds records that come after those already there.
void append(ViewSeries& series, const std::vector<files::LogRecord>& more);

// One pixel column of one channel: what the lines that fall in it reach.
struct Column {
    float first = 0;
    float last = 0;
    float low = 0;
    float high = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t lastIndex = 0;
    bool any = false;
};

// The series over [t0, t1) reduced to `width` columns, per channel: the first, last, lowest and
// highest value of each column are all a line plot at that width can show.
std::array<std::vector<Column>, kChannels> reduce(const ViewSeries& series, double t0, double t1,
                                                  int width);

struct ChannelStats {
    float low = 0;
    float high = 0;
    double mean = 0;
    std::size_t count = 0;
};
std::array<ChannelStats, kChannels> statsOver(const ViewSeries& series, double t0, double t1);

} // namespace vesta::viewer
