#include "tests/faults/fault_support.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace vesta::test {
namespace {

using namespace std::chrono_literals;

// A board whose frames reach the program in pieces (a USB-serial adapter that hands over ten
// bytes, then the other six), a reader that joins in the middle of a frame, bursts of noise:
// none of them may leave the window's reception out of step for good.

// Channels 1 and 5 carry each frame's own number, so the labels tell which frame was accepted,
// and a frame pieced together from the head of one and the tail of another shows two numbers.
constexpr std::uint16_t kFirstReading = 100;

// A stretch of the board's stream: frames with their places in it, and noise.
struct Stream {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> frameStarts;

    void frame() {
        frameStarts.push_back(bytes.size());
        const auto reading = static_cast<std::uint16_t>(kFirstReading + frameStarts.size() - 1);
        const link::FrameBytes frame = sensorFrame({reading, 200, 300, 400, reading});
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    // Garbage with false start markers in it.
    void noise(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back(i % 4 == 1 ? link::kStartMarker : static_cast<std::uint8_t>(0x41 + i));
        }
    }
    // Where each part of a frame split 10 + 6 ends.
    std::vector<std::size_t> splitEnds() const {
        std::vector<std::size_t> ends;
        for (const std::size_t start : frameStarts) {
            ends.push_back(start + 10);
            ends.push_back(start + 16);
        }
        return ends;
    }
};

// One way the stream reaches the window: the reads it arrives in, and the first byte from which
// every frame must come through. Frames before it may be lost to the disturbance itself, or to
// the rule of one frame a tick when a read holds more than one.
struct Phase {
    std::string kind;
    std::string name;
    Stream stream;
    std::size_t joinedAt = 0;
    std::vector<std::size_t> readEnds;
    std::size_t mustArriveFrom = 0;
};

std::vector<Phase> phases() {
    std::vector<Phase> all;
    // Split frames, the window joining at every byte of a frame, its first read holding the
    // rest of that part, or a frame and a half besides.
    for (const std::size_t firstParts : {1u, 3u}) {
        for (std::size_t joined = 0; joined < 16; ++joined) {
            Phase p;
            p.kind = "split 10 + 6";
            p.name = "split, joined at byte " + std::to_string(joined) + ", first read " +
                     std::to_string(firstParts) + " part(s)";
            for (int i = 0; i < 8; ++i) {
                p.stream.frame();
            }
            p.joinedAt = joined;
            std::size_t skip = firstParts - 1;
            for (const std::size_t end : p.stream.splitEnds()) {
                if (end <= joined) {
                    continue;
                }
                if (p.readEnds.empty() && skip > 0) {
                    --skip; // still queued when the first read comes
                    continue;
                }
                p.readEnds.push_back(end);
            }
            p.mustArriveFrom = firstParts == 1 ? joined : p.readEnds.front();
            all.push_back(std::move(p));
        }
    }
    // A burst of noise between split frames, in a read of its own or with the next part.
    for (const bool alone : {true, false}) {
        for (std::size_t count = 1; count <= 20; ++count) {
            Phase p;
            p.kind = "noise burst";
            p.name =
                std::to_string(count) + " bytes of noise" + (alone ? " alone" : " with a part");
            p.stream.frame();
            p.stream.frame();
            p.stream.noise(count);
            const std::size_t after = p.stream.bytes.size();
            for (int i = 0; i < 6; ++i) {
                p.stream.frame();
            }
            p.readEnds = p.stream.splitEnds();
            if (alone) {
                p.readEnds.insert(std::find(p.readEnds.begin(), p.readEnds.end(), after + 10),
                                  after);
            }
            p.mustArriveFrom = after;
            all.push_back(std::move(p));
        }
    }
    // A board that sends its frames whole, joined in the middle of one: the first read holds
    // the rest of that frame, every later read one whole frame.
    for (std::size_t joined = 1; joined < 16; ++joined) {
        Phase p;
        p.kind = "joined mid-frame";
        p.name = "whole frames, joined at byte " + std::to_string(joined);
        for (int i = 0; i < 8; ++i) {
            p.stream.frame();
        }
        p.joinedAt = joined;
        for (std::size_t i = 1; i <= p.stream.frameStarts.size(); ++i) {
            p.readEnds.push_back(16 * i);
        }
        p.mustArriveFrom = joined;
        all.push_back(std::move(p));
    }
    return all;
}

class SplitFrames : public FaultTest {
protected:
    PtyPair board;
};

// The window on a real pseudo-terminal, its ticks fired by hand right after each write: every
// way of joining a split stream, every length of noise burst.
TEST_F(SplitFrames, EveryFrameAfterAJoinOrANoiseBurstIsAccepted) {
    ASSERT_TRUE(board.isOpen());
    // Per kind of phase: frames that had to come through, frames accepted, phases that lost some.
    std::map<std::string, std::array<std::size_t, 3>> tally;
    for (const Phase& phase : phases()) {
        SCOPED_TRACE(phase.name);
        // A fresh window for every phase, so no phase starts in step thanks to the one before.
        form.reset();
        startOn(board);
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->port().isOpen());

        std::vector<int> accepted;
        std::size_t from = phase.joinedAt;
        for (const std::size_t end : phase.readEnds) {
            const int before = packets();
            ASSERT_TRUE(
                board.writeAndSettle(std::span(phase.stream.bytes).subspan(from, end - from)));
            form->tmrReceive_Timer();
            if (packets() != before) {
                const int head = lm35ReadingOf(control<QLabel>(*form, "LTemp", 0)->text());
                EXPECT_EQ(lm35ReadingOf(control<QLabel>(*form, "LTemp", 4)->text()), head)
                    << "a frame made of the pieces of two";
                accepted.push_back(head - kFirstReading);
            }
            from = end;
        }
        // Frames come out whole and in order: none made up from the pieces of others.
        for (std::size_t i = 0; i < accepted.size(); ++i) {
            EXPECT_GE(accepted[i], i == 0 ? 0 : accepted[i - 1] + 1);
            EXPECT_LT(accepted[i], static_cast<int>(phase.stream.frameStarts.size()));
        }
        auto& [owed, shown, short_] = tally[phase.kind];
        const std::size_t shownBefore = shown;
        const std::size_t owedBefore = owed;
        for (std::size_t i = 0; i < phase.stream.frameStarts.size(); ++i) {
            if (phase.stream.frameStarts[i] < phase.mustArriveFrom) {
                continue;
            }
            ++owed;
            const bool seen =
                std::find(accepted.begin(), accepted.end(), static_cast<int>(i)) != accepted.end();
            shown += seen ? 1 : 0;
            EXPECT_TRUE(seen) << "frame " << i << " was not accepted";
        }
        short_ += shown - shownBefore < owed - owedBefore ? 1 : 0;
    }
    for (const auto& [kind, counts] : tally) {
        std::printf("hand-ticked, %s: %zu of %zu frames accepted (%.1f %%), %zu phases lost some\n",
                    kind.c_str(), counts[1], counts[0],
                    100.0 * static_cast<double>(counts[1]) / static_cast<double>(counts[0]),
                    counts[2]);
    }
}

// The board simulator splitting every frame (ten bytes, the other six 400 ms later, a frame
// every 800 ms), the window's own 300 ms poll, and the window's first read landing at four
// places against the board's writes: just after a frame's first part (so that read holds a
// frame and a half, and what follows is out of step), or just after its second part.
TEST_F(SplitFrames, TheSimulatorSplittingFramesNeverLocksReception) {
    struct Run {
        SimulatedBoard board;
        QString path;
        QElapsedTimer sinceStart;
        std::vector<RecordedRead> reads;
        std::size_t opens = 0;
        std::unique_ptr<app::Form1> window;
        std::chrono::milliseconds firstRead{};
    };
    // The board writes at 0, 400, 800 ms, ...; reads every 300 ms from these keep at least 50 ms
    // away from every write.
    const std::array<std::chrono::milliseconds, 4> firstReads{1650ms, 1850ms, 2050ms, 2250ms};
    constexpr auto kWatch = 5600ms; // seven frames after the first read
    std::array<Run, 4> runs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        run.path = run.board.plugIn({"--mode", "split", "--rate", "1.25"});
        run.sinceStart.start();
        ASSERT_FALSE(run.path.isEmpty()) << "the simulator did not start";
        run.firstRead = firstReads[i];
        run.window = std::make_unique<app::Form1>(
            std::make_unique<RecordingPort>(link::makeSystemSerialPort(), run.reads, run.opens,
                                            true),
            clock, messages, portNames);
        run.window->Form_Load();
    }
    // Each window opens its board 300 ms before its first read is due; restarting the poll timer
    // there sets where its reads fall against the board's writes.
    for (Run& run : runs) {
        const auto openAt =
            run.firstRead - 300ms - std::chrono::milliseconds(run.sinceStart.elapsed());
        ASSERT_GT(openAt.count(), 0) << "started too slowly to place the reads";
        QTimer::singleShot(openAt, Qt::PreciseTimer, run.window.get(), [&run] {
            control<QLineEdit>(*run.window, "TCOM")->setText(run.path);
            run.window->cmdInitialize_Click();
            control<QTimer>(*run.window, "tmrReceive")->start();
        });
    }
    const auto count = [](const Run& run) {
        return control<QLabel>(*run.window, "LNPCK")->text().toInt();
    };
    // Each run is watched for the same time after its first read, its count noted half-way.
    std::array<std::optional<int>, 4> midway;
    const bool watched = runEventsUntil(
        [&] {
            bool done = true;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const auto elapsed = std::chrono::milliseconds(runs[i].sinceStart.elapsed());
                if (!midway[i] && elapsed >= runs[i].firstRead + kWatch / 2) {
                    midway[i] = count(runs[i]);
                }
                done = done && elapsed >= runs[i].firstRead + kWatch;
            }
            return done;
        },
        30s);
    ASSERT_TRUE(watched);

    std::size_t owed = 0;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        SCOPED_TRACE("first read at " + std::to_string(run.firstRead.count()) + " ms");
        EXPECT_TRUE(run.window->port().isOpen());
        std::vector<std::uint8_t> stream;
        std::size_t firstRead = 0;
        for (const RecordedRead& read : run.reads) {
            if (read.delivered.value_or(0) == 0) {
                continue;
            }
            if (stream.empty()) {
                firstRead = read.bytes.size();
                EXPECT_TRUE(read.startsWithFrame()) << "the board's first frame was not queued";
            }
            stream.insert(stream.end(), read.bytes.begin(), read.bytes.end());
        }
        // Frames whose both parts came after the first read, and those of them shown: the first
        // read's own frame is the one count that came before.
        const std::size_t whole = stream.size() / 16 - (firstRead + 15) / 16;
        const int after = count(run) - 1;
        owed += whole;
        shown += static_cast<std::size_t>(std::max(after, 0));
        std::printf("simulator, first read %lld ms in (%zu bytes%s): %d of %zu split frames "
                    "accepted after it\n",
                    static_cast<long long>(run.firstRead.count()), firstRead,
                    firstRead % 16 == 10 ? ", ending in a frame's first part" : "", after, whole);
        // Still accepting frames in the second half of the watch: reception did not lock.
        EXPECT_GE(count(run) - midway[i].value_or(count(run)), 2)
            << "N.Pack stopped at " << count(run);
        EXPECT_GE(after + 1, static_cast<int>(whole)) << "more than one split frame was lost";
    }
    std::printf("simulator: %zu of %zu split frames accepted (%.1f %%)\n", shown, owed,
                100.0 * static_cast<double>(shown) /
                    static_cast<double>(std::max<std::size_t>(owed, 1)));
}

} // namespace
} // namespace vesta::test
