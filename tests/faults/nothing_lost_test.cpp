#include "app/controls.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/soak_length.h"

#include <QCheckBox>
#include <QLineEdit>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace vesta::test {
namespace {

using namespace std::chrono_literals;

// The board numbers its frames in channel 2's reading, so the log itself tells which frames it
// holds: the reading comes back from the two-decimal text (lm35 steps are 0.49 degrees apart).
constexpr int kSequenceChannel = 2;

int sequenceOfFrame(const std::uint8_t* frame) {
    return frame[2 * kSequenceChannel] | (frame[2 * kSequenceChannel + 1] << 8);
}

std::vector<int> countingUp(int first, int last) {
    std::vector<int> numbers(static_cast<std::size_t>(std::max(0, last - first + 1)));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

class NothingLost : public FaultTest, public ::testing::WithParamInterface<SoakLength> {
protected:
    // One frame a second for the run, logged; returns once the board has sent them all.
    void logWholeRun(const std::function<void()>& meanwhile = {}) {
        const QString name = workPath("ttyVESTA");
        m_frames = static_cast<int>(GetParam().run.count());
        ASSERT_FALSE(board
                         .plugIn({"--rate", "1", "--count", QString::number(m_frames),
                                  "--sequence-channel", QString::number(kSequenceChannel)},
                                 name)
                         .isEmpty());
        // Opened at once by hand, rather than by the first automatic attempt two seconds on:
        // the first frame is already waiting, and a second one must not join it.
        startRecorded(true);
        control<QCheckBox>(*form, "Check3")->setChecked(true);
        control<QLineEdit>(*form, "TCOM")->setText(name);
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->port().isOpen());
        if (meanwhile) {
            meanwhile();
        }
        // The board waits for its last frame to be read before it goes.
        ASSERT_TRUE(runEventsUntil([&] { return !board.running(); }, GetParam().run + 60s));
    }

    // The sequence numbers in the log, line by line.
    std::vector<int> logged() const {
        EXPECT_TRUE(form->waitForLog(10s));
        QFile log(workPath("Dati7-2-2012.txt"));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        std::vector<int> numbers;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('|');
            if (fields.size() == 7) {
                numbers.push_back(
                    lm35ReadingOf(QString::fromLocal8Bit(fields[kSequenceChannel].trimmed())));
            }
        }
        return numbers;
    }

    SimulatedBoard board;
    int m_frames = 0;
};

TEST_P(NothingLost, EveryFrameIsLoggedOnceAndInOrder) {
    VESTA_SKIP_UNLESS_WANTED(GetParam());
    logWholeRun();
    EXPECT_EQ(logged(), countingUp(0, m_frames - 1));
    EXPECT_EQ(packets(), m_frames);
}

// What a pseudo-terminal does while the program has the port closed: the board's own end stays
// open, so the terminal keeps what the board sends and hands it all over at the first read
// after OPEN. That read holds every frame sent meanwhile, and the receiver handles the first
// frame of a read only: of the frames sent while closed, the oldest is logged, the rest lost.
TEST_P(NothingLost, CloseAndOpenLoseOnlyFramesSentWhileClosed) {
    VESTA_SKIP_UNLESS_WANTED(GetParam());
    const auto closedFor = GetParam().isLong ? 45s : 5s;
    int lastBeforeClose = -1;
    std::size_t firstReadAfterOpen = 0;
    logWholeRun([&] {
        ASSERT_TRUE(runEventsUntil([&] { return packets() >= m_frames / 3; }, GetParam().run));
        form->cmdClose_Click();
        const std::vector<int> before = logged();
        lastBeforeClose = before.empty() ? -1 : before.back();
        runEventsFor(closedFor);
        firstReadAfterOpen = reads.size();
        form->cmdInitialize_Click();
    });
    ASSERT_GE(lastBeforeClose, 0);
    ASSERT_GT(reads.size(), firstReadAfterOpen);

    // The first read after OPEN: whole frames, numbered on from the last one before CLOSE.
    const RecordedRead& backlog = reads[firstReadAfterOpen];
    ASSERT_TRUE(backlog.delivered.has_value());
    ASSERT_EQ(backlog.bytes.size() % link::kFrameSize, 0u);
    const int held = static_cast<int>(backlog.bytes.size() / link::kFrameSize);
    std::vector<int> heldNumbers;
    for (int i = 0; i < held; ++i) {
        heldNumbers.push_back(sequenceOfFrame(backlog.bytes.data() + i * link::kFrameSize));
    }
    EXPECT_EQ(heldNumbers, countingUp(lastBeforeClose + 1, lastBeforeClose + held));
    // About one frame for each second closed; one more may come before the first tick.
    const auto closedSeconds = static_cast<int>(closedFor.count());
    EXPECT_GE(held, closedSeconds - 1);
    EXPECT_LE(held, closedSeconds + 2);

    std::vector<int> expected = countingUp(0, lastBeforeClose + 1);
    const std::vector<int> after = countingUp(lastBeforeClose + held + 1, m_frames - 1);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(logged(), expected);
    std::printf("closed %d s after frame %d: the first read after OPEN held %d frames (%d to %d); "
                "frame %d was logged, %d lost\n",
                closedSeconds, lastBeforeClose, held, lastBeforeClose + 1, lastBeforeClose + held,
                lastBeforeClose + 1, held - 1);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NothingLost,
                         ::testing::Values(SoakLength{"Short", std::chrono::seconds(30)},
                                           SoakLength{"Long", std::chrono::seconds(600), true}),
                         soakName);

} // namespace
} // namespace vesta::test
