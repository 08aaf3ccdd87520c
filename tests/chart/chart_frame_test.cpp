#include "chart/chart_frame.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vesta::chart {
namespace {

struct ScaleRow {
    int value;
    const char* label;
    int labelX;
    int labelY;
    float lineY;
    bool grid;
};

// Full scale 100: where each label, tick and grid line of the temperature scale goes.
constexpr ScaleRow kLm35Rows[] = {
    {0, "0", 20, 255, 261.0f, false},  {10, "10", 20, 231, 237.3f, true},
    {20, "20", 20, 208, 213.6f, true}, {30, "30", 20, 184, 189.9f, true},
    {40, "40", 20, 160, 166.2f, true}, {50, "50", 20, 136, 142.5f, true},
    {60, "60", 20, 113, 118.8f, true}, {70, "70", 20, 89, 95.1f, true},
    {80, "80", 20, 65, 71.4f, true},   {90, "90", 20, 42, 47.7f, true},
    {100, "100", 20, 18, 24.0f, true},
};

constexpr ScaleRow kLm335Rows[] = {
    {-30, "-30", 20, 255, 260.6f, false}, {-20, "-20", 20, 236, 242.4f, true},
    {-10, "-10", 20, 218, 224.2f, true},  {0, "0", 20, 200, 206.0f, true},
    {10, "10", 20, 182, 187.8f, true},    {20, "20", 20, 164, 169.6f, true},
    {30, "30", 20, 145, 151.4f, true},    {40, "40", 20, 127, 133.2f, true},
    {50, "50", 20, 109, 115.0f, true},    {60, "60", 20, 91, 96.8f, true},
    {70, "70", 20, 73, 78.6f, true},      {80, "80", 20, 54, 60.4f, true},
    {90, "90", 20, 36, 42.2f, true},      {100, "100", 20, 18, 24.0f, true},
};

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
    EXPECT_EQ(unitLabelText(), QString::fromUtf8("\xC2\xB0"
                                                 "C"));
    EXPECT_EQ(unitLabelText().size(), 2);
    EXPECT_EQ(unitLabelPosition(false, 100), QPoint(6, 6));
    EXPECT_EQ(unitLabelPosition(true, 100), QPoint(6, 9));
}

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
    EXPECT_EQ(timeStep(), 24.416666f);
    EXPECT_NE(double(timeStep()), 586.0 / 24.0);
}

TEST(TimeScale, EveryTickAndGridLine) {
    // The listed values of the time scale, then every step against the exact position.
    const std::pair<int, float> listed[] = {{0, 46.0f},   {1, 70.41666f},   {2, 94.83333f},
                                            {3, 119.25f}, {4, 143.66666f},  {5, 168.08333f},
                                            {6, 192.5f},  {23, 607.58331f}, {24, 632.0f}};
    for (const auto& [step, x] : listed) {
        SCOPED_TRACE(step);
        EXPECT_NEAR(timeTickX(step), x, 2e-5);
    }
    for (int step = 0; step <= kTimeSteps; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(timeTickX(step), float(step * double(timeStep()) + 46));
        EXPECT_NEAR(timeTickX(step), step * 586.0 / 24.0 + 46, 1e-4);
        EXPECT_EQ(hasTimeGridLine(step), step != 0);
    }
}

TEST(TimeScale, MinuteLabelsAtEvenStepsOnly) {
    const std::pair<const char*, int> labels[] = {
        {"0", 38},    {"25", 87},   {"50", 136},  {"75", 184},  {"100", 233},
        {"125", 282}, {"150", 331}, {"175", 380}, {"200", 429}, {"225", 477},
        {"250", 526}, {"275", 575}, {"300", 624},
    };
    for (int step = 0; step <= kTimeSteps; ++step) {
        SCOPED_TRACE(step);
        const auto text = minuteLabelText(step);
        if (step % 2 != 0) {
            EXPECT_FALSE(text.has_value());
            continue;
        }
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromLatin1(labels[step / 2].first));
        EXPECT_EQ(minuteLabelPosition(step), QPoint(labels[step / 2].second, 265));
    }
}

TEST(TimeScale, SinglePrecisionStepDecidesTheHalfwayLabels) {
    // With the exact step these would sit at 184.5 and 477.5, giving 184 and 478.
    EXPECT_EQ(std::nearbyint(6 * 586.0 / 24.0 + 38), 184);
    EXPECT_EQ(std::nearbyint(18 * 586.0 / 24.0 + 38), 478);
    EXPECT_EQ(minuteLabelPosition(6).x(), 184);
    EXPECT_EQ(minuteLabelPosition(18).x(), 477);
}

TEST(TimeScale, MinutiCaption) {
    EXPECT_EQ(minutesCaptionText(), QStringLiteral("Minuti"));
    EXPECT_EQ(minutesCaptionPosition(), QPoint(648, 265));
}

TEST(SensorType, AnyLm335BoxSwitchesTheMode) {
    EXPECT_FALSE(iflm335({false, false, false, false, false}));
    for (std::size_t k = 0; k < 5; ++k) {
        std::array<bool, 5> boxes{};
        boxes[k] = true;
        EXPECT_TRUE(iflm335(boxes)) << "channel " << k + 1;
    }
    EXPECT_TRUE(iflm335({true, false, true, false, true}));
    EXPECT_TRUE(iflm335({true, true, true, true, true}));
}

TEST(SensorType, PartnerDiffersInTheLowestBit) {
    const std::pair<int, int> pairs[] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 5},
                                         {5, 4}, {6, 7}, {7, 6}, {8, 9}, {9, 8}};
    for (const auto& [index, partner] : pairs)
        EXPECT_EQ(partnerIndex(index), partner) << index;
}

} // namespace
} // namespace vesta::chart
