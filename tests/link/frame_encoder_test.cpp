#include "link/sensor_frame.h"

#include <gtest/gtest.h>
#include <string>

namespace vesta::link {
namespace {

// Frames written out byte by byte from the board's layout: 0x16, a free byte, five readings low
// byte first, 0x21, three free bytes carrying the frame number low byte first.
struct HandFrame {
    const char* what;
    Readings readings;
    std::uint32_t sequence;
    FrameMarkers markers;
    FrameBytes bytes;
};

void PrintTo(const HandFrame& c, std::ostream* out) {
    *out << c.what;
}

class EncodedFrame : public ::testing::TestWithParam<HandFrame> {};

TEST_P(EncodedFrame, MatchesTheLayoutByteForByte) {
    const HandFrame& c = GetParam();
    EXPECT_EQ(encodeFrame(c.readings, c.sequence, c.markers), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, EncodedFrame,
    ::testing::Values(HandFrame{"SpecimenReadings",
                                {61, 600, 1023, 32, 6553},
                                0x123456,
                                {},
                                {0x16, 0x00, 0x3D, 0x00, 0x58, 0x02, 0xFF, 0x03, 0x20, 0x00, 0x99,
                                 0x19, 0x21, 0x56, 0x34, 0x12}},
                      // Only 24 bits of the number fit; the top byte goes.
                      HandFrame{"NumberPastTwentyFourBits",
                                {0, 0, 0, 0, 0},
                                0xFFABCDEF,
                                {},
                                {0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x21, 0xEF, 0xCD, 0xAB}},
                      // Readings that are not the converter's ten bits still go out as given, and
                      // readings that look like markers land where readings belong.
                      HandFrame{"WideReadingsAndOtherMarkers",
                                {0xFFFF, 0x2116, 0x0100, 0x00FF, 0x8001},
                                0,
                                {0x17, 0x22},
                                {0x17, 0x00, 0xFF, 0xFF, 0x16, 0x21, 0x00, 0x01, 0xFF, 0x00, 0x01,
                                 0x80, 0x22, 0x00, 0x00, 0x00}}),
    [](const ::testing::TestParamInfo<HandFrame>& row) { return std::string(row.param.what); });

TEST(EncodeFrame, ReadsBackAsTheReadingsItWasGiven) {
    const Readings table[] = {
        {0, 0, 0, 0, 0},
        {1023, 1023, 1023, 1023, 1023},
        {22, 33, 22, 33, 22},
        {255, 256, 257, 6553, 6554},
        {0xFFFF, 0x8000, 0x7FFF, 1, 0xFF00},
    };
    for (const Readings& readings : table) {
        const FrameBytes frame = encodeFrame(readings, 77);
        EXPECT_TRUE(isSensorFrame(frame));
        for (std::size_t channel = 1; channel <= kChannelCount; ++channel) {
            EXPECT_EQ(channelReading(frame, channel), readings[channel - 1])
                << "channel " << channel << " of " << readings[0] << ", " << readings[1] << ", ...";
        }
    }
}

} // namespace
} // namespace vesta::link
