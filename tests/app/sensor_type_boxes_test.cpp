#include "app/sensor_type_boxes.h"

#include <array>
#include <cstddef>
#include <gtest/gtest.h>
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

} // namespace
} // namespace vesta::app
