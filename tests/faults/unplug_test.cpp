#include "app/controls.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/soak_length.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QThread>
#include <QtTest/QTest>

namespace vesta::test {
namespace {

using namespace std::chrono_literals;

const QColor kGreen(0, 255, 0);

class Unplug : public FaultTest {
protected:
    bool linkPresent(const QString& name) const {
        return QFileInfo(name).isSymLink() || QFileInfo::exists(name);
    }

    SimulatedBoard board;
};

TEST_F(Unplug, MidFrameLeavesTheWindowAliveAndGreenAndCloseOpenReceivesAgain) {
    // Split frames: ten bytes, then the other six 400 ms later, a frame every 800 ms. The board
    // is pulled straight after writing the third frame's second half.
    const QString name = workPath("ttyVESTA");
    ASSERT_FALSE(board.plugIn({"--mode", "split", "--unplug-after", "3"}, name).isEmpty());
    startRecorded();
    form->TCOM->setText(name);
    form->cmdInitialize_Click();
    ASSERT_EQ(form->SCom->fillColor(), kGreen);

    // Ticks by hand, without the event loop, until the last frame's first half is in: from then
    // on nobody reads until the board has gone, so the unplug comes in the middle of a frame.
    form->tmrReceive->stop();
    const QDeadlineTimer halfIn(15000);
    while (!(packets() == 2 && form->RxAssembler.count() == 10) && !halfIn.hasExpired()) {
        form->tmrReceive_Timer();
        QThread::msleep(10);
    }
    ASSERT_EQ(packets(), 2);
    ASSERT_EQ(form->RxAssembler.count(), 10);
    const QDeadlineTimer pulled(10000);
    while (linkPresent(name) && !pulled.hasExpired()) {
        QThread::msleep(10);
    }
    ASSERT_FALSE(linkPresent(name)) << "the board was not unplugged";

    // The window's own timers from here on. Its reads deliver nothing now: the six bytes still
    // on their way went with the terminal, and the half frame waits in the buffer.
    const std::size_t readsBefore = reads.size();
    form->tmrReceive->start();
    bool answered = false;
    QTimer::singleShot(1000, form.get(), [&] { answered = true; });
    ASSERT_TRUE(runEventsUntil([&] { return answered; }, 5000ms)) << "the window stopped answering";
    EXPECT_EQ(form->SCom->fillColor(), kGreen);
    EXPECT_EQ(packets(), 2);
    EXPECT_EQ(form->RxAssembler.count(), 10);
    ASSERT_GT(reads.size(), readsBefore + 1) << "polling stopped";
    for (std::size_t i = readsBefore; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].delivered.value_or(0), 0u) << "bytes came from an unplugged board";
    }

    // Plugged in again under the same name, a board whose frames come whole: CLOSE, then OPEN,
    // and frames are counted again. The first read completes the stale half frame and is
    // rejected with it; the next frame lines up. (A board that went on splitting every frame
    // would stay out of step for good: each decision would pair a frame's last six bytes with
    // the next one's first ten.)
    ASSERT_TRUE(runEventsUntil([&] { return !board.running(); }, 10000ms));
    SimulatedBoard again;
    ASSERT_FALSE(again.plugIn({"--rate", "2"}, name).isEmpty());
    form->cmdClose_Click();
    form->cmdInitialize_Click();
    ASSERT_EQ(form->SCom->fillColor(), kGreen);
    ASSERT_TRUE(runEventsUntil([&] { return packets() > 2; }, 10000ms));
    for (QLabel* label : form->LTemp) {
        const double celsius = label->text().toDouble();
        EXPECT_GT(celsius, 5.0) << label->text().toStdString();
        EXPECT_LT(celsius, 45.0) << label->text().toStdString();
    }
}

// A fault check, not a speed target: a hung-up line must not make the program spin. The bound
// is many times what an idle window uses, so only a busy loop can pass it.
class UnplugCpu : public Unplug, public ::testing::WithParamInterface<SoakLength> {};

TEST_P(UnplugCpu, AfterAnUnplugTheWindowIdles) {
    const SoakLength& length = GetParam();
    VESTA_SKIP_UNLESS_WANTED(length);
    const QString name = workPath("ttyVESTA");
    ASSERT_FALSE(board.plugIn({"--rate", "10", "--unplug-after", "5"}, name).isEmpty());
    startRecorded();
    form->TCOM->setText(name);
    form->cmdInitialize_Click();
    ASSERT_EQ(form->SCom->fillColor(), kGreen);
    ASSERT_TRUE(runEventsUntil([&] { return packets() >= 1; }, 10000ms));
    ASSERT_TRUE(runEventsUntil([&] { return !linkPresent(name) && !board.running(); }, 10000ms));

    const std::size_t readsBefore = reads.size();
    const double cpuBefore = processCpuSeconds();
    ASSERT_GE(cpuBefore, 0.0) << "this system does not tell a process's CPU time";
    runEventsFor(length.run);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(length.run.count());
    RecordProperty("cpu_seconds", std::to_string(cpu));
    std::printf("CPU over %.0f s after the unplug: %.3f s\n", seconds, cpu);

    // The receiver's timer went on polling the dead line the whole time.
    const std::size_t polls = reads.size() - readsBefore;
    EXPECT_GE(polls, static_cast<std::size_t>(seconds / 0.3 * 0.5));
    EXPECT_EQ(form->SCom->fillColor(), kGreen);
    EXPECT_LT(cpu, 0.02 * seconds) << "the window is busy after the unplug";
}

INSTANTIATE_TEST_SUITE_P(Lengths, UnplugCpu,
                         ::testing::Values(SoakLength{"Short", std::chrono::seconds(10)},
                                           SoakLength{"Long", std::chrono::seconds(60), true}),
                         soakName);

} // namespace
} // namespace vesta::test
