#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesta::chart {

class ChartSurface;

// The chart's fixed frame: axes, the temperature scale on the left, the time scale at the bottom.
// The functions below are the whole of its geometry; drawChartFrame draws them in order.
// Text positions are whole pixels: computed in double, rounded half to even.
// Line coordinates are floats: computed in double, rounded to float once.

inline constexpr QRgb kFrameBlack = 0xFF000000;
inline constexpr QRgb kGridGrey = 0xFFB1B1B1; // RGB 177, 177, 177

// Axes, each overshooting the other by 6 pixels.
inline constexpr int kAxisLeft = 40;   // x axis from here...
inline constexpr int kAxisRight = 632; // ...to here, at kXAxisY
inline constexpr int kXAxisY = 261;
inline constexpr int kYAxisX = 46; // y axis from kYAxisTop to kYAxisBottom
inline constexpr int kYAxisTop = 18;
inline constexpr int kYAxisBottom = 267;

// Temperature ticks run from x 40 to 52, crossing the y axis; grid lines carry on to 632.
inline constexpr int kScaleTickLeft = 40;
inline constexpr int kScaleTickRight = 52;
inline constexpr int kScaleGridRight = 632;

// Time ticks run from y 265 up to 255, crossing the x axis; grid lines carry on up to 24.
inline constexpr int kTimeSteps = 24; // 12.5 minutes each, 300 minutes in all
inline constexpr int kTimeTickBottom = 265;
inline constexpr int kTimeTickTop = 255;
inline constexpr int kTimeGridTop = 24;
inline constexpr int kMinuteLabelY = 265;

// The scale's height in pixels and its lowest value: 0 in lm35 mode, -30 in lm335 mode.
struct TemperatureScale {
    int height = 237;
    int lowest = 0;
};
TemperatureScale temperatureScale(bool anyLm335);

// The values that get a label: lowest to fullScale inclusive, in steps of 10.
std::vector<int> scaleValues(bool anyLm335, std::int16_t fullScale);

// A value's label and its top-left corner; labels are right-aligned by hand.
QString scaleLabelText(int value);
QPoint scaleLabelPosition(int value, bool anyLm335, std::int16_t fullScale);
// The y of a value's tick and grid line.
float scaleLineY(int value, bool anyLm335, std::int16_t fullScale);
// False for the lowest value only: it sits on, or just above, the x axis.
bool hasScaleGridLine(int value, bool anyLm335);

// "°C", at the place a label for 105 would have.
QString unitLabelText();
QPoint unitLabelPosition(bool anyLm335, std::int16_t fullScale);

// Pixels per time step: 586 / 24 as a float.
float timeStep();
// The x of a step's tick and grid line.
float timeTickX(int step);
// False for step 0 only: it lies on the y axis.
bool hasTimeGridLine(int step);
// The minutes at even steps ("0", "25" ... "300"); nothing at odd steps.
std::optional<QString> minuteLabelText(int step);
// The top-left corner of a step's label.
QPoint minuteLabelPosition(int step);

QString minutesCaptionText(); // "Minuti"
QPoint minutesCaptionPosition();

// Clears the surface and draws the whole frame for the mode. Leaves the drawing colour black.
void drawChartFrame(ChartSurface& surface, bool anyLm335, std::int16_t fullScale);

} // namespace vesta::chart
