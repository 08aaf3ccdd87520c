#include "app/controls.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/soak_length.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QThread>
#include <QtTest/QTest>
#include <cmath>
#include <filesystem>

namespace vesta::test {
namespace {

using namespace std::chrono_literals;

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

// One automatic attempt every 2 s, with room for a loaded machine.
constexpr auto kOneAttempt = 2000ms + 3000ms;

class Unplug : public FaultTest {
protected:
    bool linkPresent(const QString& name) const {
        return QFileInfo(name).isSymLink() || QFileInfo::exists(name);
    }

    // The window started with the board's name stored, as a user leaves it: its own first
    // attempt opens the port. With logData, "LOG DATA" is ticked before that.
    void startOnStored(const QString& name, bool logData = false) {
        portNames.stored = name;
        startRecorded();
        control<QCheckBox>(*form, "Check3")->setChecked(logData);
        ASSERT_TRUE(runEventsUntil([&] { return indicator() == kGreen; }, 10000ms))
            << "the first attempt did not open the board";
    }

    bool isRed() const { return indicator() == kRed; }
    bool isGreen() const { return indicator() == kGreen; }

    std::size_t failedReads() const {
        return static_cast<std::size_t>(std::count_if(
            reads.begin(), reads.end(), [](const RecordedRead& r) { return !r.delivered; }));
    }

    // How many of this process's descriptors lead to the terminal at path.
    static int descriptorsOn(const QString& path) {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(entry.path(), error);
            count += !error && target == path.toStdString() ? 1 : 0;
        }
        return count;
    }

    SimulatedBoard board;
};

TEST_F(Unplug, RedAtTheFirstTickAndTheReplugGoesOnWithTheSameAcquisition) {
    // Channel 2 carries the frame's number, so the log shows which frames came and in what
    // order; the board counts on across its replug.
    const QString name = workPath("ttyVESTA");
    ASSERT_FALSE(board
                     .plugIn({"--rate", "5", "--sequence-channel", "2", "--unplug-after", "25",
                              "--replug-after-ms", "3000"},
                             name)
                     .isEmpty());
    clock.set(2012, 2, 7, 10, 0, 0);
    startOnStored(name, true);
    ASSERT_TRUE(runEventsUntil([&] { return packets() >= 3; }, 10000ms));

    ASSERT_TRUE(runEventsUntil([&] { return !linkPresent(name); }, 15000ms));
    const std::size_t readsAtUnplug = reads.size();
    QElapsedTimer sinceUnplug;
    sinceUnplug.start();
    ASSERT_TRUE(runEventsUntil([&] { return isRed(); }, 5000ms)) << "the unplug went unnoticed";
    std::printf("unplug to red: %lld ms\n", static_cast<long long>(sinceUnplug.elapsed()));
    // The first read after the unplug told, and nothing has been read since.
    EXPECT_LE(reads.size(), readsAtUnplug + 1);
    EXPECT_EQ(failedReads(), 1u);
    EXPECT_FALSE(reads.back().delivered.has_value());
    EXPECT_FALSE(control<QTimer>(*form, "tmrReceive")->isActive());
    EXPECT_TRUE(control<QTimer>(*form, "TimerPorta")->isActive());
    const int before = packets();

    // A minute and a half later by the window's clock, the board comes back.
    clock.set(2012, 2, 7, 10, 1, 30);
    const std::size_t readsWhileAway = reads.size();
    ASSERT_TRUE(runEventsUntil([&] { return linkPresent(name); }, 10000ms));
    const std::size_t opensAtReplug = opens;
    QElapsedTimer sinceReplug;
    sinceReplug.start();
    ASSERT_TRUE(runEventsUntil([&] { return isGreen(); }, kOneAttempt))
        << "the board was not taken up again";
    std::printf("replug to green: %lld ms\n", static_cast<long long>(sinceReplug.elapsed()));
    EXPECT_LE(opens - opensAtReplug, 1u) << "more than one attempt after the replug";
    EXPECT_EQ(reads.size(), readsWhileAway) << "the port was polled while the board was away";
    ASSERT_TRUE(runEventsUntil([&] { return packets() >= before + 3; }, 10000ms));

    // One log line per frame counted, in the board's order, on one time axis: 0 s before the
    // unplug, 90 s after the replug.
    ASSERT_TRUE(form->waitForLog(10000ms));
    QFile log(workPath("Dati7-2-2012.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = log.readAll().split('\n');
    lines.removeLast();
    ASSERT_EQ(lines.size(), packets());
    int previous = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('|');
        ASSERT_GE(fields.size(), 3) << lines[i].toStdString();
        EXPECT_EQ(fields[0].trimmed(), i < before ? "0" : "90") << "line " << i;
        const int frame = lm35ReadingOf(QString::fromLocal8Bit(fields[2].trimmed()));
        EXPECT_GT(frame, previous) << "line " << i;
        previous = frame;
    }
}

TEST_F(Unplug, HalfAFrameGoesWithTheLineAndTheNewBoardLinesUpAtOnce) {
    // Split frames: ten bytes, then the other six 400 ms later, a frame every 800 ms. The board
    // is pulled straight after writing the third frame's second half.
    const QString name = workPath("ttyVESTA");
    ASSERT_FALSE(board.plugIn({"--mode", "split", "--unplug-after", "3"}, name).isEmpty());
    startRecorded();
    control<QLineEdit>(*form, "TCOM")->setText(name);
    form->cmdInitialize_Click();
    ASSERT_TRUE(isGreen());

    // Ticks by hand, without the event loop, until the last frame's first half is in: from then
    // on nobody reads until the board has gone, so the unplug comes in the middle of a frame.
    control<QTimer>(*form, "tmrReceive")->stop();
    const QDeadlineTimer halfIn(15000);
    while (!(packets() == 2 && form->rxCount() == 10) && !halfIn.hasExpired()) {
        form->tmrReceive_Timer();
        QThread::msleep(10);
    }
    ASSERT_EQ(packets(), 2);
    ASSERT_EQ(form->rxCount(), 10);
    ASSERT_TRUE(runEventsUntil([&] { return !linkPresent(name) && !board.running(); }, 10000ms))
        << "the board was not unplugged";

    // The window's own timers from here on: the next tick finds the board gone.
    control<QTimer>(*form, "tmrReceive")->start();
    ASSERT_TRUE(runEventsUntil([&] { return isRed(); }, 5000ms));
    EXPECT_EQ(form->rxCount(), 0);
    EXPECT_EQ(packets(), 2);

    // Plugged in again under the same name, a board whose frames come whole: taken up by the
    // attempts, and its first frame is counted, not paired with the old half.
    const std::size_t readsAtReplug = reads.size();
    SimulatedBoard again;
    ASSERT_FALSE(again.plugIn({"--rate", "2"}, name).isEmpty());
    ASSERT_TRUE(runEventsUntil([&] { return isGreen(); }, kOneAttempt));
    const auto firstFrameRead = [&] {
        return std::any_of(reads.begin() + static_cast<long>(readsAtReplug), reads.end(),
                           [](const RecordedRead& r) { return r.startsWithFrame(); });
    };
    ASSERT_TRUE(runEventsUntil(firstFrameRead, 10000ms));
    EXPECT_EQ(packets(), 3);
}

TEST_F(Unplug, CloseWhileTheBoardIsAwayKeepsThePortClosed) {
    const QString name = workPath("ttyVESTA");
    ASSERT_FALSE(
        board.plugIn({"--rate", "5", "--unplug-after", "25", "--replug-after-ms", "1500"}, name)
            .isEmpty());
    startOnStored(name);
    ASSERT_TRUE(runEventsUntil([&] { return isRed(); }, 15000ms));
    form->cmdClose_Click();
    EXPECT_EQ(indicator(), kWhite);
    EXPECT_FALSE(control<QTimer>(*form, "TimerPorta")->isActive());
    const std::size_t opensAtClose = opens;
    const std::size_t readsAtClose = reads.size();

    // Back, and two attempts' time later still closed.
    ASSERT_TRUE(runEventsUntil([&] { return linkPresent(name); }, 10000ms));
    runEventsFor(4500ms);
    EXPECT_EQ(indicator(), kWhite);
    EXPECT_FALSE(form->port().isOpen());
    EXPECT_EQ(opens, opensAtClose);
    EXPECT_EQ(reads.size(), readsAtClose);
}

TEST_F(Unplug, ANameRepointedToAnotherBoardIsOpenedAfresh) {
    // A second board takes over the name while the first is still there and still streams:
    // the descriptor on the first would go on reading it for ever.
    const QString name = workPath("ttyVESTA");
    const QString first = board.plugIn({"--rate", "10"}, name);
    ASSERT_FALSE(first.isEmpty());
    startOnStored(name);
    ASSERT_TRUE(runEventsUntil([&] { return packets() >= 2; }, 10000ms));
    ASSERT_EQ(descriptorsOn(first), 1);

    SimulatedBoard second;
    const QString secondPath = second.plugIn({"--rate", "10"}, name);
    ASSERT_FALSE(secondPath.isEmpty());
    ASSERT_NE(secondPath, first);
    ASSERT_TRUE(runEventsUntil([&] { return isRed(); }, 10000ms))
        << "the first board is still read under the second one's name";
    ASSERT_TRUE(runEventsUntil([&] { return isGreen(); }, kOneAttempt));
    EXPECT_EQ(descriptorsOn(first), 0);
    EXPECT_EQ(descriptorsOn(secondPath), 1);
    const int before = packets();
    EXPECT_TRUE(runEventsUntil([&] { return packets() > before; }, 10000ms));
    EXPECT_TRUE(board.running()) << "the first board went away: this is no test of the name";
}

// A fault check, not a speed target: a board that never comes back must not make the program
// spin. The bound is many times what an idle window uses, so only a busy loop can pass it.
class UnplugCpu : public Unplug, public ::testing::WithParamInterface<SoakLength> {};

TEST_P(UnplugCpu, AfterAnUnplugTheWindowOnlyTriesEveryTwoSeconds) {
    const SoakLength& length = GetParam();
    VESTA_SKIP_UNLESS_WANTED(length);
    const QString name = workPath("ttyVESTA");
    ASSERT_FALSE(board.plugIn({"--rate", "10", "--unplug-after", "50"}, name).isEmpty());
    startOnStored(name);
    ASSERT_TRUE(runEventsUntil([&] { return packets() >= 1; }, 10000ms));
    ASSERT_TRUE(runEventsUntil([&] { return isRed() && !board.running(); }, 10000ms));

    const std::size_t readsBefore = reads.size();
    const std::size_t opensBefore = opens;
    const double cpuBefore = processCpuSeconds();
    ASSERT_GE(cpuBefore, 0.0) << "this system does not tell a process's CPU time";
    runEventsFor(length.run);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(length.run.count());
    RecordProperty("cpu_seconds", std::to_string(cpu));
    std::printf("CPU over %.0f s after the unplug: %.3f s\n", seconds, cpu);

    EXPECT_EQ(reads.size(), readsBefore) << "the dead line was polled";
    const double attempts = static_cast<double>(opens - opensBefore);
    EXPECT_GE(attempts, seconds / 2.0 * 0.5);
    EXPECT_LE(attempts, seconds / 2.0 + 1.0);
    EXPECT_TRUE(isRed());
    EXPECT_LT(cpu, 0.02 * seconds) << "the window is busy after the unplug";
}

INSTANTIATE_TEST_SUITE_P(Lengths, UnplugCpu,
                         ::testing::Values(SoakLength{"Short", std::chrono::seconds(10)},
                                           SoakLength{"Long", std::chrono::seconds(60), true}),
                         soakName);

} // namespace
} // namespace vesta::test
