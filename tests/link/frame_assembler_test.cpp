#include "link/frame_assembler.h"
#include "tests/link/frame_bytes.h"

#include <gtest/gtest.h>
#include <vector>

namespace vesta::link {
namespace {

using Outcome = FrameAssembler::Outcome;
using Bytes = std::vector<std::uint8_t>;
using test::bytesOf;
using test::sensorFrame;

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

const Bytes kFirst = bytesOf(sensorFrame({61, 600, 1023, 32, 0}));
const Bytes kSecond = bytesOf(sensorFrame({1, 2, 3, 4, 5}));

TEST(FrameAssembler, FrameSplitOverTwoReadsIsAcceptedOnTheSecond) {
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append(slice(kFirst, 0, 10)), Outcome::Incomplete);
    EXPECT_EQ(assembler.count(), 10);
    EXPECT_EQ(assembler.append(slice(kFirst, 10, 6)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
    EXPECT_EQ(assembler.count(), 0);
}

TEST(FrameAssembler, TwoFramesInOneReadHandleOnlyTheFirst) {
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append(join(kFirst, kSecond)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
    EXPECT_EQ(assembler.count(), 0);
    // The second frame went with the first: the next read starts afresh.
    EXPECT_EQ(assembler.append(slice(kSecond, 0, 10)), Outcome::Incomplete);
    EXPECT_EQ(assembler.count(), 10);
}

TEST(FrameAssembler, TwentyBytesDropTheFourAfterTheFrame) {
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append(join(kFirst, slice(kSecond, 0, 4))), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
    // The rest of the second frame now starts the buffer: it lacks its start marker.
    EXPECT_EQ(assembler.append(join(slice(kSecond, 4, 12), slice(kFirst, 0, 4))),
              Outcome::Rejected);
    EXPECT_EQ(assembler.count(), 0);
    // Reception lines up again with a read that starts a frame.
    EXPECT_EQ(assembler.append(kSecond), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kSecond);
}

TEST(FrameAssembler, JoiningMidStreamRejectsUntilAReadStartsAFrame) {
    FrameAssembler assembler;
    const Bytes stream = join(join(kFirst, kSecond), kFirst);
    EXPECT_EQ(assembler.append(slice(stream, 5, 16)), Outcome::Rejected);
    EXPECT_EQ(assembler.count(), 0);
    EXPECT_EQ(assembler.append(slice(stream, 21, 11)), Outcome::Incomplete);
    EXPECT_EQ(assembler.append(slice(stream, 32, 16)), Outcome::Rejected);
    EXPECT_EQ(assembler.append(kFirst), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

TEST(FrameAssembler, WrongSecondMarkerDropsEverything) {
    FrameAssembler assembler;
    const Bytes bad = bytesOf(sensorFrame({1, 2, 3, 4, 5}, kStartMarker, 0x20));
    EXPECT_EQ(assembler.append(join(bad, slice(kFirst, 0, 8))), Outcome::Rejected);
    EXPECT_EQ(assembler.count(), 0);
    // No search for a marker further on: the next frame must arrive whole.
    EXPECT_EQ(assembler.append(slice(kFirst, 8, 8)), Outcome::Incomplete);
    EXPECT_EQ(assembler.count(), 8);
}

TEST(FrameAssembler, AReadThatWouldPassTheCapacityIsDroppedWhole) {
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append(slice(kFirst, 0, 14)), Outcome::Incomplete);
    // 14 + 987 is one past the capacity.
    EXPECT_EQ(assembler.append(Bytes(987, 0x16)), Outcome::Overflow);
    EXPECT_EQ(assembler.count(), 14);
    // What was gathered is kept and completed by the next read.
    EXPECT_EQ(assembler.append(slice(kFirst, 14, 2)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

TEST(FrameAssembler, AReadThatExactlyFillsTheCapacityIsTaken) {
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append(slice(kFirst, 0, 14)), Outcome::Incomplete);
    EXPECT_EQ(assembler.append(join(slice(kFirst, 14, 2), Bytes(984, 0))), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
    EXPECT_EQ(assembler.count(), 0);
}

TEST(FrameAssembler, AFullSizeReadIntoAnEmptyBufferOverflows) {
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append(join(kFirst, Bytes(1024 - 16, 0))), Outcome::Overflow);
    EXPECT_EQ(assembler.count(), 0);
    EXPECT_EQ(assembler.append(join(kFirst, Bytes(1000 - 16, 0))), Outcome::Accepted);
}

TEST(FrameAssembler, AnEmptyReadChangesNothing) {
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append({}), Outcome::Incomplete);
    EXPECT_EQ(assembler.count(), 0);
    EXPECT_EQ(assembler.append(slice(kFirst, 0, 7)), Outcome::Incomplete);
    EXPECT_EQ(assembler.append({}), Outcome::Incomplete);
    EXPECT_EQ(assembler.count(), 7);
    EXPECT_EQ(assembler.append(slice(kFirst, 7, 9)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

TEST(FrameAssembler, ByteByByteTheSixteenthDecides) {
    FrameAssembler assembler;
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(assembler.append(slice(kFirst, i, 1)), Outcome::Incomplete);
    }
    EXPECT_EQ(assembler.count(), 15);
    EXPECT_EQ(assembler.append(slice(kFirst, 15, 1)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

TEST(FrameAssembler, AnAcceptedFrameIsNeverDecidedAgain) {
    // The buffer is already empty when the frame is handed over, so whatever becomes of its
    // handling the same bytes cannot come back as a frame.
    FrameAssembler assembler;
    ASSERT_EQ(assembler.append(kFirst), Outcome::Accepted);
    EXPECT_EQ(assembler.count(), 0);
    EXPECT_EQ(assembler.append(slice(kSecond, 0, 15)), Outcome::Incomplete);
    EXPECT_EQ(assembler.append(slice(kSecond, 15, 1)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kSecond);
}

} // namespace
} // namespace vesta::link
