#include "app/controls.h"
#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "tests/app/board_link.h"
#include "tests/app/form1_fixture.h"
#include "tests/app/port_probe.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <unistd.h>

namespace vesta::test {
namespace {

// The window on a real pseudo-terminal: the test plays the board on the master side and fires
// the receiver's ticks itself.
class Form1Receiver : public Form1Test {
protected:
    void SetUp() override {
        Form1Test::SetUp();
        startOn(board);
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->hComPort->isOpen());
    }

    // One tick after the bytes have reached the terminal.
    void tickWith(std::span<const std::uint8_t> bytes) {
        ASSERT_TRUE(sendAndSettle(board, bytes));
        form->tmrReceive_Timer();
    }
    void tickWith(std::array<std::uint16_t, 5> readings) { tickWith(sensorFrame(readings)); }

    std::vector<QString> labels() const {
        std::vector<QString> texts;
        for (QLabel* label : form->LTemp) {
            texts.push_back(label->text());
        }
        return texts;
    }

    QString packets() const { return form->LNPCK->text(); }

    PtyPair board;
};

TEST_F(Form1Receiver, FramesBecomeLabelsAndACount) {
    EXPECT_EQ(form->SCom->fillColor(), QColor(0, 255, 0));
    tickWith({61, 600, 0, 1023, 6553});
    EXPECT_EQ(packets(), "1");
    EXPECT_EQ(labels(), (std::vector<QString>{"29.79", "292.97", "0.00", "499.51", "3199.71"}));
    tickWith({32, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "2");
    EXPECT_EQ(labels()[0], "15.63");
}

// The count goes on from whatever the counter shows; text that is not wholly a number, in any
// script, starts it again from 1.
TEST_F(Form1Receiver, TheCountGoesOnFromTheCounterText) {
    const std::vector<std::pair<QString, QString>> cases{
        {" 41 ", "42"},
        {"1e3", "1001"},
        {"2.6", "4"},
        {"-3", "-2"},
        {QString::fromUtf8("4\u00b2"), "1"},      // a superscript two is no digit
        {QString::fromUtf8("\u0664\u0662"), "1"}, // Arabic-Indic digits neither
        {QString::fromUtf8("\u00a012"), "1"},     // nor is a no-break space a blank
        {"12345678901234567", "12345678901234568"},
        {"", "1"},
    };
    for (const auto& [shown, next] : cases) {
        form->LNPCK->setText(shown);
        tickWith({61, 0, 0, 0, 0});
        EXPECT_EQ(packets(), next) << "after " << shown.toStdString();
    }
}

TEST_F(Form1Receiver, SensorTypeBoxesChooseTheConversion) {
    form->Checks[3]->click(); // lm335 on channel 2 unticks its lm35 box
    form->Checks[4]->click(); // channel 3 left with no type
    ASSERT_FALSE(form->Checks[2]->isChecked());
    tickWith({600, 600, 600, 0, 0});
    EXPECT_EQ(labels()[0], "292.97");
    EXPECT_EQ(labels()[1], "19.82");
    EXPECT_EQ(labels()[2], "0.00");
}

TEST_F(Form1Receiver, AnOverflowingReadingCountsTheFrameButShowsNothing) {
    tickWith({61, 61, 61, 61, 61});
    const QImage before = form->Grafico->surface().image();
    tickWith({6554, 61, 61, 61, 61});
    EXPECT_EQ(packets(), "2");
    EXPECT_EQ(labels()[0], "29.79");
    EXPECT_EQ(labels()[1], "29.79");
    EXPECT_EQ(form->Grafico->surface().image(), before) << "no points for a failed frame";
    EXPECT_EQ(form->RxAssembler.count(), 0);

    // The failed frame's bytes are gone; the next frame is accepted as usual.
    tickWith({600, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "3");
    EXPECT_EQ(labels()[0], "292.97");

    // On a channel with no type chosen the same reading is not looked at.
    form->Checks[8]->click();
    tickWith({0, 0, 0, 0, 6554});
    EXPECT_EQ(packets(), "4");
    EXPECT_EQ(labels()[4], "0.00");
}

TEST_F(Form1Receiver, AssemblesFramesAcrossTicksAndDropsTheRest) {
    const link::FrameBytes frame = sensorFrame({61, 0, 0, 0, 0});
    tickWith(std::span(frame).first(10));
    EXPECT_EQ(packets(), "0");
    tickWith(std::span(frame).last(6));
    EXPECT_EQ(packets(), "1");

    std::vector<std::uint8_t> two(frame.begin(), frame.end());
    two.insert(two.end(), frame.begin(), frame.end());
    tickWith(two);
    EXPECT_EQ(packets(), "2") << "one frame a tick";
    EXPECT_EQ(form->RxAssembler.count(), 0);

    link::FrameBytes wrong = frame;
    wrong[12] = 34;
    tickWith(wrong);
    EXPECT_EQ(packets(), "2");

    // Joined mid-frame: the first 16 bytes fail, then a read that starts a frame lines up.
    tickWith(std::span(frame).last(8));
    tickWith(std::span(frame).first(8));
    EXPECT_EQ(packets(), "2");
    tickWith(frame);
    EXPECT_EQ(packets(), "3");
}

TEST_F(Form1Receiver, AcceptedFramesArePlottedForTickedBoxesOnly) {
    form->Check2[2]->setChecked(true);
    tickWith({61, 0, 61, 0, 0}); // channels 1 and 3 fall on the same pixel
    const auto where = chart::pointPosition(0.0f, 29.785156f, false, 100);
    ASSERT_TRUE(where.has_value());
    const QImage& image = form->Grafico->surface().image();
    const int x = static_cast<int>(std::nearbyint(where->x));
    const int y = static_cast<int>(std::nearbyint(where->row));
    EXPECT_EQ(image.pixelColor(x, y), chart::channelColour(3)) << "the later channel wins";
    // Channel 2's box is unticked: nothing at 0 °C.
    const auto zero = chart::pointPosition(0.0f, 0.0f, false, 100);
    EXPECT_NE(image.pixelColor(x, static_cast<int>(std::nearbyint(zero->row))),
              chart::channelColour(2));
}

TEST_F(Form1Receiver, LoggedFramesCarryTheElapsedTimeAcrossMidnight) {
    clock.set(2012, 2, 7, 23, 0, 0);
    form->cmdClose_Click();
    form->cmdInitialize_Click();
    ASSERT_EQ(form->StartSeconds, 82800);
    form->Check3->setChecked(true);
    clock.set(2012, 2, 7, 23, 2, 5);
    tickWith({61, 600, 0, 0, 0});
    clock.set(2012, 2, 8, 0, 0, 10);
    tickWith({61, 600, 0, 0, 0});

    QFile first(workPath("Dati7-2-2012.txt"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().startsWith("125 | 29.79 | 292.97 | 0.00 | 0.00 | 0.00 | "));
    QFile second(workPath("Dati8-2-2012.txt"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QByteArray line = second.readAll();
    EXPECT_TRUE(line.startsWith("-82790 | 29.79 | ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith("\r\n"));
}

TEST_F(Form1Receiver, OnlyAcceptedFramesWithLogDataTickedAreLogged) {
    tickWith({61, 0, 0, 0, 0});
    EXPECT_FALSE(QFile::exists(workPath("Dati7-2-2012.txt"))) << "unticked: no file";

    form->Check3->setChecked(true);
    link::FrameBytes wrong = sensorFrame({61, 0, 0, 0, 0});
    wrong[0] = 21;
    tickWith(wrong);
    const link::FrameBytes frame = sensorFrame({61, 0, 0, 0, 0});
    tickWith(std::span(frame).first(12));
    EXPECT_FALSE(QFile::exists(workPath("Dati7-2-2012.txt"))) << "nothing accepted yet";
}

TEST_F(Form1Receiver, ALogThatCannotBeWrittenCostsThePointsOnly) {
    // A directory in the way of the day's log: every open fails, whoever runs the test.
    ASSERT_TRUE(QDir(workPath(".")).mkdir("Dati7-2-2012.txt"));
    form->Check3->setChecked(true);
    const QImage before = form->Grafico->surface().image();
    tickWith({61, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "1");
    EXPECT_EQ(labels()[0], "29.79");
    EXPECT_EQ(form->Grafico->surface().image(), before);

    ASSERT_TRUE(QDir(workPath(".")).rmdir("Dati7-2-2012.txt"));
    tickWith({41, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "2");
    EXPECT_NE(form->Grafico->surface().image(), before);
    EXPECT_TRUE(QFile::exists(workPath("Dati7-2-2012.txt")));
}

// The board on a fixed name, as a user types it, that a test can point at another board.
class Form1Unplug : public Form1Receiver {
protected:
    void SetUp() override {
        Form1Receiver::SetUp();
        ASSERT_EQ(::symlink(board.slavePath().c_str(), name().constData()), 0);
        form->cmdClose_Click();
        form->TCOM->setText(QString::fromLocal8Bit(name()));
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->hComPort->isOpen());
    }

    QByteArray name() const { return workPath("ttyBOARD").toLocal8Bit(); }

    // Pulls the board out with half a frame gathered; the next tick finds it gone.
    void unplugMidFrame() {
        const link::FrameBytes frame = sensorFrame({61, 0, 0, 0, 0});
        tickWith(std::span(frame).first(10));
        ASSERT_EQ(form->RxAssembler.count(), 10);
        board.closeMaster();
        ASSERT_EQ(::unlink(name().constData()), 0);
        form->tmrReceive_Timer();
    }

    // Another board plugged in under the same name.
    void replug(PtyPair& again) {
        ASSERT_TRUE(again.isOpen());
        ASSERT_EQ(::symlink(again.slavePath().c_str(), name().constData()), 0);
    }

    QList<QByteArray> logLines() const {
        QFile log(workPath("Dati7-2-2012.txt"));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = log.readAll().split('\n');
        lines.removeLast();
        return lines;
    }
};

TEST_F(Form1Unplug, TurnsRedAtOnceAndTheAttemptsTakeUpTheSameAcquisition) {
    form->Check3->setChecked(true);
    tickWith({61, 0, 0, 0, 0});
    clock.set(2012, 2, 7, 9, 6, 0);
    unplugMidFrame();
    EXPECT_EQ(form->SCom->fillColor(), QColor(255, 0, 0));
    EXPECT_FALSE(form->hComPort->isOpen());
    EXPECT_FALSE(form->tmrReceive->isActive()) << "nothing to poll while the board is away";
    EXPECT_TRUE(form->TimerPorta->isActive());
    EXPECT_EQ(form->RxAssembler.count(), 0) << "half a frame from the old line";

    // Away for a while: the attempts fail, red, and keep going.
    form->TimerPorta_Timer();
    EXPECT_EQ(form->SCom->fillColor(), QColor(255, 0, 0));
    EXPECT_TRUE(form->TimerPorta->isActive());

    PtyPair again;
    replug(again);
    clock.set(2012, 2, 7, 9, 7, 40);
    form->TimerPorta_Timer();
    EXPECT_EQ(form->SCom->fillColor(), QColor(0, 255, 0));
    EXPECT_TRUE(form->tmrReceive->isActive());
    EXPECT_FALSE(form->TimerPorta->isActive());

    // The first frame of the new line is taken whole; the log's clock runs from the first opening.
    ASSERT_TRUE(sendAndSettle(again, sensorFrame({600, 0, 0, 0, 0})));
    form->tmrReceive_Timer();
    EXPECT_EQ(packets(), "2");
    EXPECT_EQ(labels()[0], "292.97");
    const QList<QByteArray> lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("0 | 29.79 | ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("160 | 292.97 | ")) << lines[1].toStdString();

    // Gone a second time: the same again, the clock still from the first opening.
    again.closeMaster();
    form->tmrReceive_Timer();
    ASSERT_EQ(form->SCom->fillColor(), QColor(255, 0, 0));
    PtyPair third;
    ASSERT_EQ(::unlink(name().constData()), 0);
    replug(third);
    clock.set(2012, 2, 7, 9, 8, 0);
    form->TimerPorta_Timer();
    ASSERT_TRUE(sendAndSettle(third, sensorFrame({600, 0, 0, 0, 0})));
    form->tmrReceive_Timer();
    EXPECT_EQ(packets(), "3");
    ASSERT_EQ(logLines().size(), 3);
    EXPECT_TRUE(logLines()[2].startsWith("180 | ")) << logLines()[2].toStdString();
}

TEST_F(Form1Unplug, CloseWhileTheBoardIsAwayStaysClosedAndOpenStartsAfresh) {
    unplugMidFrame();
    ASSERT_EQ(form->SCom->fillColor(), QColor(255, 0, 0));
    form->cmdClose_Click();
    EXPECT_EQ(form->SCom->fillColor(), QColor(255, 255, 255));
    EXPECT_FALSE(form->TimerPorta->isActive()) << "an attempt would reopen a closed port";
    EXPECT_FALSE(form->tmrReceive->isActive());

    // A manual OPEN is a new acquisition: the time origin restarts.
    PtyPair again;
    replug(again);
    clock.set(2012, 2, 7, 9, 30, 0);
    form->cmdInitialize_Click();
    ASSERT_EQ(form->SCom->fillColor(), QColor(0, 255, 0));
    form->Check3->setChecked(true);
    clock.set(2012, 2, 7, 9, 30, 5);
    ASSERT_TRUE(sendAndSettle(again, sensorFrame({61, 0, 0, 0, 0})));
    form->tmrReceive_Timer();
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith("5 | 29.79 | ")) << logLines()[0].toStdString();

    // And a board lost after it is taken up on that new origin.
    again.closeMaster();
    form->tmrReceive_Timer();
    PtyPair third;
    ASSERT_EQ(::unlink(name().constData()), 0);
    replug(third);
    clock.set(2012, 2, 7, 9, 31, 0);
    form->TimerPorta_Timer();
    ASSERT_TRUE(sendAndSettle(third, sensorFrame({61, 0, 0, 0, 0})));
    form->tmrReceive_Timer();
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines()[1].startsWith("60 | ")) << logLines()[1].toStdString();
}

TEST_F(Form1Receiver, CloseKeepsTheLastReadingsAndOpenRestartsTheClock) {
    tickWith({61, 0, 0, 0, 0});
    form->cmdClose_Click();
    EXPECT_FALSE(form->tmrReceive->isActive());
    EXPECT_FALSE(deviceIsHeld(board.slavePath()));
    EXPECT_EQ(packets(), "1");
    EXPECT_EQ(labels()[0], "29.79");
    clock.set(2012, 2, 7, 10, 0, 0);
    form->cmdInitialize_Click();
    EXPECT_EQ(form->StartSeconds, 36000);
    EXPECT_TRUE(form->tmrReceive->isActive());
    EXPECT_FALSE(form->TimerPorta->isActive());
}

} // namespace
} // namespace vesta::test
