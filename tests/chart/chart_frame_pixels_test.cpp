// The frame as drawn on a surface of the chart's inner size, read back pixel by pixel. The
// places looked at are the frame's own numbers, written out here and in frame_coordinates.h.

#include "chart/chart_frame.h"
#include "chart/chart_surface.h"
#include "chart/point_plot.h"
#include "tests/chart/frame_coordinates.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace vesta::chart {
namespace {

constexpr int kWidth = 677;
constexpr int kHeight = 277;

// The axes, each overshooting the other by 6 pixels: x from (40, 261) to (632, 261), y from
// (46, 18) to (46, 267). Temperature ticks run from x 40 to 52 and their grid lines on to 632;
// time ticks from y 265 up to 255 and their grid lines on up to 24.
constexpr int kXAxisLeft = 40;
constexpr int kXAxisRight = 632;
constexpr int kXAxisRow = 261;
constexpr int kYAxisColumn = 46;
constexpr int kYAxisTopRow = 18;
constexpr int kYAxisBottomRow = 267;
constexpr int kTickLeft = 40;
constexpr int kTickRight = 52;
constexpr int kGridRight = 632;
constexpr int kTickBottom = 265;
constexpr int kTickTop = 255;
constexpr int kGridTop = 24;

QRgb at(const ChartSurface& surface, int x, int y) {
    return surface.image().pixel(x, y);
}

class FramePixels : public testing::TestWithParam<bool> {
protected:
    FramePixels() { drawChartFrame(m_surface, anyLm335(), 100); }

    bool anyLm335() const { return GetParam(); }
    std::span<const test::ScaleRow> rows() const { return test::scaleRows(anyLm335()); }

    // Every pixel the frame's lines cover; all of them are horizontal or vertical.
    std::set<std::pair<int, int>> linePixels() const {
        std::set<std::pair<int, int>> pixels;
        auto horizontal = [&](int x1, int x2, int y) {
            for (int x = x1; x <= x2; ++x)
                pixels.insert({x, y});
        };
        auto vertical = [&](int x, int y1, int y2) {
            for (int y = y1; y <= y2; ++y)
                pixels.insert({x, y});
        };
        horizontal(kXAxisLeft, kXAxisRight, kXAxisRow);
        vertical(kYAxisColumn, kYAxisTopRow, kYAxisBottomRow);
        for (const test::ScaleRow& row : rows())
            horizontal(kTickLeft, kGridRight, row.row);
        for (const test::TimeTick& tick : test::kTimeTicks)
            vertical(tick.column, kGridTop, kTickBottom);
        return pixels;
    }

    // Checks that a text's black ink begins inside the box that starts at its corner: some
    // ink within a 20 x 14 box, close to its top-left, and none in the column to its left or
    // the row above it. Line pixels do not count as ink.
    void expectTextAt(QPoint corner, const QString& what,
                      const std::set<std::pair<int, int>>& lines) const {
        SCOPED_TRACE(what.toStdString());
        auto ink = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < kWidth && y < kHeight &&
                   at(m_surface, x, y) == kFrameBlack && lines.count({x, y}) == 0;
        };
        int left = 1000;
        int top = 1000;
        for (int y = corner.y(); y < corner.y() + 14; ++y) {
            for (int x = corner.x(); x < corner.x() + 20; ++x) {
                if (ink(x, y)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
            }
        }
        ASSERT_LT(left, 1000) << "no ink near " << corner.x() << ", " << corner.y();
        EXPECT_LE(left - corner.x(), 3);
        EXPECT_LE(top - corner.y(), 5);
        for (int y = corner.y() - 1; y < corner.y() + 14; ++y)
            EXPECT_FALSE(ink(corner.x() - 1, y)) << "ink left of the corner at row " << y;
        for (int x = corner.x(); x < corner.x() + 20; ++x)
            EXPECT_FALSE(ink(x, corner.y() - 1)) << "ink above the corner at column " << x;
    }

    ChartSurface m_surface{kWidth, kHeight};
};

TEST_P(FramePixels, AxesAreBlackAlongTheirWholeLength) {
    for (int x = kXAxisLeft; x <= kXAxisRight; ++x)
        ASSERT_EQ(at(m_surface, x, kXAxisRow), kFrameBlack) << "x axis at " << x;
    for (int y = kYAxisTopRow; y <= kYAxisBottomRow; ++y)
        ASSERT_EQ(at(m_surface, kYAxisColumn, y), kFrameBlack) << "y axis at " << y;
    // Nothing beyond the ends.
    EXPECT_NE(at(m_surface, kXAxisLeft - 1, kXAxisRow), kFrameBlack);
    EXPECT_NE(at(m_surface, kXAxisRight + 1, kXAxisRow), kFrameBlack);
    EXPECT_NE(at(m_surface, kYAxisColumn, kYAxisTopRow - 1), kFrameBlack);
    EXPECT_NE(at(m_surface, kYAxisColumn, kYAxisBottomRow + 1), kFrameBlack);
}

TEST_P(FramePixels, TemperatureTicksBlackAndGridGreyOnTheirRows) {
    for (const test::ScaleRow& scale : rows()) {
        SCOPED_TRACE(scale.value);
        const int row = scale.row;
        for (int x = kTickLeft; x < kTickRight; ++x)
            ASSERT_EQ(at(m_surface, x, row), kFrameBlack) << "tick at " << x;
        if (!scale.grid)
            continue;
        for (int x = kTickRight; x <= kGridRight; ++x)
            ASSERT_EQ(at(m_surface, x, row), kGridGrey) << "grid at " << x;
        EXPECT_NE(at(m_surface, kGridRight + 1, row), kGridGrey);
        // The rows beside a fractional line stay untouched between the vertical lines.
        EXPECT_EQ(at(m_surface, 60, row - 1), ChartSurface::kBackgroundColour);
        EXPECT_EQ(at(m_surface, 60, row + 1), ChartSurface::kBackgroundColour);
    }
}

TEST_P(FramePixels, TimeTicksBlackAndGridGreyOnTheirColumns) {
    for (const test::TimeTick& tick : test::kTimeTicks) {
        SCOPED_TRACE(tick.step);
        const int column = tick.column;
        for (int y = kTickTop + 1; y <= kTickBottom; ++y)
            ASSERT_EQ(at(m_surface, column, y), kFrameBlack) << "tick at " << y;
        if (tick.step == 0)
            continue;
        // The grid line is drawn after its tick and shares the pixel at 255.
        for (int y = kGridTop; y <= kTickTop; ++y)
            ASSERT_EQ(at(m_surface, column, y), kGridGrey) << "grid at " << y;
        EXPECT_NE(at(m_surface, column, kGridTop - 1), kGridGrey);
    }
    // 192.5 goes to the even 192, 70.41666 to 70.
    EXPECT_EQ(at(m_surface, 192, 100), kGridGrey);
    EXPECT_NE(at(m_surface, 193, 100), kGridGrey);
    EXPECT_EQ(at(m_surface, 70, 100), kGridGrey);
}

TEST_P(FramePixels, NoGridLineOnTheLowestValueNorAtStepZero) {
    // The lowest value, 0 or -30, lies on the x axis's row.
    const int lowestRow = rows().front().row;
    for (int x = kTickRight; x <= kGridRight; ++x)
        ASSERT_NE(at(m_surface, x, lowestRow), kGridGrey) << x;
    for (int y = kGridTop; y <= kTickTop; ++y)
        ASSERT_EQ(at(m_surface, kYAxisColumn, y), kFrameBlack) << y;
}

TEST_P(FramePixels, OnlyBlackGreyAndBackgroundAreUsed) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const QRgb pixel = at(m_surface, x, y);
            const bool known = pixel == kFrameBlack || pixel == kGridGrey ||
                               pixel == ChartSurface::kBackgroundColour ||
                               (pixel == 0xFFFFFFFF && x < 10 && y < 8);
            ASSERT_TRUE(known) << x << ", " << y << ": " << std::hex << pixel;
        }
    }
}

TEST_P(FramePixels, EachLabelStartsAtItsCorner) {
    const auto lines = linePixels();
    expectTextAt(
        QPoint(test::kUnitLabelX, anyLm335() ? test::kUnitLabelYLm335 : test::kUnitLabelYLm35),
        QStringLiteral("unit"), lines);
    for (const test::ScaleRow& row : rows())
        expectTextAt(QPoint(row.labelX, row.labelY), QString::fromLatin1(row.label), lines);
    for (const test::MinuteLabel& label : test::kMinuteLabels)
        expectTextAt(QPoint(label.x, test::kMinuteLabelY), QString::fromLatin1(label.text), lines);
    expectTextAt(QPoint(test::kMinutiX, test::kMinuteLabelY), QStringLiteral("Minuti"), lines);
}

TEST_P(FramePixels, FrameStartsByClearingAndEndsBlack) {
    m_surface.pset(300, 100, QColor(255, 0, 0));
    m_surface.setDrawColor(QColor(1, 2, 3));
    drawChartFrame(m_surface, anyLm335(), 100);
    EXPECT_EQ(at(m_surface, 300, 100), ChartSurface::kBackgroundColour);
    // What is drawn next, with the colour left behind, comes out black.
    m_surface.line(300, 100, 300, 100);
    EXPECT_EQ(at(m_surface, 300, 100), qRgb(0, 0, 0));
    // The small white picture of a new chart is still there beneath the frame.
    EXPECT_EQ(at(m_surface, 9, 7), 0xFFFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(BothModes, FramePixels, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Lm335" : "Lm35";
                         });

TEST(FrameOverSnapshot, OldFrameStaysVisibleBeneathTheNewOne) {
    ChartSurface surface(kWidth, kHeight);
    drawChartFrame(surface, false, 100);
    surface.makeImageBackground();
    drawChartFrame(surface, true, 100);
    // Grid rows of both scales: lm35's 10 at 237.3, lm335's -20 at 242.4.
    EXPECT_EQ(at(surface, 300, 237), kGridGrey);
    EXPECT_EQ(at(surface, 300, 242), kGridGrey);
}

TEST(FramePoints, PointOfChannelOneLandsRedAtItsPlace) {
    ChartSurface surface(kWidth, kHeight);
    drawChartFrame(surface, false, 100);
    // 150 minutes, 50 degrees: (340, 143.5) goes to the pixel (340, 144).
    plotPoint(surface, 9000, 50, false, 100, 1);
    EXPECT_EQ(at(surface, 340, 144), qRgb(255, 0, 0));
    EXPECT_NE(at(surface, 340, 143), qRgb(255, 0, 0));
    EXPECT_NE(at(surface, 340, 145), qRgb(255, 0, 0));
    EXPECT_NE(at(surface, 339, 144), qRgb(255, 0, 0));
    EXPECT_NE(at(surface, 341, 144), qRgb(255, 0, 0));
    // The point's colour is not left behind: the next line comes out black.
    surface.line(200, 100, 200, 100);
    EXPECT_EQ(at(surface, 200, 100), qRgb(0, 0, 0));
}

TEST(FramePoints, ZeroDegreesInLm35LandsJustBelowTheAxis) {
    ChartSurface surface(kWidth, kHeight);
    drawChartFrame(surface, false, 100);
    plotPoint(surface, 0, 0, false, 100, 2);
    EXPECT_EQ(at(surface, 47, 262), qRgb(0, 0, 255));
    EXPECT_EQ(at(surface, 47, kXAxisRow), kFrameBlack);
}

} // namespace
} // namespace vesta::chart
