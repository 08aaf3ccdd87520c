/*
 * Checks how a reading becomes a coloured pixel on the chart. The first tests call pointPosition
 * directly and pin its arithmetic, including the readings it answers with nothing. The later ones
 * pass readings through plotPoint onto a 677 by 277 surface and read the image back, so they also
 * cover rounding, overwriting and change notices. Each fixture test gets a new surface, but points
 * stay on it from call to call within a test.
 */
#include "chart/chart_surface.h"
#include "chart/point_plot.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vesta::chart {
namespace {

TEST(PointPosition, HorizontalPlaceOfElapsedTime) {
    const std::pair<float, float> cases[] = {
        {0.0f, 47.0f},        // acquisition start, beside the y axis at 46
        {750.0f, 71.41667f},  // the first tick
        {9000.0f, 340.0f},    // 150 minutes
        {18000.0f, 633.0f},   // 300 minutes, right of the last grid line
        {-600.0f, 27.46667f}, // before the start: among the scale labels
        {4500.0f, 193.5f},    // 75 minutes
    };
    for (const auto& [sec, x] : cases) {
        SCOPED_TRACE(sec);
        // The horizontal place must not depend on the sensor mode, so each time is tried in both.
        for (bool anyLm335 : {false, true}) {
            const auto position = pointPosition(sec, 50.0f, anyLm335, 100);
            ASSERT_TRUE(position.has_value());
            // The places follow 47 + 586 * sec / 18000, so 750 s gives 47 + 24.41667.
            EXPECT_NEAR(position->x, x, 1e-5);
        }
    }
}

TEST(PointPosition, SeventyFiveMinutesIsExactlyHalfway) {
    const auto position = pointPosition(4500.0f, 20.0f, false, 100);
    ASSERT_TRUE(position.has_value());
    // Compared exactly, because rounding to a pixel depends on the tie: anything just below 193.5
    // would go to column 193 instead of 194.
    EXPECT_EQ(position->x, 193.5f);
}

struct HeightCase {
    bool anyLm335;
    float val;
    std::optional<float> y; // nothing: the reading is not plotted
    float row;              // y + 25, the row handed to the surface
};

// In lm35 mode y is 237 - 2.37 * val, so 25 gives 177.75. In lm335 mode it is 182 - 1.82 * val, so
// 50 gives 91. A reading is plotted when y is above 0 and at most 237, so 100 is dropped and 0 in
// lm35 mode is kept.
TEST(PointPosition, VerticalPlaceAndPlottedRange) {
    const HeightCase cases[] = {
        {false, 0.0f, 237.0f, 262.0f},  {false, 25.0f, 177.75f, 202.75f},
        {false, 50.0f, 118.5f, 143.5f}, {false, 99.99f, 0.02371f, 25.02371f},
        {false, 100.0f, {}, 0},         {false, -0.01f, {}, 0},
        {true, -30.0f, 236.6f, 261.6f}, {true, -30.22f, {}, 0},
        {true, 0.0f, 182.0f, 207.0f},   {true, 50.0f, 91.0f, 116.0f},
        {true, 100.0f, {}, 0},          {false, 150.0f, {}, 0},
        {true, -40.0f, {}, 0},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.anyLm335 ? "lm335 " : "lm35 ") << c.val);
        const auto position = pointPosition(1000.0f, c.val, c.anyLm335, 100);
        ASSERT_EQ(position.has_value(), c.y.has_value());
        // Rows without a y have no position to compare, and their row value of 0 is only a filler.
        if (!position)
            continue;
        EXPECT_NEAR(position->y, *c.y, 2e-5);
        EXPECT_NEAR(position->row, c.row, 2e-5);
    }
}

TEST(PointPosition, ValuesJustInsideTheBoundsArePlotted) {
    // -30.22 lands at 237.0004, just past the bound; a little higher still lands.
    EXPECT_TRUE(pointPosition(0, -30.21f, true, 100).has_value());
    EXPECT_FALSE(pointPosition(0, -30.22f, true, 100).has_value());
    EXPECT_TRUE(pointPosition(0, 0.0f, false, 100).has_value());
    EXPECT_FALSE(pointPosition(0, -0.01f, false, 100).has_value());
    // Comparisons with NaN are false, so a check that only rejects values outside the bounds would
    // let it through.
    EXPECT_FALSE(pointPosition(0, std::nanf(""), false, 100).has_value());
}

TEST(ChannelColour, FullStrengthColoursOfTheFiveChannels) {
    EXPECT_EQ(channelColour(1), QColor(255, 0, 0));
    EXPECT_EQ(channelColour(2), QColor(0, 0, 255));
    EXPECT_EQ(channelColour(3), QColor(0, 255, 0));
    EXPECT_EQ(channelColour(4), QColor(255, 128, 0));
    EXPECT_EQ(channelColour(5), QColor(0, 192, 192));
}

class PlotOnSurface : public testing::Test {
protected:
    ChartSurface m_surface{677, 277};
};

TEST_F(PlotOnSurface, RowsPutOnWholePixels) {
    struct Case {
        float sec;
        float val;
        bool anyLm335;
        int x;
        int y;
    };
    const Case cases[] = {
        {750, 99.99f, false, 71, 25}, // 71.41667, 25.02371
        {4500, 25, false, 194, 203},  // 193.5 to the even 194; 202.75
        {9000, 50, false, 340, 144},  // 143.5 to the even 144
        {0, -30, true, 47, 262},      // 261.6
        {18000, 50, true, 633, 116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sec << ", " << c.val);
        // Points of earlier cases would otherwise be counted below.
        m_surface.clear();
        plotPoint(m_surface, c.sec, c.val, c.anyLm335, 100, 3);
        EXPECT_EQ(m_surface.image().pixel(c.x, c.y), qRgb(0, 255, 0));
        int coloured = 0;
        for (int y = 0; y < 277; ++y) {
            for (int x = 0; x < 677; ++x)
                coloured += m_surface.image().pixel(x, y) == qRgb(0, 255, 0) ? 1 : 0;
        }
        // One reading colours exactly one pixel, with no marker around it.
        EXPECT_EQ(coloured, 1);
    }
}

TEST_F(PlotOnSurface, LaterChannelOwnsASharedPixel) {
    for (int channel = 1; channel <= 5; ++channel)
        plotPoint(m_surface, 9000, 50, false, 100, channel);
    EXPECT_EQ(m_surface.image().pixel(340, 144), qRgb(0, 192, 192));
    // Channel 1 takes the pixel back, so the order of the calls decides and not the channel
    // number.
    plotPoint(m_surface, 9000, 50, false, 100, 1);
    EXPECT_EQ(m_surface.image().pixel(340, 144), qRgb(255, 0, 0));
}

TEST_F(PlotOnSurface, DroppedReadingsAndPlacesOffTheSurfaceLeaveItUnchanged) {
    const QImage before = m_surface.image().copy();
    int changes = 0;
    // Counted as well as compared, since a notice without any changed pixel would not show in the
    // image.
    m_surface.setChangeListener([&](const QRect&) { ++changes; });
    plotPoint(m_surface, 9000, 100, false, 100, 1);    // the full-scale value
    plotPoint(m_surface, 9000, -0.01f, false, 100, 1); // below zero in lm35 mode
    // 47 - 97.67 is about column -51.
    plotPoint(m_surface, -3000, 50, false, 100, 1);    // far left of the surface
    plotPoint(m_surface, 36000, 50, false, 100, 1);    // 600 minutes, off the right edge
    EXPECT_EQ(m_surface.image(), before);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace vesta::chart
