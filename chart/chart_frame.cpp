/*
 * Turns a sensor mode and a full-scale value into the positions and texts of the chart's frame,
 * then draws them on a surface. The functions keep no state: each derives its result from its
 * arguments and the header's constants, so a single label or line can be computed alone. The mode
 * picks a height and a lowest value, which set all vertical scale positions, while horizontal time
 * positions depend on the step number alone. The full scale is a divisor and must not be zero.
 */
#include "chart/chart_frame.h"

#include "chart/chart_surface.h"

#include <QColor>
#include <cmath>

namespace vesta::chart {

namespace {

// A text position is worked out in double and put on the nearest whole pixel, half to even.
int textPixel(double position) {
    return static_cast<int>(std::nearbyint(position));
}

// Height above the scale's foot of a value, as the frame computes it everywhere: the quotient
// first, then times H, subtracted from H.
double scaleHeightOf(int value, int height, std::int16_t fullScale) {
    // The result grows downwards like the surface's y: fullScale gives 0, zero gives H, and a
    // negative value gives more than H.
    return double(height) - double(value) / double(fullScale) * double(height);
}

} // namespace

// The height spans 0 to fullScale only, so negative values need room below it. With a fullScale of
// 100, -30 lies 54.6 pixels under zero, at y 260.6, just above the x axis at 261.
TemperatureScale temperatureScale(bool anyLm335) {
    return anyLm335 ? TemperatureScale{182, -30} : TemperatureScale{237, 0};
}

// Empty when fullScale is below the lowest value.
std::vector<int> scaleValues(bool anyLm335, std::int16_t fullScale) {
    std::vector<int> values;
    for (int value = temperatureScale(anyLm335).lowest; value <= fullScale; value += 10)
        values.push_back(value);
    return values;
}

QString scaleLabelText(int value) {
    return QString::number(value);
}

QPoint scaleLabelPosition(int value, bool anyLm335, std::int16_t fullScale) {
    // Labels are right-aligned by hand: each character past three moves the text 8 pixels left.
    const qsizetype length = scaleLabelText(value).size();
    // The minus sign counts as a character: "-30" stays at 20, "1000" starts at 12.
    const int x = length > 3 ? 20 - 8 * (int(length) - 3) : 20;
    const int y =
        textPixel(scaleHeightOf(value, temperatureScale(anyLm335).height, fullScale) + 18);
    return {x, y};
}

float scaleLineY(int value, bool anyLm335, std::int16_t fullScale) {
    // The offset is 6 more than the label's 18, so a label's top sits 6 pixels above its line.
    // Zero in lm35 mode gives 237 + 24 = 261, exactly on the x axis.
    return float(scaleHeightOf(value, temperatureScale(anyLm335).height, fullScale) + 24);
}

bool hasScaleGridLine(int value, bool anyLm335) {
    return value != temperatureScale(anyLm335).lowest;
}

QString unitLabelText() {
    return QString(QChar(0x00B0)) + QLatin1Char('C');
}

QPoint unitLabelPosition(bool anyLm335, std::int16_t fullScale) {
    const int height = temperatureScale(anyLm335).height;
    // With lm35 and a fullScale of 100 this gives 6, 12 pixels above the label for 100.
    return {6, textPixel(double(height) - 105.0 / double(fullScale) * double(height) + 18)};
}

float timeStep() {
    return float(586.0 / 24.0);
}

float timeTickX(int step) {
    // Step 0 falls on the y axis at 46 and step 24 on the grid's right edge at 632.
    return float(double(step) * double(timeStep()) + 46);
}

bool hasTimeGridLine(int step) {
    return step != 0;
}

std::optional<QString> minuteLabelText(int step) {
    if (step % 2 != 0)
        return std::nullopt;
    // Multiplying first keeps the division exact at even steps: step 2 gives 600 / 24 = 25, while
    // 300 / 24 alone would truncate to 12.
    return QString::number(step * 300 / kTimeSteps);
}

QPoint minuteLabelPosition(int step) {
    // From the single-precision step, the product not rounded to float: step 18 lands on 477,
    // where the exact 477.5 would give 478.
    return {textPixel(double(step) * double(timeStep()) + 38), kMinuteLabelY};
}

QString minutesCaptionText() {
    return QStringLiteral("Minuti");
}

QPoint minutesCaptionPosition() {
    // One step past the last label, at x 648, so it stands clear of "300" at 624.
    return {textPixel(25.0 * double(timeStep()) + 38), kMinuteLabelY};
}

void drawChartFrame(ChartSurface& surface, bool anyLm335, std::int16_t fullScale) {
    const QColor black = QColor::fromRgb(kFrameBlack);
    const QColor grey = QColor::fromRgb(kGridGrey);

    // Clearing must come first, as it would erase anything already drawn.
    surface.clear();
    surface.setDrawColor(black);

    surface.line(kAxisLeft, kXAxisY, kAxisRight, kXAxisY);
    surface.line(kYAxisX, kYAxisTop, kYAxisX, kYAxisBottom);

    const QPoint unit = unitLabelPosition(anyLm335, fullScale);
    surface.text(unit.x(), unit.y(), unitLabelText());

    for (int value : scaleValues(anyLm335, fullScale)) {
        surface.setDrawColor(black);
        const QPoint at = scaleLabelPosition(value, anyLm335, fullScale);
        surface.text(at.x(), at.y(), scaleLabelText(value));
        const float y = scaleLineY(value, anyLm335, fullScale);
        surface.line(kScaleTickLeft, y, kScaleTickRight, y);
        surface.setDrawColor(grey);
        // The grid line starts on the tick's last pixel, which therefore ends up grey.
        if (hasScaleGridLine(value, anyLm335))
            surface.line(kScaleTickRight, y, kScaleGridRight, y);
    }

    for (int step = 0; step <= kTimeSteps; ++step) {
        surface.setDrawColor(black);
        const float x = timeTickX(step);
        surface.line(x, kTimeTickBottom, x, kTimeTickTop);
        if (hasTimeGridLine(step)) {
            surface.setDrawColor(grey);
            surface.line(x, kTimeTickTop, x, kTimeGridTop);
        }
        // The grid line may have left grey behind; the label needs black, and so does the caption
        // after the loop, which sets no colour itself.
        surface.setDrawColor(black);
        if (const auto label = minuteLabelText(step)) {
            const QPoint at = minuteLabelPosition(step);
            surface.text(at.x(), at.y(), *label);
        }
    }

    const QPoint caption = minutesCaptionPosition();
    surface.text(caption.x(), caption.y(), minutesCaptionText());
}

} // namespace vesta::chart
