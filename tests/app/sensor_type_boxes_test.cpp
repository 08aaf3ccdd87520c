#include "app/sensor_type_boxes.h"

#include <array>
#include <cstddef>
#include <gtest/gtest.h>
#include <iterator>
#include <utility>

namespace vesta::app {
namespace {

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

// Channel k has its lm35 box at 2k - 2 and its lm335 box at 2k - 1; the ten boxes are used once
// each, and each box's partner is the other box of its own channel.
TEST(SensorType, EachChannelHasItsOwnPairOfBoxes) {
    struct Row {
        std::size_t channel;
        std::size_t lm35;
        std::size_t lm335;
    };
    const Row rows[] = {{1, 0, 1}, {2, 2, 3}, {3, 4, 5}, {4, 6, 7}, {5, 8, 9}};
    ASSERT_EQ(std::size(rows), link::kChannelCount);
    EXPECT_EQ(kSensorTypeBoxCount, 10u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        EXPECT_EQ(lm35Box(row.channel - 1), row.lm35);
        EXPECT_EQ(lm335Box(row.channel - 1), row.lm335);
        EXPECT_EQ(partnerIndex(int(row.lm35)), int(row.lm335));
    }
}

} // namespace
} // namespace vesta::app
