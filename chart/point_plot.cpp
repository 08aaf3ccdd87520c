#include "chart/point_plot.h"

#include "chart/chart_frame.h"
#include "chart/chart_surface.h"
#include "link/board_format.h"

#include <iterator>

namespace vesta::chart {

namespace {

// The points' colours, channel 1 first.
constexpr QRgb kChannelColours[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0),
                                    qRgb(255, 128, 0), qRgb(0, 192, 192)};
static_assert(std::size(kChannelColours) == link::kChannelCount, "a channel without its colour");

} // namespace

std::optional<PointPosition> pointPosition(float sec, float val, bool anyLm335,
                                           std::int16_t fullScale) {
    // Each step is rounded to single precision on its own; the order of the operations and
    // the roundings decide which values at the edges of the range are still plotted.
    const float height = float(temperatureScale(anyLm335).height);

    const float minutesPart = float(double(sec) / 300.0 / 60.0);
    const float scaled = float(double(minutesPart) * 586.0);
    const float x = float(double(scaled) + 47.0);

    const float drop = float(double(val) / double(fullScale) * double(height));
    const float y = float(double(height) - double(drop));

    // The upper bound is 237 in both modes, so in lm335 mode a little below -30 still lands.
    if (!(y > 0.0f && y <= 237.0f))
        return std::nullopt;
    return PointPosition{x, y, float(double(y) + 25.0)};
}

QColor channelColour(int channel) {
    if (channel < 1 || channel > static_cast<int>(link::kChannelCount)) {
        return QColor(0, 0, 0);
    }
    return QColor(kChannelColours[channel - 1]);
}

void plotPoint(ChartSurface& surface, float sec, float val, bool anyLm335, std::int16_t fullScale,
               int channel) {
    if (const auto at = pointPosition(sec, val, anyLm335, fullScale))
        surface.pset(at->x, at->row, channelColour(channel));
}

void plotSample(ChartSurface& surface, const core::Sample& sample, const PlottedChannels& plotted,
                bool anyLm335, std::int16_t fullScale) {
    for (std::size_t k = 0; k < plotted.size(); ++k) {
        if (plotted[k]) {
            plotPoint(surface, sample.elapsed, sample.temperatures[k], anyLm335, fullScale,
                      static_cast<int>(k) + 1);
        }
    }
}

} // namespace vesta::chart
