#pragma once

#include "core/sample.h"
#include "link/board_format.h"

#include <QColor>
#include <array>
#include <cstdint>
#include <optional>

namespace vesta::chart {

class ChartSurface;

// Where a reading lands on the chart, in single-precision pixels. The point sits one pixel to
// the right of and one below the frame's own place for the same time and temperature.
struct PointPosition {
    float x = 0;
    float y = 0;   // height as tested against the plotted range
    float row = 0; // y + 25, the row handed to the surface
};

// The place of a reading taken sec seconds after acquisition start with value val, or nothing
// when the value is outside the plotted range (in lm35 mode 0 up to just below fullScale, in
// lm335 mode about -30.22 up to just below it). Times are not limited: the surface drops what
// falls off its edges.
std::optional<PointPosition> pointPosition(float sec, float val, bool anyLm335,
                                           std::int16_t fullScale);

// Colour of the points of channel 1 to kChannelCount (red, blue, green, orange, teal); black
// otherwise.
QColor channelColour(int channel);

// Sets the pixel of one reading in its channel's colour; the drawing colour is left alone.
void plotPoint(ChartSurface& surface, float sec, float val, bool anyLm335, std::int16_t fullScale,
               int channel);

// Which channels go on the chart, channel 1 first.
using PlottedChannels = std::array<bool, link::kChannelCount>;

// The points of one sample, for the channels plotted. Channel 1 first: a later channel that
// falls on the same place owns the pixel.
void plotSample(ChartSurface& surface, const core::Sample& sample, const PlottedChannels& plotted,
                bool anyLm335, std::int16_t fullScale);

} // namespace vesta::chart
