/*
 * Keeps records, times and channel values as parallel columns sorted by time, and cuts them down
 * for drawing and statistics. seriesOf() sorts and then fills through append(), which calls
 * seriesOf() again only when the times come out of order. reduce() and statsOver() find their
 * half-open range by binary search, so both depend on that order.
 */
#include "viewer/view_series.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vesta::viewer {

// Gives size() when every time lies before t, so check before indexing.
std::size_t ViewSeries::lowerBound(double t) const {
    return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) -
                                    times.begin());
}

ViewSeries seriesOf(std::vector<files::LogRecord> records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const files::LogRecord& a, const files::LogRecord& b) {
                         return a.utcSeconds < b.utcSeconds;
                     });
    ViewSeries series;
    append(series, records);
    return series;
}

// All the columns grow together, so one index fits them all; 2150 hundredths become 21.5.
void append(ViewSeries& series, const std::vector<files::LogRecord>& more) {
    series.records.insert(series.records.end(), more.begin(), more.end());
    series.times.reserve(series.records.size());
    for (auto& channel : series.values)
        channel.reserve(series.records.size());
    for (const files::LogRecord& r : more) {
        series.times.push_back(static_cast<double>(r.utcSeconds));
        for (std::size_t k = 0; k < kChannels; ++k)
            series.values[k].push_back(static_cast<float>(r.hundredths[k]) / 100.0f);
    }
    // A clock set back while the log was followed would put a record before the last one.
    if (!std::is_sorted(series.times.begin(), series.times.end()))
        series = seriesOf(std::move(series.records));
}

// A range of 0 to 200 over 100 columns gives 0.5 columns a second, so a record at 51 lands in
// column 25. Without a width or a forward range the channels come back empty, and columns that no
// record falls in keep any false.
std::array<std::vector<Column>, kChannels> reduce(const ViewSeries& series, double t0, double t1,
                                                  int width) {
    std::array<std::vector<Column>, kChannels> columns;
    if (width <= 0 || !(t1 > t0))
        return columns;
    for (auto& channel : columns)
        channel.assign(static_cast<std::size_t>(width), Column{});
    const std::size_t from = series.lowerBound(t0);
    const std::size_t to = series.lowerBound(t1);
    const double perSecond = width / (t1 - t0);
    for (std::size_t i = from; i < to; ++i) {
        // Rounding could carry a time just under t1 to column width, one past the end.
        const auto c =
            std::min<std::size_t>(static_cast<std::size_t>((series.times[i] - t0) * perSecond),
                                  static_cast<std::size_t>(width - 1));
        for (std::size_t k = 0; k < kChannels; ++k) {
            const float v = series.values[k][i];
            Column& column = columns[k][c];
            if (!column.any) {
                column = Column{
                    v, v, v, v, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), true};
                continue;
            }
            column.last = v;
            column.lastIndex = static_cast<std::uint32_t>(i);
            column.low = std::min(column.low, v);
            column.high = std::max(column.high, v);
        }
    }
    return columns;
}

// An empty range leaves count at 0, which callers test before using the rest. The sum runs in
// double, as a float would lose digits over many records.
std::array<ChannelStats, kChannels> statsOver(const ViewSeries& series, double t0, double t1) {
    std::array<ChannelStats, kChannels> stats{};
    const std::size_t from = series.lowerBound(t0);
    const std::size_t to = series.lowerBound(t1);
    for (std::size_t k = 0; k < kChannels; ++k) {
        if (from >= to)
            continue;
        const auto begin = series.values[k].begin() + static_cast<std::ptrdiff_t>(from);
        const auto end = series.values[k].begin() + static_cast<std::ptrdiff_t>(to);
        const auto [low, high] = std::minmax_element(begin, end);
        stats[k].low = *low;
        stats[k].high = *high;
        stats[k].mean = std::accumulate(begin, end, 0.0) / static_cast<double>(to - from);
        stats[k].count = to - from;
    }
    return stats;
}

} // namespace vesta::viewer
