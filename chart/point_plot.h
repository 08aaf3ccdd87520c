#pragma once

#include "core/sample.h"
#include "link/board_format.h"

#include <QColor>
#include <array>
#include <cstdint>
#include <optional>

namespace vesta::chart {

class ChartSurface;

// Where a reading lands, in float pixels: one right of and one below the frame's own place for
// the same time and temperature.
struct PointPosition {
    float x = 0;
    float y = 0;   // height as tested against the plotted range
    float row = 0; // y + 25, the row handed to the surface
};

// The place of value val taken sec seconds after the start. Nothing when val is outside the
// plotted range: from 0 (lm35) or about -30.22 (lm335) up to just below fullScale. Times are not
// limited; the surface drops what falls off its edges.
std::optional<PointPosition> pointPosition(float sec, float val, bool anyLm335,
                                           std::int16_t fullScale);

// The points' colour of channel 1 to kChannelCount (red, blue, green, orange, teal); black for
// any other number.
QColor channelColour(int channel);

// Sets one reading's pixel in its channel's colour. The drawing colour is left alone.
void plotPoint(ChartSurface& surface, float sec, float val, bool anyLm335, std::int16_t fullScale,
               int channel);

// Which channels go on the chart, channel 1 first.
using PlottedChannels = std::array<bool, link::kChannelCount>;

// Plots the sample's points of the plotted channels, channel 1 first, so a later channel on the
// same place owns the pixel.
void plotSample(ChartSurface& surface, const core::Sample& sample, const PlottedChannels& plotted,
                bool anyLm335, std::int16_t fullScale);

} // namespace vesta::chart
