/*
 * Compares the functions that place the chart's scales, labels and captions with the tables in
 * frame_coordinates.h, without drawing a pixel. The temperature tests run both scales through one
 * shared helper, then add cases the tables lack: other full scales and labels of four or five
 * characters. The time tests walk the ticks and minute labels step by step. Line heights and tick
 * positions are compared as exact floats, so a change in how they are rounded can fail here even
 * when the drawn pixel stays the same.
 */
#include "chart/chart_frame.h"
#include "tests/chart/frame_coordinates.h"

#include <gtest/gtest.h>

namespace vesta::chart {
namespace {

using test::kLm335Rows;
using test::kLm35Rows;
using test::ScaleRow;

// The table also fixes the set and order of the values: they are gathered row by row and compared
// with scaleValues at the end, so a missing, extra or misplaced value fails too.
template <std::size_t N> void expectScale(const ScaleRow (&rows)[N], bool anyLm335) {
    std::vector<int> expectedValues;
    for (const ScaleRow& row : rows) {
        SCOPED_TRACE(row.value);
        expectedValues.push_back(row.value);
        EXPECT_EQ(scaleLabelText(row.value), QString::fromLatin1(row.label));
        EXPECT_EQ(scaleLabelPosition(row.value, anyLm335, 100), QPoint(row.labelX, row.labelY));
        // The line heights are single-precision: the float nearest the decimal value.
        EXPECT_EQ(scaleLineY(row.value, anyLm335, 100), row.lineY);
        EXPECT_EQ(hasScaleGridLine(row.value, anyLm335), row.grid);
    }
    EXPECT_EQ(scaleValues(anyLm335, 100), expectedValues);
}

TEST(TemperatureScale, Lm35RowsFromZeroToFullScale) {
    EXPECT_EQ(temperatureScale(false).height, 237);
    EXPECT_EQ(temperatureScale(false).lowest, 0);
    expectScale(kLm35Rows, false);
}

TEST(TemperatureScale, Lm335RowsFromMinusThirty) {
    EXPECT_EQ(temperatureScale(true).height, 182);
    EXPECT_EQ(temperatureScale(true).lowest, -30);
    expectScale(kLm335Rows, true);
}

TEST(TemperatureScale, HalfwayLabelRoundsToEven) {
    // 136.5 exactly: half to even gives 136, not 137.
    EXPECT_EQ(scaleLabelPosition(50, false, 100).y(), 136);
}

TEST(TemperatureScale, UnitLabelStandsWhereOneHundredAndFiveWould) {
    // The literal is split because C is a hex digit and would otherwise be read as part of the B0
    // escape.
    EXPECT_EQ(unitLabelText(), QString::fromUtf8("\xC2\xB0"
                                                 "C"));
    EXPECT_EQ(unitLabelText().size(), 2);
    EXPECT_EQ(unitLabelPosition(false, 100), QPoint(test::kUnitLabelX, test::kUnitLabelYLm35));
    EXPECT_EQ(unitLabelPosition(true, 100), QPoint(test::kUnitLabelX, test::kUnitLabelYLm335));
}

// Labels of up to three characters start at 20. 1000 has four, so 20 - 8 = 12, and 10000 has five,
// so 4; a minus sign counts as a character.
TEST(TemperatureScale, LongLabelsMoveLeftEightPixelsPerExtraCharacter) {
    EXPECT_EQ(scaleLabelPosition(1000, false, 1000).x(), 12);
    EXPECT_EQ(scaleLabelPosition(1000, false, 1000).y(), 18);
    EXPECT_EQ(scaleLabelPosition(10000, false, 10000).x(), 4);
    EXPECT_EQ(scaleLabelPosition(-100, true, 1000).x(), 12);
    EXPECT_EQ(scaleLabelPosition(990, false, 1000).x(), 20);
}

TEST(TemperatureScale, FullScaleAlwaysLandsAtTheTopLine) {
    for (std::int16_t fullScale : {std::int16_t(50), std::int16_t(100), std::int16_t(200)}) {
        EXPECT_EQ(scaleLineY(fullScale, false, fullScale), 24.0f);
        EXPECT_EQ(scaleLineY(fullScale, true, fullScale), 24.0f);
    }
}

TEST(TimeScale, StepIsSingle586Over24) {
    EXPECT_EQ(timeStep(), 24.41666603f);
}

TEST(TimeScale, EveryTickAndGridLine) {
    ASSERT_EQ(std::size(test::kTimeTicks), std::size_t(kTimeSteps + 1));
    for (const test::TimeTick& tick : test::kTimeTicks) {
        SCOPED_TRACE(tick.step);
        EXPECT_EQ(timeTickX(tick.step), tick.x);
        EXPECT_EQ(hasTimeGridLine(tick.step), tick.step != 0);
    }
}

// The single-precision step decides two of them: see kMinuteLabels.
TEST(TimeScale, MinuteLabelsAtEvenStepsOnly) {
    for (const test::MinuteLabel& label : test::kMinuteLabels) {
        SCOPED_TRACE(label.step);
        const auto text = minuteLabelText(label.step);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromLatin1(label.text));
        EXPECT_EQ(minuteLabelPosition(label.step), QPoint(label.x, test::kMinuteLabelY));
    }
    // A step is 12.5 minutes, so odd steps fall on half minutes, such as 12.5 at step 1, and must
    // give no text.
    for (int step = 1; step < kTimeSteps; step += 2) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(minuteLabelText(step).has_value());
    }
}

TEST(TimeScale, MinutiCaption) {
    EXPECT_EQ(minutesCaptionText(), QStringLiteral("Minuti"));
    EXPECT_EQ(minutesCaptionPosition(), QPoint(test::kMinutiX, test::kMinuteLabelY));
}

} // namespace
} // namespace vesta::chart
