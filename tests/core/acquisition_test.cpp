#include "core/acquisition.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/fake_serial_port.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vesta::core {
namespace {

using link::ChannelType;
using link::FrameAssembler;
using test::bytesOf;
using test::FakeSerialPort;
using test::sensorFrame;
using Bytes = std::vector<std::uint8_t>;

constexpr ChannelType kLm35{true, false};
constexpr ChannelType kLm335{false, true};
constexpr ChannelType kBoth{true, true};
constexpr ChannelType kNone{false, false};
const link::ChannelTypes kMixed{kLm35, kLm335, kBoth, kLm35, kNone};

// A clock that reads what the test set, and counts how often it was read.
class TestClock final : public Clock {
public:
    ClockReading read() const override {
        ++reads;
        return reading;
    }
    // Both clocks move on together by this many seconds, the date and time to the given one.
    void advance(std::int64_t seconds, LocalTime local) {
        reading.epochMsecs += seconds * 1000;
        reading.steadyMsecs += seconds * 1000;
        reading.local = local;
    }

    ClockReading reading{1328655600000, {2012, 2, 7, 23, 0, 0, 0}, 5000};
    mutable int reads = 0;
};

class AcquisitionTest : public ::testing::Test {
protected:
    AcquisitionTest() {
        auto owned = std::make_unique<FakeSerialPort>();
        port = owned.get();
        port->setDeviceName("COM3");
        acquisition = std::make_unique<Acquisition>(std::move(owned), clock);
        acquisition->markStart();
        acquisition->attempt("COM3");
    }

    ReceiveResult tickWith(const Bytes& bytes, const link::ChannelTypes& types = kMixed) {
        port->queueChunk(bytes);
        return acquisition->receive(types);
    }

    TestClock clock;
    FakeSerialPort* port = nullptr;
    std::unique_ptr<Acquisition> acquisition;
};

TEST_F(AcquisitionTest, AnAcceptedFrameBecomesOneSampleOfOneClockReading) {
    // Started at 23:00:00, the frame at 00:00:10 the next day.
    clock.advance(3610, {2012, 2, 8, 0, 0, 10, 0});
    clock.reads = 0;
    const ReceiveResult result = tickWith(bytesOf(sensorFrame({61, 600, 1023, 32, 6554})));

    EXPECT_EQ(result.assembly, FrameAssembler::Outcome::Accepted);
    EXPECT_FALSE(result.linkChanged);
    ASSERT_NE(result.sample, nullptr);
    const Sample& sample = *result.sample;
    EXPECT_EQ(sample.count, 1);
    // lm35 61, lm335 600, both boxes 1023 (lm335 wins), lm35 32, and a reading too large for
    // the board's arithmetic on a channel with no type, not looked at.
    EXPECT_TRUE(sample.allDecoded());
    const float values[] = {29.78515625f, 19.81875f, 226.36172f, 15.625f, 0.0f};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(sample.temperatures[k], values[k]) << "channel " << k + 1;
    }
    EXPECT_EQ(sample.elapsed, 3610.0f);
    EXPECT_EQ(sample.at.day, 8);
    EXPECT_EQ(sample.at.hour, 0);
    EXPECT_EQ(sample.at.second, 10);
    EXPECT_EQ(clock.reads, 1) << "the elapsed time, the date and the time of day are one reading";
    EXPECT_EQ(acquisition->rxCount(), 0);

    EXPECT_EQ(tickWith(bytesOf(sensorFrame({61, 0, 0, 0, 0}))).sample->count, 2);
}

// Ticks that bring no frame read no clock.
TEST_F(AcquisitionTest, BytesWithoutAFrameMakeNoSample) {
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
         {bytesOf(sensorFrame({61, 0, 0, 0, 0}, link::kStartMarker, 34))},
         FrameAssembler::Outcome::Rejected},
        {"more bytes waiting than the buffer's room",
         {Bytes(15, 0), Bytes(986, 0)},
         FrameAssembler::Outcome::Rejected},
    };
    for (const auto& c : cases) {
        auto owned = std::make_unique<FakeSerialPort>();
        FakeSerialPort& board = *owned;
        Acquisition fresh(std::move(owned), clock);
        fresh.open("COM3");
        // A frame first: nothing of its sample may carry over into the ticks that follow.
        board.queueChunk(frame);
        ASSERT_NE(fresh.receive(kMixed).sample, nullptr) << c.what;
        clock.reads = 0;
        ReceiveResult result;
        for (const Bytes& read : c.reads) {
            board.queueChunk(read);
            result = fresh.receive(kMixed);
        }
        EXPECT_EQ(clock.reads, 0) << c.what;
        EXPECT_EQ(result.assembly, c.last) << c.what;
        EXPECT_EQ(result.sample, nullptr) << c.what;
    }
}

// Bytes that waited in the driver while nobody read (before the opening, or while the window
// was held up): a read is never larger than the buffer's room, so the first frame in them is
// handled, and what did not fit waits for the next tick.
TEST_F(AcquisitionTest, AFullDriverStillYieldsItsFirstFrame) {
    for (const std::size_t waiting : {1000u, 1024u, 1025u, 4096u}) {
        auto owned = std::make_unique<FakeSerialPort>();
        FakeSerialPort& board = *owned;
        Acquisition fresh(std::move(owned), clock);
        Bytes stream;
        for (std::uint16_t n = 0; stream.size() < waiting; ++n) {
            const Bytes frame = bytesOf(sensorFrame({n, 0, 0, 0, 0}));
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        stream.resize(waiting);
        board.queueChunk(stream);
        fresh.open("COM3");
        board.clearCalls();

        const ReceiveResult result = fresh.receive(kMixed);
        ASSERT_EQ(result.assembly, FrameAssembler::Outcome::Accepted) << waiting << " waiting";
        EXPECT_EQ(link::channelReading(fresh.frame(), 1), 0) << waiting << " waiting";
        ASSERT_EQ(board.calls().size(), 1u);
        EXPECT_LE(board.calls()[0].requested, 1000u) << waiting << " waiting";
        // Reception goes on, with what did not fit and what comes after it.
        const Bytes next = bytesOf(sensorFrame({999, 0, 0, 0, 0}));
        board.queueChunk(next);
        ReceiveResult later;
        for (int tick = 0; tick < 8 && later.assembly != FrameAssembler::Outcome::Accepted;
             ++tick) {
            later = fresh.receive(kMixed);
        }
        ASSERT_EQ(later.assembly, FrameAssembler::Outcome::Accepted) << waiting << " waiting";
    }
}

TEST_F(AcquisitionTest, AFrameThatCannotBeDecodedIsCountedAndItsBytesAreNotHandledAgain) {
    // 6554 on an lm35 channel: the board's arithmetic overflows.
    const ReceiveResult failed = tickWith(bytesOf(sensorFrame({6554, 61, 61, 61, 61})));
    ASSERT_NE(failed.sample, nullptr);
    EXPECT_EQ(failed.sample->count, 1);
    EXPECT_FALSE(failed.sample->decoded[0]);
    EXPECT_FALSE(failed.sample->allDecoded());
    EXPECT_EQ(acquisition->rxCount(), 0);

    EXPECT_EQ(tickWith(bytesOf(sensorFrame({61, 0, 0, 0, 0}, 23, link::kSecondMarker))).sample,
              nullptr);
    const ReceiveResult next = tickWith(bytesOf(sensorFrame({600, 0, 0, 0, 0})));
    ASSERT_NE(next.sample, nullptr);
    EXPECT_TRUE(next.sample->allDecoded());
    EXPECT_EQ(next.sample->count, 2);
    EXPECT_FLOAT_EQ(next.sample->temperatures[0], 292.96875f);
}

// A frame's five readings, each by its own channel's type.
TEST_F(AcquisitionTest, DecodesEachChannelByItsOwnType) {
    const link::ChannelTypes types{kLm35, kLm335, kNone, kBoth, kLm35};
    const ReceiveResult result = tickWith(bytesOf(sensorFrame({61, 600, 1023, 32, 6553})), types);
    ASSERT_NE(result.sample, nullptr);
    const Sample& sample = *result.sample;
    EXPECT_TRUE(sample.allDecoded());
    EXPECT_EQ(sample.temperatures[0], 29.78515625f);
    EXPECT_EQ(sample.temperatures[1], 19.81875f);
    EXPECT_EQ(sample.temperatures[2], 0.0f);
    EXPECT_EQ(sample.temperatures[3], -257.525f);
    EXPECT_EQ(sample.temperatures[4], 3199.70703125f);
}

TEST_F(AcquisitionTest, FailsWhenAnyChosenChannelOverflows) {
    const link::ChannelTypes allLm35{kLm35, kLm35, kLm35, kLm35, kLm35};
    for (std::size_t bad = 0; bad < 5; ++bad) {
        std::array<std::uint16_t, 5> readings{100, 100, 100, 100, 100};
        readings[bad] = 6554;
        const ReceiveResult result = tickWith(bytesOf(sensorFrame(readings)), allLm35);
        ASSERT_NE(result.sample, nullptr) << "channel " << bad + 1;
        EXPECT_FALSE(result.sample->allDecoded()) << "channel " << bad + 1;
        EXPECT_FALSE(result.sample->decoded[bad]) << "channel " << bad + 1;
    }
}

TEST_F(AcquisitionTest, AnOverflowOnAnUntypedChannelDoesNotFail) {
    const link::ChannelTypes types{kLm35, kLm35, kNone, kLm35, kLm35};
    const ReceiveResult result = tickWith(bytesOf(sensorFrame({61, 61, 6554, 61, 61})), types);
    ASSERT_NE(result.sample, nullptr);
    EXPECT_TRUE(result.sample->allDecoded());
    EXPECT_EQ(result.sample->temperatures[2], 0.0f);
    EXPECT_EQ(result.sample->temperatures[4], 29.78515625f);
}

TEST_F(AcquisitionTest, ALostBoardDropsHalfAFrameAndIsTakenUpOnTheSameTimeAxis) {
    const Bytes frame = bytesOf(sensorFrame({61, 0, 0, 0, 0}));
    tickWith(Bytes(frame.begin(), frame.begin() + 10));
    ASSERT_EQ(acquisition->rxCount(), 10);

    port->queueReadFailure();
    const ReceiveResult lost = acquisition->receive(kMixed);
    EXPECT_TRUE(lost.linkChanged);
    EXPECT_EQ(acquisition->rxCount(), 0);
    EXPECT_EQ(acquisition->linkState(), (LinkState{Indicator::Trying, true, false}));
    EXPECT_FALSE(acquisition->port().isOpen());

    clock.advance(60, {2012, 2, 7, 23, 1, 0, 0});
    EXPECT_EQ(acquisition->attempt("COM3"), (LinkState{Indicator::Open, false, true}));
    // The tail of the old frame alone is no frame.
    EXPECT_EQ(tickWith(Bytes(frame.begin() + 10, frame.end())).sample, nullptr);
    const ReceiveResult next = tickWith(frame);
    ASSERT_NE(next.sample, nullptr);
    EXPECT_EQ(next.sample->elapsed, 60.0f) << "the attempt after a loss keeps the time origin";

    // An opening after that is a new acquisition again.
    clock.advance(5, {2012, 2, 7, 23, 1, 5, 0});
    acquisition->open("COM3");
    EXPECT_EQ(tickWith(frame).sample->elapsed, 0.0f);
}

TEST_F(AcquisitionTest, CloseWhileTheBoardIsAwayStopsTheAttempts) {
    port->queueReadFailure();
    acquisition->receive(kMixed);
    ASSERT_TRUE(acquisition->linkState().retrying);
    EXPECT_EQ(acquisition->close(), (LinkState{Indicator::Closed, false, false}));

    // Closed before the first success keeps the attempts going, as at start.
    auto absent = std::make_unique<FakeSerialPort>();
    absent->setPresent(false);
    Acquisition fresh(std::move(absent), clock);
    fresh.attempt("COM3");
    EXPECT_EQ(fresh.close(), (LinkState{Indicator::Closed, true, false}));
}

} // namespace
} // namespace vesta::core
