/*
 * Pins down how a raw reading becomes a temperature and how a sensor frame is recognised and taken
 * apart. One table of readings goes through decodeReading once for each combination of channel
 * types, and separate tests cover readings past the upper limit. The frame tests build their bytes
 * with sensorFrame and hand them to isSensorFrame or channelReading, apart from any decoding.
 */
#include "link/sensor_frame.h"
#include "tests/link/frame_bytes.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace vesta::link {
namespace {

using test::sensorFrame;

constexpr ChannelType kNone{false, false};
constexpr ChannelType kLm35{true, false};
constexpr ChannelType kLm335{false, true};
constexpr ChannelType kBoth{true, true};

// Expected values are the exact decimal results of the conversion, written as the float they
// round to.
struct DecodeRow {
    // Worked row: 32 * 500 / 1024 = 15.625 for lm35, and 15.625 - 273.15 = -257.525 for lm335.
    std::uint16_t reading;
    float lm35;
    float lm335;

    friend void PrintTo(const DecodeRow& row, std::ostream* out) {
        *out << "reading " << row.reading;
    }
};

class DecodeReadingTable : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeReadingTable, Lm35GivesTenMillivoltsPerDegree) {
    const DecodeRow row = GetParam();
    // An optional is compared by exact equality here, so an empty result fails the test just as a
    // value one rounding step off does.
    EXPECT_EQ(decodeReading(row.reading, kLm35), row.lm35);
}

TEST_P(DecodeReadingTable, Lm335GivesKelvinLess27315) {
    const DecodeRow row = GetParam();
    EXPECT_EQ(decodeReading(row.reading, kLm335), row.lm335);
}

TEST_P(DecodeReadingTable, BothTickedTakesTheLm335Value) {
    const DecodeRow row = GetParam();
    EXPECT_EQ(decodeReading(row.reading, kBoth), row.lm335);
}

TEST_P(DecodeReadingTable, NeitherTickedGivesZero) {
    EXPECT_EQ(decodeReading(GetParam().reading, kNone), 0.0f);
}

// 6553 is the highest reading that still decodes on a chosen type. The reading also names the
// case, as in Reading600, so no two rows may share one.
INSTANTIATE_TEST_SUITE_P(BoardReadings, DecodeReadingTable,
                         ::testing::Values(DecodeRow{0, 0.0f, -273.15f},
                                           DecodeRow{32, 15.625f, -257.525f},
                                           DecodeRow{61, 29.78515625f, -243.36484375f},
                                           DecodeRow{600, 292.96875f, 19.81875f},
                                           DecodeRow{1023, 499.51171875f, 226.36171875f},
                                           DecodeRow{6553, 3199.70703125f, 2926.55703125f}),
                         [](const ::testing::TestParamInfo<DecodeRow>& row) {
                             return "Reading" + std::to_string(row.param.reading);
                         });

TEST(DecodeReading, Lm335ZeroIsTheSinglePrecisionValueJustAbove27315) {
    // -273.15 has no exact float; the nearest one lies a little towards zero.
    const float value = decodeReading(0, kLm335).value();
    // Both bounds are doubles: the float is about -273.149994, above -273.15 yet below -273.1499.
    EXPECT_GT(value, -273.15);
    EXPECT_LT(value, -273.1499);
}

TEST(DecodeReading, AReadingAbove6553FailsOnAChosenType) {
    EXPECT_FALSE(decodeReading(6554, kLm35).has_value());
    EXPECT_FALSE(decodeReading(6554, kLm335).has_value());
    EXPECT_FALSE(decodeReading(6554, kBoth).has_value());
    EXPECT_FALSE(decodeReading(0x8000, kLm35).has_value());
    EXPECT_FALSE(decodeReading(0xFFFF, kLm335).has_value());
}

TEST(DecodeReading, AReadingAbove6553OnAnUntypedChannelIsZero) {
    // With no type ticked the limit does not apply: the result holds 0 and is not empty.
    EXPECT_EQ(decodeReading(6554, kNone), 0.0f);
    EXPECT_EQ(decodeReading(0xFFFF, kNone), 0.0f);
}

TEST(SensorFrameTest, AcceptsBothMarkersWhateverTheOtherBytes) {
    EXPECT_TRUE(isSensorFrame(sensorFrame({0, 0, 0, 0, 0})));
    auto frame = sensorFrame({1023, 1023, 1023, 1023, 1023});
    // 0x21 is 33 and 0x16 is 22, the marker values themselves, placed where they must not count.
    frame[1] = 0x21;
    frame[13] = frame[14] = frame[15] = 0x16;
    EXPECT_TRUE(isSensorFrame(frame));
}

TEST(SensorFrameTest, RejectsAWrongMarker) {
    EXPECT_FALSE(isSensorFrame(sensorFrame({0, 0, 0, 0, 0}, 22, 34)));
    EXPECT_FALSE(isSensorFrame(sensorFrame({0, 0, 0, 0, 0}, 23, 33)));
    // 22 and 33 swapped: each marker is tied to its position.
    EXPECT_FALSE(isSensorFrame(sensorFrame({0, 0, 0, 0, 0}, 33, 22)));
}

TEST(SensorFrameTest, ReadingsAreLowByteFirstPerChannel) {
    // No two bytes are alike, so a swapped pair or a wrong offset shows. 0xFFFE must come back
    // whole, since channelReading applies no upper limit.
    const auto frame = sensorFrame({0x0102, 0x0304, 0x0506, 0x0708, 0xFFFE});
    EXPECT_EQ(frame[2], 0x02);
    EXPECT_EQ(frame[3], 0x01);
    EXPECT_EQ(channelReading(frame, 1), 0x0102);
    EXPECT_EQ(channelReading(frame, 2), 0x0304);
    EXPECT_EQ(channelReading(frame, 3), 0x0506);
    EXPECT_EQ(channelReading(frame, 4), 0x0708);
    EXPECT_EQ(channelReading(frame, 5), 0xFFFE);
}

} // namespace
} // namespace vesta::link
