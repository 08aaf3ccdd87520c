#include "link/frame_assembler.h"
#include "tests/link/frame_bytes.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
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
    EXPECT_EQ(assembler.append(join(kFirst, slice(kSecond, 4, 4))), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
    EXPECT_EQ(assembler.count(), 0);
    // The rest of the second frame now starts the buffer and lacks its start marker; it goes,
    // and the start of the next frame, too near the end to be told yet, stays.
    EXPECT_EQ(assembler.append(join(slice(kSecond, 8, 8), slice(kFirst, 0, 8))), Outcome::Rejected);
    EXPECT_EQ(assembler.count(), 8);
    EXPECT_EQ(assembler.append(slice(kFirst, 8, 8)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

TEST(FrameAssembler, JoiningMidStreamLinesUpWithinOneRead) {
    FrameAssembler assembler;
    const Bytes stream = join(join(kFirst, kSecond), kFirst);
    // Eleven bytes of the first frame's tail, then five of the second frame's head.
    EXPECT_EQ(assembler.append(slice(stream, 5, 16)), Outcome::Rejected);
    EXPECT_EQ(assembler.count(), 5);
    EXPECT_EQ(assembler.append(slice(stream, 21, 11)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kSecond);
    EXPECT_EQ(assembler.append(slice(stream, 32, 16)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

TEST(FrameAssembler, WrongSecondMarkerDropsUpToTheNextStartMarker) {
    FrameAssembler assembler;
    const Bytes bad = bytesOf(sensorFrame({1, 2, 3, 4, 5}, kStartMarker, 0x20));
    EXPECT_EQ(assembler.append(join(bad, slice(kFirst, 0, 8))), Outcome::Rejected);
    EXPECT_EQ(assembler.count(), 8);
    EXPECT_EQ(assembler.append(slice(kFirst, 8, 8)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

TEST(FrameAssembler, ARejectedHeadBeforeAWholeFrameInOneReadYieldsTheFrame) {
    FrameAssembler assembler;
    const Bytes bad = bytesOf(sensorFrame({1, 2, 3, 4, 5}, 0x17));
    EXPECT_EQ(assembler.append(join(join(bad, kFirst), kSecond)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
    EXPECT_EQ(assembler.count(), 0) << "one frame a read: the second went with the first";
}

// What one read leaves behind after a rejected head, and that what it keeps is the start of a
// frame: the rest of kFirst completes it.
struct Leftover {
    const char* what;
    Bytes read;
    Outcome outcome;
    std::int32_t kept;

    friend void PrintTo(const Leftover& c, std::ostream* os) { *os << c.what; }
};

class FrameAssemblerLeftover : public ::testing::TestWithParam<Leftover> {};

TEST_P(FrameAssemblerLeftover, KeepsBytesFromTheNextPossibleStart) {
    const Leftover& c = GetParam();
    FrameAssembler assembler;
    EXPECT_EQ(assembler.append(c.read), c.outcome);
    ASSERT_EQ(assembler.count(), c.kept);
    const auto kept = static_cast<std::size_t>(c.kept);
    EXPECT_EQ(assembler.append(slice(kFirst, kept, 16 - kept)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), kFirst);
}

Bytes filler(std::size_t count) {
    return Bytes(count, 0x41);
}

Bytes withAt(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

std::string caseName(const char* what) {
    std::string name;
    for (const char* c = what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameAssemblerLeftover,
    ::testing::Values(
        Leftover{"no start marker anywhere", filler(40), Outcome::Rejected, 0},
        Leftover{"a wrong frame alone goes whole", withAt(kFirst, 12, 0x20), Outcome::Rejected, 0},
        Leftover{"a start marker at the very end", join(filler(19), slice(kFirst, 0, 1)),
                 Outcome::Rejected, 1},
        Leftover{"a start marker twelve from the end", join(filler(20), slice(kFirst, 0, 12)),
                 Outcome::Rejected, 12},
        // Thirteen bytes from a 22 are enough to see that its 33 is missing.
        Leftover{"a start marker without its second marker",
                 join(filler(20), withAt(slice(kFirst, 0, 13), 12, 0x20)), Outcome::Rejected, 0},
        Leftover{"a start marker with its second marker short of a frame",
                 join(filler(20), slice(kFirst, 0, 15)), Outcome::Rejected, 15},
        Leftover{"a false start then the real one short of a frame",
                 join(withAt(filler(20), 10, 22), slice(kFirst, 0, 14)), Outcome::Rejected, 14},
        Leftover{"a false start then a whole frame", join(withAt(filler(20), 10, 22), kFirst),
                 Outcome::Accepted, 0}),
    [](const auto& info) { return caseName(info.param.what); });

// The readings can hold the markers' values: a rejected frame whose channel 4 reads 22 in its
// low byte, before a good frame whose channel 2 reads 33 in its low byte, has a 22 and a 33
// twelve bytes apart across the two. Lined up there, the rejected frame's tail and the good
// frame's head would make a reading the board never sent, and the good frame would go with it.
const Bytes kFalseStartInside = bytesOf(sensorFrame({1, 2, 3, 22, 5}, kStartMarker, 0x20));
const Bytes kFalseSecondInside = bytesOf(sensorFrame({7, 33, 9, 10, 11}));
const Bytes kAfterThem = bytesOf(sensorFrame({12, 13, 14, 15, 16}));

struct LineUpCase {
    const char* what;
    std::vector<Bytes> reads;
    Bytes expected; // the frame the last read hands out

    friend void PrintTo(const LineUpCase& c, std::ostream* os) { *os << c.what; }
};

class FrameAssemblerLineUp : public ::testing::TestWithParam<LineUpCase> {};

TEST_P(FrameAssemblerLineUp, ARejectedFrameAndTheNextOneMakeNoFrame) {
    const LineUpCase& c = GetParam();
    FrameAssembler assembler;
    for (std::size_t i = 0; i + 1 < c.reads.size(); ++i) {
        EXPECT_NE(assembler.append(c.reads[i]), Outcome::Accepted) << "read " << i;
    }
    ASSERT_EQ(assembler.append(c.reads.back()), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), c.expected);
    EXPECT_EQ(assembler.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameAssemblerLineUp,
    ::testing::Values(
        LineUpCase{"both frames in one read",
                   {join(kFalseStartInside, kFalseSecondInside)},
                   kFalseSecondInside},
        LineUpCase{"both frames and the next in one read",
                   {join(join(kFalseStartInside, kFalseSecondInside), kAfterThem)},
                   kFalseSecondInside},
        // The false start's follower holds a 22 too (the good frame's channel 4), but the 33
        // twelve bytes on from it is missing.
        LineUpCase{"a false start followed by a 22 without its 33",
                   {join(join(kFalseStartInside, withAt(kFalseSecondInside, 8, 22)), kAfterThem)},
                   withAt(kFalseSecondInside, 8, 22)},
        // The false start is kept while what follows it has not come; the next read brings it.
        // (A read that ends just where the false frame would, with the good frame's first
        // eight bytes, leaves nothing to tell them apart by.)
        LineUpCase{"the rejected frame alone, then the rest",
                   {kFalseStartInside, join(kFalseSecondInside, kAfterThem)},
                   kFalseSecondInside},
        LineUpCase{"the rejected frame and the good one's first four bytes, then the rest",
                   {join(kFalseStartInside, slice(kFalseSecondInside, 0, 4)),
                    join(slice(kFalseSecondInside, 4, 12), kAfterThem)},
                   kFalseSecondInside}),
    [](const auto& info) { return caseName(info.param.what); });

// Garbage on the line, with false start markers in it.
Bytes noise(std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(i % 4 == 1 ? 22 : static_cast<std::uint8_t>(0x41 + i));
    }
    return bytes;
}

// After noise, a rejected frame or an unplug, the read that brings a good frame whole hands it
// out, though the bytes after it in that read begin no frame.
struct AfterTroubleCase {
    const char* what;
    std::vector<Bytes> before; // the reads before the one that brings the frame
    bool unplugged;            // the line went after them
    Bytes lead;                // that read's bytes before the frame
    Bytes stray;               // and after it
    Bytes frame = kFirst;

    friend void PrintTo(const AfterTroubleCase& c, std::ostream* os) { *os << c.what; }
};

class FrameAssemblerAfterTrouble : public ::testing::TestWithParam<AfterTroubleCase> {};

TEST_P(FrameAssemblerAfterTrouble, TheNextGoodFrameIsAccepted) {
    const AfterTroubleCase& c = GetParam();
    FrameAssembler assembler;
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        EXPECT_NE(assembler.append(c.before[i]), Outcome::Accepted) << "read " << i;
    }
    if (c.unplugged) {
        assembler.clear();
    }
    ASSERT_EQ(assembler.append(join(join(c.lead, c.frame), c.stray)), Outcome::Accepted);
    EXPECT_EQ(bytesOf(assembler.frame()), c.frame);
    EXPECT_EQ(assembler.count(), 0);
}

const Bytes kRejected = bytesOf(sensorFrame({1, 2, 3, 4, 5}, kStartMarker, 0x20));
const Bytes kStray = {0x55, 0x56, 0x57, 0x58};
// A 22 whose 33 twelve bytes on is missing.
const Bytes kStrayFalseStart = withAt(filler(13), 0, 22);
const Bytes kNoiseThenStart = join(filler(15), {22});
// A frame whose channel 4 reads 22, and stray bytes with a 33 twelve bytes on from it: a place
// lined up on after a rejection would lose to that false start, a frame after an unplug begins
// afresh.
const Bytes kInnerStart = bytesOf(sensorFrame({61, 600, 1023, 22, 0}));
const Bytes kStrayInnerSecond = {0x55, 0x56, 0x57, 0x58, 33};

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameAssemblerAfterTrouble,
    ::testing::Values(
        AfterTroubleCase{"noise before it in the same read", {}, false, noise(16), kStray},
        AfterTroubleCase{
            "a rejected frame before it in the same read", {}, false, kRejected, kStray},
        AfterTroubleCase{
            "stray bytes that begin with a false start", {}, false, noise(16), kStrayFalseStart},
        AfterTroubleCase{"a rejected frame in the read before", {kRejected}, false, {}, kStray},
        AfterTroubleCase{"noise lined up on a false start, completed by the read",
                         {kNoiseThenStart},
                         false,
                         filler(15),
                         kStray},
        AfterTroubleCase{"an unplug after lining up on a start marker",
                         {kNoiseThenStart},
                         true,
                         {},
                         kStrayInnerSecond,
                         kInnerStart},
        AfterTroubleCase{"an unplug after noise", {noise(16)}, true, {}, kStrayFalseStart}),
    [](const auto& info) { return caseName(info.param.what); });

// A board's stream, the place of each frame in it, and the reads it arrives in. Every frame
// carries its own reading, so the frame handed out tells which one it was.
struct StreamCase {
    std::string name;
    Bytes bytes;
    std::vector<std::size_t> frameStarts;
    std::size_t from = 0;          // where the reader joined
    std::vector<std::size_t> ends; // where each read ends

    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

    void frame() {
        frameStarts.push_back(bytes.size());
        const auto reading = static_cast<std::uint16_t>(100 + frameStarts.size());
        bytes = join(bytes, bytesOf(sensorFrame({reading, 200, 300, 400, 500})));
    }
    // Garbage on the line, with false start markers in it.
    void noise(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back(i % 4 == 1 ? 22 : static_cast<std::uint8_t>(0x41 + i));
        }
    }
    // The stream from `from` on, cut as a board that splits its frames 10 + 6 sends it; the
    // first read takes `firstParts` of those parts at once.
    void splitReads(std::size_t firstParts) {
        std::vector<std::size_t> cuts;
        for (std::size_t start : frameStarts) {
            cuts.push_back(start + 10);
            cuts.push_back(start + 16);
        }
        std::size_t skip = firstParts - 1;
        for (std::size_t cut : cuts) {
            if (cut > from && (ends.empty() || cut > ends.back())) {
                if (skip > 0 && ends.empty()) {
                    --skip;
                    continue;
                }
                ends.push_back(cut);
            }
        }
    }
};

class FrameAssemblerStream : public ::testing::TestWithParam<StreamCase> {};

// Whatever came before, every frame whose bytes have all arrived since the last frame handed
// out is found, the first one of a read handed out by that read; so after a frame split, a
// burst of noise or a reader joining in the middle, reception lines up within one read.
TEST_P(FrameAssemblerStream, EveryFrameThatArrivesWholeIsAccepted) {
    const StreamCase& c = GetParam();
    FrameAssembler assembler;
    std::size_t readFrom = c.from;
    std::size_t keptFrom = c.from; // bytes before this went with the last accepted frame
    for (const std::size_t end : c.ends) {
        const Outcome outcome = assembler.append(slice(c.bytes, readFrom, end - readFrom));
        const auto expected =
            std::find_if(c.frameStarts.begin(), c.frameStarts.end(),
                         [&](std::size_t at) { return at >= keptFrom && at + 16 <= end; });
        if (expected == c.frameStarts.end()) {
            EXPECT_NE(outcome, Outcome::Accepted) << "read ending at " << end;
        } else {
            EXPECT_EQ(outcome, Outcome::Accepted) << "read ending at " << end;
            EXPECT_EQ(bytesOf(assembler.frame()), slice(c.bytes, *expected, 16))
                << "read ending at " << end;
            keptFrom = end;
        }
        EXPECT_LT(assembler.count(), 16);
        readFrom = end;
    }
    // The stream's last frame arrives in the last read: reception did not lock.
    EXPECT_EQ(bytesOf(assembler.frame()), slice(c.bytes, c.frameStarts.back(), 16));
}

std::vector<StreamCase> streamCases() {
    std::vector<StreamCase> cases;
    // Joined at every byte of a frame, with one part or with a frame and a half waiting.
    for (std::size_t firstParts : {1u, 3u}) {
        for (std::size_t from = 0; from < 16; ++from) {
            StreamCase c;
            c.name =
                "Split_" + std::to_string(firstParts) + "Parts_JoinedAt" + std::to_string(from);
            for (int i = 0; i < 6; ++i) {
                c.frame();
            }
            c.from = from;
            c.splitReads(firstParts);
            cases.push_back(c);
        }
    }
    // A burst of noise between two frames, read on its own and together with the next part.
    for (bool ownRead : {true, false}) {
        for (std::size_t count = 1; count <= 20; ++count) {
            StreamCase c;
            c.name = std::string("Noise") + (ownRead ? "Alone" : "WithTheNextPart") +
                     std::to_string(count);
            c.frame();
            c.frame();
            const std::size_t burst = c.bytes.size();
            c.noise(count);
            for (int i = 0; i < 4; ++i) {
                c.frame();
            }
            c.splitReads(1);
            if (ownRead) {
                c.ends.insert(std::find(c.ends.begin(), c.ends.end(), burst + count + 10),
                              burst + count);
            }
            cases.push_back(c);
        }
    }
    // Joined in the middle, with reads of a frame's size that never start one.
    for (std::size_t from = 1; from < 16; ++from) {
        StreamCase c;
        c.name = "WholeSizedReads_JoinedAt" + std::to_string(from);
        for (int i = 0; i < 6; ++i) {
            c.frame();
        }
        c.from = from;
        for (std::size_t end = from + 16; end <= c.bytes.size(); end += 16) {
            c.ends.push_back(end);
        }
        c.ends.push_back(c.bytes.size());
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sweep, FrameAssemblerStream, ::testing::ValuesIn(streamCases()),
                         [](const auto& info) { return info.param.name; });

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
