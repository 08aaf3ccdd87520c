#include "link/receiver.h"
#include "tests/link/frame_bytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesta::link {
namespace {

using test::bytesOf;
using test::sensorFrame;
using Bytes = std::vector<std::uint8_t>;

constexpr ChannelType kLm35{true, false};
constexpr ChannelType kLm335{false, true};
constexpr ChannelType kBoth{true, true};
constexpr ChannelType kNone{false, false};

// LOG DATA ticked and every channel plotted, so that any step the receiver should skip shows.
TickInputs everythingAsked(std::string_view counter = "7") {
    TickInputs inputs;
    inputs.packetCount = counter;
    inputs.types = {kLm35, kLm335, kBoth, kLm35, kNone};
    inputs.plotted = {true, true, true, true, true};
    inputs.logData = true;
    inputs.elapsed = -82790.0f;
    return inputs;
}

TEST(Receiver, AnAcceptedFrameIsCountedShownLoggedAndPlotted) {
    Receiver receiver;
    TickInputs inputs = everythingAsked();
    inputs.plotted = {true, false, true, false, true};
    const TickResult& result =
        receiver.tick(bytesOf(sensorFrame({61, 600, 1023, 32, 6554})), inputs);

    EXPECT_EQ(result.assembly, FrameAssembler::Outcome::Accepted);
    ASSERT_TRUE(result.counted);
    EXPECT_EQ(result.packetCount, "8");
    ASSERT_TRUE(result.shown);
    // lm35 61, lm335 600, both boxes 1023 (lm335 wins), lm35 32 (an exact half goes up), and a
    // reading too large for the board's arithmetic on a channel with no type, not looked at.
    EXPECT_EQ(result.labels,
              (std::array<std::string, 5>{"29.79", "19.82", "226.36", "15.63", "0.00"}));
    EXPECT_TRUE(result.log);
    EXPECT_EQ(result.sec, -82790.0f);

    ASSERT_EQ(result.points().size(), 3u);
    const int channels[] = {1, 3, 5};
    const float values[] = {29.78515625f, 226.36172f, 0.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(result.points()[i].channel, channels[i]);
        EXPECT_EQ(result.points()[i].sec, -82790.0f);
        EXPECT_FLOAT_EQ(result.points()[i].val, values[i]) << "channel " << channels[i];
    }
    EXPECT_EQ(receiver.count(), 0);
}

TEST(Receiver, LabelsUseTheGivenSeparatorAndOnlyWhatIsTickedIsAskedFor) {
    Receiver receiver;
    TickInputs inputs = everythingAsked(" 41 ");
    inputs.decimalSeparator = ",";
    inputs.logData = false;
    inputs.plotted = {};
    const TickResult& result = receiver.tick(bytesOf(sensorFrame({61, 0, 0, 0, 0})), inputs);
    EXPECT_EQ(result.packetCount, "42");
    ASSERT_TRUE(result.shown);
    EXPECT_EQ(result.labels[0], "29,79");
    EXPECT_EQ(result.labels[1], "-273,15");
    EXPECT_FALSE(result.log);
    EXPECT_TRUE(result.points().empty());
}

// Ticks that bring no frame ask nothing of the window, however much it would do with one, and
// do not even read its controls.
TEST(Receiver, BytesWithoutAFrameChangeNothingInTheWindow) {
    const Bytes frame = bytesOf(sensorFrame({61, 0, 0, 0, 0}));
    const struct {
        const char* what;
        std::vector<Bytes> reads;
        FrameAssembler::Outcome last;
    } cases[] = {
        {"nothing read", {{}}, FrameAssembler::Outcome::Incomplete},
        {"ten bytes of a frame",
         {Bytes(frame.begin(), frame.begin() + 10)},
         FrameAssembler::Outcome::Incomplete},
        {"a wrong second marker",
         {bytesOf(sensorFrame({61, 0, 0, 0, 0}, kStartMarker, 34))},
         FrameAssembler::Outcome::Rejected},
        {"a read past the buffer's room",
         {Bytes(15, 0), Bytes(986, 0)},
         FrameAssembler::Outcome::Overflow},
    };
    for (const auto& c : cases) {
        Receiver receiver;
        // A frame shown first: its answer must not linger in the ticks that follow. Accepting
        // it empties the buffer, so the case's reads start from nothing gathered.
        ASSERT_TRUE(receiver.tick(frame, everythingAsked()).shown) << c.what;
        int asked = 0;
        const TickResult* result = nullptr;
        for (const Bytes& read : c.reads) {
            result = &receiver.tick(read, [&] {
                ++asked;
                return everythingAsked();
            });
        }
        EXPECT_EQ(asked, 0) << c.what;
        EXPECT_EQ(result->assembly, c.last) << c.what;
        EXPECT_FALSE(result->counted) << c.what;
        EXPECT_FALSE(result->shown) << c.what;
        EXPECT_FALSE(result->log) << c.what;
        EXPECT_TRUE(result->points().empty()) << c.what;
    }
}

// The result is kept from tick to tick: nothing of a shown frame may carry over into the next
// tick's answer.
TEST(Receiver, AFrameThatCannotBeDecodedIsOnlyCountedAndLeavesNothingOfTheLastOne) {
    Receiver receiver;
    const TickInputs inputs = everythingAsked();
    ASSERT_EQ(receiver.tick(bytesOf(sensorFrame({61, 61, 61, 61, 61})), inputs).points().size(),
              5u);

    // 6554 on an lm35 channel: the board's arithmetic overflows.
    const TickResult& failed = receiver.tick(bytesOf(sensorFrame({6554, 61, 61, 61, 61})), inputs);
    EXPECT_TRUE(failed.counted);
    EXPECT_EQ(failed.packetCount, "8");
    EXPECT_FALSE(failed.shown);
    EXPECT_FALSE(failed.log);
    EXPECT_TRUE(failed.points().empty());
    EXPECT_EQ(receiver.count(), 0) << "its bytes are not handled again";

    const TickResult& rejected =
        receiver.tick(bytesOf(sensorFrame({61, 0, 0, 0, 0}, 23, kSecondMarker)), inputs);
    EXPECT_FALSE(rejected.counted);

    const TickResult& next = receiver.tick(bytesOf(sensorFrame({600, 0, 0, 0, 0})), inputs);
    ASSERT_TRUE(next.shown);
    EXPECT_EQ(next.labels[0], "292.97");
}

TEST(Receiver, ClearDropsHalfAFrame) {
    Receiver receiver;
    const Bytes frame = bytesOf(sensorFrame({61, 0, 0, 0, 0}));
    receiver.tick(Bytes(frame.begin(), frame.begin() + 10), everythingAsked());
    ASSERT_EQ(receiver.count(), 10);
    receiver.clear();
    EXPECT_EQ(receiver.count(), 0);
    // The tail of the old frame alone is no frame.
    EXPECT_FALSE(receiver.tick(Bytes(frame.begin() + 10, frame.end()), everythingAsked()).counted);
    EXPECT_TRUE(receiver.tick(frame, everythingAsked()).counted);
}

} // namespace
} // namespace vesta::link
