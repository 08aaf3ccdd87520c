#include "app/controls.h"
#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "files/dated_names.h"
#include "files/text_lines.h"
#include "link/sensor_frame.h"
#include "tests/app/form1_fixture.h"
#include "tests/app/port_probe.h"
#include "tests/files/file_checks.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/file_probes.h"
#include "tests/support/label_ink.h"
#include "tests/support/pty_pair.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimeZone>
#include <QTimer>
#include <cmath>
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
        ASSERT_TRUE(form->port().isOpen());
    }

    // One tick after the bytes have reached the terminal, and its log line's attempt.
    void tickWith(std::span<const std::uint8_t> bytes) {
        ASSERT_TRUE(board.writeAndSettle(bytes));
        form->tmrReceive_Timer();
        ASSERT_TRUE(form->waitForLog(std::chrono::seconds(10)));
    }
    void tickWith(std::array<std::uint16_t, 5> readings) { tickWith(sensorFrame(readings)); }

    std::vector<QString> labels() const {
        std::vector<QString> texts;
        for (QLabel* label : readingLabels(*form)) {
            texts.push_back(label->text());
        }
        return texts;
    }

    QString packets() const { return control<QLabel>(*form, "LNPCK")->text(); }

    PtyPair board;
};

TEST_F(Form1Receiver, FramesBecomeLabelsAndACount) {
    EXPECT_EQ(indicator(), QColor(0, 255, 0));
    tickWith({61, 600, 0, 1023, 6553});
    EXPECT_EQ(packets(), "1");
    EXPECT_EQ(labels(), (std::vector<QString>{"29.79", "292.97", "0.00", "499.51", "3199.71"}));
    tickWith({32, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "2");
    EXPECT_EQ(labels()[0], "15.63");
}

TEST_F(Form1Receiver, SensorTypeBoxesChooseTheConversion) {
    control<QCheckBox>(*form, "Checks", 3)->click(); // lm335 on channel 2 unticks its lm35 box
    control<QCheckBox>(*form, "Checks", 4)->click(); // channel 3 left with no type
    ASSERT_FALSE(control<QCheckBox>(*form, "Checks", 2)->isChecked());
    tickWith({600, 600, 600, 0, 0});
    EXPECT_EQ(labels()[0], "292.97");
    EXPECT_EQ(labels()[1], "19.82");
    EXPECT_EQ(labels()[2], "0.00");
}

TEST_F(Form1Receiver, AnOverflowingReadingCountsTheFrameButShowsNothing) {
    tickWith({61, 61, 61, 61, 61});
    const QImage before = chartImage();
    tickWith({6554, 61, 61, 61, 61});
    EXPECT_EQ(packets(), "2");
    EXPECT_EQ(labels()[0], "29.79");
    EXPECT_EQ(labels()[1], "29.79");
    EXPECT_EQ(chartImage(), before) << "no points for a failed frame";
    EXPECT_EQ(form->rxCount(), 0);

    // The failed frame's bytes are gone; the next frame is accepted as usual.
    tickWith({600, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "3");
    EXPECT_EQ(labels()[0], "292.97");

    // On a channel with no type chosen the same reading is not looked at.
    control<QCheckBox>(*form, "Checks", 8)->click();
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
    EXPECT_EQ(form->rxCount(), 0);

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
    control<QCheckBox>(*form, "Check2", 2)->setChecked(true);
    tickWith({61, 0, 61, 0, 0}); // channels 1 and 3 fall on the same pixel
    const QImage& image = chartImage();
    // 61 is 29.785 degrees: 237 - 70.59 + 25 = 191.41, at x 47 at the start.
    EXPECT_EQ(image.pixelColor(47, 191), chart::channelColour(3)) << "the later channel wins";
    // Channel 2's box is unticked: nothing at 0 °C, row 262.
    EXPECT_NE(image.pixelColor(47, 262), chart::channelColour(2));
}

// The elapsed time counts from the moment the port opened, date and all: across midnight, across
// both summer-time changes and on past the end of the chart's axis.
struct ClockCase {
    const char* what;
    QDateTime start;
    QDateTime frame;
    int elapsed;
    // The column of the frame's point: 47 + 586 * elapsed / 18000 (the axis spans 586 pixels for
    // 300 minutes), or -1 past the axis.
    int x;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
    *out << c.what;
}

const QTimeZone kRome("Europe/Rome");

class Form1ElapsedTime : public Form1Receiver, public ::testing::WithParamInterface<ClockCase> {};

// The last line of a file, without its line end.
QByteArray lastLine(const QString& path) {
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    return lines.size() < 2 ? QByteArray() : lines[lines.size() - 2].chopped(1);
}

TEST_P(Form1ElapsedTime, TheLogAndTheChartCountFromTheStart) {
    const ClockCase& c = GetParam();
    ASSERT_TRUE(c.start.isValid() && c.frame.isValid());
    clock.set(c.start);
    form->cmdClose_Click();
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    tickWith({61, 0, 0, 0, 0});
    const QImage before = chartImage();
    clock.set(c.frame);
    tickWith({41, 0, 0, 0, 0});

    const QString startLog = workPath(files::logFileName(c.start.date()));
    const QString frameLog = workPath(files::logFileName(c.frame.date()));
    EXPECT_TRUE(fileBytes(startLog).startsWith("0 | 29.79 | 0.00 | "));
    EXPECT_EQ(fileBytes(startLog).count("\r\n"), startLog == frameLog ? 2 : 1)
        << "a new day's lines go to its own file";
    EXPECT_EQ(lastLine(frameLog),
              QByteArray::number(c.elapsed) + " | 20.02 | 0.00 | 0.00 | 0.00 | 0.00 | " +
                  files::timeOfDayText(c.frame.time(), QLocale::system()).toLocal8Bit());

    // The point goes where the time axis puts that many seconds, while the axis reaches. 41 is
    // 20.02 degrees: row 262 - 47.45 = 214.55.
    const QImage& image = chartImage();
    constexpr int kRow = 215;
    if (c.x >= 0) {
        EXPECT_NE(before.pixelColor(c.x, kRow), chart::channelColour(1));
        EXPECT_EQ(image.pixelColor(c.x, kRow), chart::channelColour(1));
    } else {
        EXPECT_EQ(image, before) << "past the axis nothing wraps round";
    }
}

// A frame read at the last second of a day, with the clock running on while the frame is
// handled: its line carries the time of day of the day whose file it goes into.
TEST_F(Form1Receiver, ALineAtMidnightCarriesTheDayOfItsFile) {
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    clock.set(2012, 2, 7, 23, 59, 59);
    clock.moveOnEachReading(1000);
    tickWith({61, 0, 0, 0, 0});
    clock.moveOnEachReading(0);

    const QString log = workPath(files::logFileName(QDate(2012, 2, 7)));
    EXPECT_TRUE(lastLine(log).endsWith(
        " | " + files::timeOfDayText(QTime(23, 59, 59), QLocale::system()).toLocal8Bit()))
        << lastLine(log).toStdString();
    EXPECT_FALSE(QFile::exists(workPath(files::logFileName(QDate(2012, 2, 8)))));
}

INSTANTIATE_TEST_SUITE_P(
    StartAndFrame, Form1ElapsedTime,
    ::testing::Values(
        ClockCase{"Midnight", QDateTime(QDate(2012, 2, 7), QTime(20, 0, 0)),
                  QDateTime(QDate(2012, 2, 8), QTime(0, 0, 0)), 14400, 516},
        // Each end counts in whole seconds, as the seconds of day do.
        ClockCase{"WholeSecondsAtEachEnd", QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0, 999)),
                  QDateTime(QDate(2012, 2, 7), QTime(9, 5, 1, 0)), 1, 47},
        // 1:59:59 winter time and 3:00:00 summer time are one second apart.
        ClockCase{"SpringForward", QDateTime(QDate(2012, 3, 25), QTime(1, 59, 59), kRome),
                  QDateTime(QDate(2012, 3, 25), QTime(3, 0, 0), kRome), 1, 47},
        // 2:30 summer time, then 2:10 in the repeated hour of winter time: 40 minutes later.
        ClockCase{"RepeatedHourInAutumn", QDateTime::fromSecsSinceEpoch(1351384200, kRome),
                  QDateTime::fromSecsSinceEpoch(1351386600, kRome), 2400, 125},
        ClockCase{"TwoMidnights", QDateTime(QDate(2012, 2, 7), QTime(20, 0, 0)),
                  QDateTime(QDate(2012, 2, 9), QTime(0, 0, 0)), 100800, -1}),
    [](const ::testing::TestParamInfo<ClockCase>& row) { return std::string(row.param.what); });

// The date and time set while acquisition runs, by hand or by a time server, ten minutes after
// the start; twenty minutes later the next frame. The elapsed time counts what really passed,
// as if nobody had set the clock, and its point lies where those 30 minutes are on the axis;
// the log follows the calendar to the day the clock shows now.
struct ClockSetting {
    const char* what;
    QDateTime start;
    QDateTime setTo;
    const char* logAfter;
};

void PrintTo(const ClockSetting& c, std::ostream* out) {
    *out << c.what;
}

class Form1ClockSet : public Form1Receiver, public ::testing::WithParamInterface<ClockSetting> {};

TEST_P(Form1ClockSet, TheElapsedTimeGoesOnAsIfNobodySetTheClock) {
    const ClockSetting& c = GetParam();
    clock.set(c.start);
    form->cmdClose_Click();
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    clock.set(c.start.addSecs(600));
    tickWith({61, 0, 0, 0, 0});
    clock.step(c.setTo);
    const QImage before = chartImage();
    clock.set(c.setTo.addSecs(1200));
    tickWith({41, 0, 0, 0, 0});

    const QString startLog = workPath(files::logFileName(c.start.date()));
    const QString logAfter = workPath(c.logAfter);
    EXPECT_TRUE(fileBytes(startLog).startsWith("600 | 29.79 | 0.00 | "));
    EXPECT_EQ(lastLine(logAfter),
              "1800 | 20.02 | 0.00 | 0.00 | 0.00 | 0.00 | " +
                  files::timeOfDayText(clock.now().time(), QLocale::system()).toLocal8Bit());
    EXPECT_EQ(fileBytes(logAfter).count("\r\n"), startLog == logAfter ? 2 : 1);

    // 47 + 586 * 1800 / 18000 = 105.6, at row 215 for 20.02 degrees; the first frame's point,
    // 600 s in, at 66.53 and row 191.
    const QImage& image = chartImage();
    EXPECT_EQ(image.pixelColor(67, 191), chart::channelColour(1));
    EXPECT_NE(before.pixelColor(106, 215), chart::channelColour(1));
    EXPECT_EQ(image.pixelColor(106, 215), chart::channelColour(1));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Form1ClockSet,
    ::testing::Values(
        ClockSetting{"BackOneHour", QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0)),
                     QDateTime(QDate(2012, 2, 7), QTime(8, 15, 0)), "Dati7-2-2012.txt"},
        ClockSetting{"OnThreeDays", QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0)),
                     QDateTime(QDate(2012, 2, 10), QTime(9, 15, 0)), "Dati10-2-2012.txt"},
        ClockSetting{"BackOverMidnight", QDateTime(QDate(2012, 2, 8), QTime(0, 5, 0)),
                     QDateTime(QDate(2012, 2, 7), QTime(23, 15, 0)), "Dati7-2-2012.txt"},
        // A time server's small correction counts no more than a large one.
        ClockSetting{"OnTwoSeconds", QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0)),
                     QDateTime(QDate(2012, 2, 7), QTime(9, 15, 2)), "Dati7-2-2012.txt"}),
    [](const ::testing::TestParamInfo<ClockSetting>& row) { return std::string(row.param.what); });

TEST_F(Form1Receiver, OnlyAcceptedFramesWithLogDataTickedAreLogged) {
    tickWith({61, 0, 0, 0, 0});
    EXPECT_FALSE(QFile::exists(workPath("Dati7-2-2012.txt"))) << "unticked: no file";

    control<QCheckBox>(*form, "Check3")->setChecked(true);
    link::FrameBytes wrong = sensorFrame({61, 0, 0, 0, 0});
    wrong[0] = 21;
    tickWith(wrong);
    const link::FrameBytes frame = sensorFrame({61, 0, 0, 0, 0});
    tickWith(std::span(frame).first(12));
    EXPECT_FALSE(QFile::exists(workPath("Dati7-2-2012.txt"))) << "nothing accepted yet";
}

// The working folder deleted under the running window and made again under the same name: the
// process still stands in the deleted one, yet the next line goes into the folder that carries
// the name now, and the caption turns back from red with it.
TEST_F(Form1Receiver, AWorkingFolderMadeAgainGetsTheLog) {
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    const QString folder = QDir::cleanPath(workPath("."));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    tickWith({61, 0, 0, 0, 0});
    EXPECT_GT(inkOf(*control<QLabel>(*form, "Label7")).red, 0) << "no folder, no line";

    ASSERT_TRUE(QDir().mkpath(folder));
    tickWith({41, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "2");
    // The line that waited for the folder goes in first.
    const QList<QByteArray> lines = fileBytes(workPath("Dati7-2-2012.txt")).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("0 | 29.79 | ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("0 | 20.02 | ")) << lines[1].toStdString();
    const Ink caption = inkOf(*control<QLabel>(*form, "Label7"));
    EXPECT_EQ(caption.red, 0);
    EXPECT_GT(caption.dark, 0);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().isEmpty());
}

TEST_F(Form1Receiver, ALogThatCannotBeWrittenTurnsItsCaptionRedAndCostsNothingElse) {
    // A directory in the way of the day's log: every open fails, whoever runs the test.
    const QString log = workPath("Dati7-2-2012.txt");
    ASSERT_TRUE(QDir(workPath(".")).mkdir("Dati7-2-2012.txt"));
    const QString reason = writeRefusalOf(log);
    ASSERT_FALSE(reason.isEmpty());
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    const QImage usualCaption = control<QLabel>(*form, "Label7")->grab().toImage();
    const Ink usual = inkOf(*control<QLabel>(*form, "Label7"));
    ASSERT_GT(usual.dark, 0);
    ASSERT_EQ(usual.red, 0);

    tickWith({61, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "1");
    EXPECT_EQ(labels()[0], "29.79");
    const QImage& chart = chartImage();
    EXPECT_EQ(chart.pixelColor(47, 191), chart::channelColour(1))
        << "the frame is plotted all the same";
    const Ink failing = inkOf(*control<QLabel>(*form, "Label7"));
    EXPECT_GT(failing.red, 0);
    EXPECT_EQ(failing.dark, 0);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().contains(reason))
        << control<QLabel>(*form, "Label7")->toolTip().toStdString();
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().contains("Dati7-2-2012.txt"));
    EXPECT_EQ(control<QLabel>(*form, "Label7")->text(), "LOG DATA");
    EXPECT_TRUE(messages.shown.empty());

    // Room again: the line that waited goes in first, and the caption is back as it was.
    ASSERT_TRUE(QDir(workPath(".")).rmdir("Dati7-2-2012.txt"));
    tickWith({41, 0, 0, 0, 0});
    EXPECT_EQ(packets(), "2");
    const QList<QByteArray> lines = fileBytes(log).split('\n');
    ASSERT_EQ(lines.size(), 3) << fileBytes(log).toStdString();
    EXPECT_TRUE(lines[0].startsWith("0 | 29.79 | ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("0 | 20.02 | ")) << lines[1].toStdString();
    EXPECT_EQ(control<QLabel>(*form, "Label7")->grab().toImage(), usualCaption);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

// What was taken while LOG DATA was ticked is part of the record: unticked, the line still
// waits and the caption still says so; ticked again, the next line takes it in first.
TEST_F(Form1Receiver, UntickingLogDataLeavesWaitingLinesWaitingAndTold) {
    const QString log = workPath("Dati7-2-2012.txt");
    ASSERT_TRUE(QDir(workPath(".")).mkdir("Dati7-2-2012.txt"));
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    const QImage usualCaption = control<QLabel>(*form, "Label7")->grab().toImage();
    tickWith({61, 0, 0, 0, 0});
    ASSERT_GT(inkOf(*control<QLabel>(*form, "Label7")).red, 0);

    control<QCheckBox>(*form, "Check3")->click();
    ASSERT_FALSE(control<QCheckBox>(*form, "Check3")->isChecked());
    ASSERT_TRUE(QDir(workPath(".")).rmdir("Dati7-2-2012.txt"));
    tickWith({81, 0, 0, 0, 0});
    EXPECT_GT(inkOf(*control<QLabel>(*form, "Label7")).red, 0);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().contains("1 line"))
        << control<QLabel>(*form, "Label7")->toolTip().toStdString();
    EXPECT_FALSE(QFile::exists(log)) << "the unticked frame is not logged";

    control<QCheckBox>(*form, "Check3")->click();
    tickWith({41, 0, 0, 0, 0});
    const QList<QByteArray> lines = fileBytes(log).split('\n');
    ASSERT_EQ(lines.size(), 3) << fileBytes(log).toStdString();
    EXPECT_TRUE(lines[0].startsWith("0 | 29.79 | ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("0 | 20.02 | ")) << lines[1].toStdString();
    EXPECT_EQ(control<QLabel>(*form, "Label7")->grab().toImage(), usualCaption);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().isEmpty());
}

// The board on a fixed name, as a user types it, that a test can point at another board.
class Form1Unplug : public Form1Receiver {
protected:
    void SetUp() override {
        Form1Receiver::SetUp();
        ASSERT_EQ(::symlink(board.slavePath().c_str(), name().constData()), 0);
        form->cmdClose_Click();
        control<QLineEdit>(*form, "TCOM")->setText(QString::fromLocal8Bit(name()));
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->port().isOpen());
    }

    QByteArray name() const { return workPath("ttyBOARD").toLocal8Bit(); }

    // Pulls the board out with half a frame gathered; the next tick finds it gone.
    void unplugMidFrame() {
        const link::FrameBytes frame = sensorFrame({61, 0, 0, 0, 0});
        tickWith(std::span(frame).first(10));
        ASSERT_EQ(form->rxCount(), 10);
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
        EXPECT_TRUE(form->waitForLog(std::chrono::seconds(10)));
        QFile log(workPath("Dati7-2-2012.txt"));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = log.readAll().split('\n');
        lines.removeLast();
        return lines;
    }
};

TEST_F(Form1Unplug, TurnsRedAtOnceAndTheAttemptsTakeUpTheSameAcquisition) {
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    tickWith({61, 0, 0, 0, 0});
    clock.set(2012, 2, 7, 9, 6, 0);
    unplugMidFrame();
    EXPECT_EQ(indicator(), QColor(255, 0, 0));
    EXPECT_FALSE(form->port().isOpen());
    EXPECT_FALSE(control<QTimer>(*form, "tmrReceive")->isActive())
        << "nothing to poll while the board is away";
    EXPECT_TRUE(control<QTimer>(*form, "TimerPorta")->isActive());
    EXPECT_EQ(form->rxCount(), 0) << "half a frame from the old line";

    // Away for a while: the attempts fail, red, and keep going.
    form->TimerPorta_Timer();
    EXPECT_EQ(indicator(), QColor(255, 0, 0));
    EXPECT_TRUE(control<QTimer>(*form, "TimerPorta")->isActive());

    PtyPair again;
    replug(again);
    clock.set(2012, 2, 7, 9, 7, 40);
    form->TimerPorta_Timer();
    EXPECT_EQ(indicator(), QColor(0, 255, 0));
    EXPECT_TRUE(control<QTimer>(*form, "tmrReceive")->isActive());
    EXPECT_FALSE(control<QTimer>(*form, "TimerPorta")->isActive());

    // The first frame of the new line is taken whole; the log's clock runs from the first opening.
    ASSERT_TRUE(again.writeAndSettle(sensorFrame({600, 0, 0, 0, 0})));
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
    ASSERT_EQ(indicator(), QColor(255, 0, 0));
    PtyPair third;
    ASSERT_EQ(::unlink(name().constData()), 0);
    replug(third);
    clock.set(2012, 2, 7, 9, 8, 0);
    form->TimerPorta_Timer();
    ASSERT_TRUE(third.writeAndSettle(sensorFrame({600, 0, 0, 0, 0})));
    form->tmrReceive_Timer();
    EXPECT_EQ(packets(), "3");
    ASSERT_EQ(logLines().size(), 3);
    EXPECT_TRUE(logLines()[2].startsWith("180 | ")) << logLines()[2].toStdString();
}

TEST_F(Form1Unplug, CloseWhileTheBoardIsAwayStaysClosedAndOpenStartsAfresh) {
    unplugMidFrame();
    ASSERT_EQ(indicator(), QColor(255, 0, 0));
    form->cmdClose_Click();
    EXPECT_EQ(indicator(), QColor(255, 255, 255));
    EXPECT_FALSE(control<QTimer>(*form, "TimerPorta")->isActive())
        << "an attempt would reopen a closed port";
    EXPECT_FALSE(control<QTimer>(*form, "tmrReceive")->isActive());

    // A manual OPEN is a new acquisition: the time origin restarts.
    PtyPair again;
    replug(again);
    clock.set(2012, 2, 7, 9, 30, 0);
    form->cmdInitialize_Click();
    ASSERT_EQ(indicator(), QColor(0, 255, 0));
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    clock.set(2012, 2, 7, 9, 30, 5);
    ASSERT_TRUE(again.writeAndSettle(sensorFrame({61, 0, 0, 0, 0})));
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
    ASSERT_TRUE(third.writeAndSettle(sensorFrame({61, 0, 0, 0, 0})));
    form->tmrReceive_Timer();
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_TRUE(logLines()[1].startsWith("60 | ")) << logLines()[1].toStdString();
}

TEST_F(Form1Receiver, CloseKeepsTheLastReadingsAndOpenRestartsTheClock) {
    tickWith({61, 0, 0, 0, 0});
    form->cmdClose_Click();
    EXPECT_FALSE(control<QTimer>(*form, "tmrReceive")->isActive());
    EXPECT_FALSE(deviceIsHeld(board.slavePath()));
    EXPECT_EQ(packets(), "1");
    EXPECT_EQ(labels()[0], "29.79");
    clock.set(2012, 2, 7, 10, 0, 0);
    form->cmdInitialize_Click();
    EXPECT_EQ(form->startSeconds(), QDateTime(QDate(2012, 2, 7), QTime(10, 0, 0)));
    EXPECT_TRUE(control<QTimer>(*form, "tmrReceive")->isActive());
    EXPECT_FALSE(control<QTimer>(*form, "TimerPorta")->isActive());
}

} // namespace
} // namespace vesta::test
