#include "chart/point_plot.h"

#include "chart/chart_frame.h"
#include "chart/chart_surface.h"

namespace vesta::chart {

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
    switch (channel) {
    case 1:
        return QColor(255, 0, 0);
    case 2:
        return QColor(0, 0, 255);
    case 3:
        return QColor(0, 255, 0);
    case 4:
        return QColor(255, 128, 0);
    case 5:
        return QColor(0, 192, 192);
    default:
        return QColor(0, 0, 0);
    }
}

void plotPoint(ChartSurface& surface, float sec, float val, bool anyLm335, std::int16_t fullScale,
               int channel) {
    if (const auto at = pointPosition(sec, val, anyLm335, fullScale))
        surface.pset(at->x, at->row, channelColour(channel));
}

} // namespace vesta::chart
