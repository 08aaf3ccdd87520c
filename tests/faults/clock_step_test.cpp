// The system's date and time set back and on while the program runs, as a user, a time server or
// a small board computer that learns the time after start-up sets them. The process runs under
// libfaketime (see CMakeLists.txt): every reading of the date and time follows the offset in the
// timestamp file, which this test rewrites, while the monotonic and boot-time counts go on
// untouched, as they do when a real clock is set.

#include "app/clock.h"
#include "chart/point_plot.h"
#include "core/steady_time.h"
#include "files/dated_names.h"
#include "tests/faults/fault_support.h"
#include "tests/files/file_checks.h"

#include <QCheckBox>
#include <QSaveFile>
#include <algorithm>
#include <vector>

namespace vesta::test {
namespace {

using namespace std::chrono_literals;

const QColor kGreen(0, 255, 0);

// How far the date and time run ahead of the boot-time count, in milliseconds: a setting of the
// clock changes it by as much, and nothing else does.
std::int64_t wallLead() {
    return QDateTime::currentMSecsSinceEpoch() - core::bootTimeMsecs();
}

class ClockStep : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        const QByteArray preload = qgetenv("LD_PRELOAD");
        ASSERT_TRUE(preload.contains("libfaketime"))
            << "run under libfaketime (ctest does; scripts/setup installs it), not \""
            << preload.toStdString() << "\"";
        ASSERT_EQ(qgetenv("FAKETIME_DONT_FAKE_MONOTONIC"), "1")
            << "libfaketime would set the monotonic and boot-time counts too, as no real "
               "setting of the clock does";
        m_stampFile = qEnvironmentVariable("FAKETIME_TIMESTAMP_FILE");
        ASSERT_FALSE(m_stampFile.isEmpty());
        setOffset("+0");
    }

    void TearDown() override {
        FaultTest::TearDown();
        m_board.unplugByForce();
        setOffset("+0");
    }

    // Sets the system's date and time to the real ones moved by offset seconds. Replaced whole,
    // so no reading ever sees the file half written.
    void setOffset(const QByteArray& offset) {
        QSaveFile stamp(m_stampFile);
        ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
        stamp.write(offset + "\n");
        ASSERT_TRUE(stamp.commit());
    }

    // Moves the date and time by this many seconds from where they stand and checks that they
    // moved, and the boot-time count did not.
    void setClockBy(std::int64_t seconds) {
        const std::int64_t before = wallLead();
        m_offset += seconds;
        setOffset((m_offset < 0 ? "" : "+") + QByteArray::number(m_offset));
        const std::int64_t moved = wallLead() - before;
        ASSERT_NEAR(static_cast<double>(moved), static_cast<double>(seconds) * 1000.0, 500.0)
            << "the clock was not set";
    }

    // Clears the chart and runs the window until it has taken this many more frames.
    void clearAndTake(int frames) {
        form->Command12_Click();
        const int from = packets();
        ASSERT_TRUE(runEventsUntil([&] { return packets() >= from + frames; }, 30000ms))
            << "the readings stopped at " << packets();
    }

    // The columns of the chart that hold channel 1's red points.
    std::vector<int> pointColumns() const {
        std::vector<int> columns;
        const QImage& image = chartImage();
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) == chart::channelColour(1)) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }

    // The log's lines so far, the files of these days in turn.
    std::vector<QByteArray> logLines(const std::vector<QDate>& days) const {
        std::vector<QByteArray> lines;
        std::vector<QString> read;
        EXPECT_TRUE(form->waitForLog(std::chrono::seconds(10)));
        for (const QDate& day : days) {
            const QString name = workPath(files::logFileName(day));
            if (std::find(read.begin(), read.end(), name) != read.end()) {
                continue;
            }
            read.push_back(name);
            for (const QByteArray& line : fileBytes(name).split('\n')) {
                if (!line.isEmpty()) {
                    lines.push_back(line);
                }
            }
        }
        return lines;
    }

    int loggedLines(const QDate& day) const { return static_cast<int>(logLines({day}).size()); }

    app::SystemClock m_systemClock;
    SimulatedBoard m_board;
    QString m_stampFile;
    std::int64_t m_offset = 0;
};

TEST_F(ClockStep, TheElapsedTimeGoesOnThroughTheClockSetBackAnHourAndOnThreeDays) {
    // The board is another machine: its clock is not the one being set.
    const QByteArray preload = qgetenv("LD_PRELOAD");
    qunsetenv("LD_PRELOAD");
    const QString boardName = m_board.plugIn({"--rate", "3"});
    qputenv("LD_PRELOAD", preload);
    ASSERT_FALSE(boardName.isEmpty()) << "the simulator did not start";
    portNames.stored = boardName;

    form = std::make_unique<app::Form1>(link::makeSystemSerialPort(), m_systemClock, messages,
                                        portNames);
    form->Form_Load();
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    ASSERT_TRUE(runEventsUntil([&] { return indicator() == kGreen; }, 15000ms));
    // The elapsed time counts from the opening, seen here within one turn of the event loop.
    const std::int64_t bootAtOpening = core::bootTimeMsecs();
    std::vector<QDate> days{QDate::currentDate()};
    ASSERT_NO_FATAL_FAILURE(clearAndTake(4));
    EXPECT_FALSE(pointColumns().empty());

    // Back one hour: a clock that ran fast, put right.
    ASSERT_NO_FATAL_FAILURE(setClockBy(-3600));
    days.push_back(QDate::currentDate());
    ASSERT_NO_FATAL_FAILURE(clearAndTake(4));
    const std::vector<int> afterBack = pointColumns();

    // On three days: a computer that started with a stale date and has just learnt it.
    const int firstDaysLines = loggedLines(days[0]);
    const int secondDaysLines = loggedLines(days[1]);
    ASSERT_NO_FATAL_FAILURE(setClockBy(3 * 86400));
    const QDate newDay = QDate::currentDate();
    days.push_back(newDay);
    ASSERT_NO_FATAL_FAILURE(clearAndTake(4));
    const std::vector<int> afterOn = pointColumns();
    const double ranSeconds = static_cast<double>(core::bootTimeMsecs() - bootAtOpening) / 1000.0;

    // The points of each stretch land at the start of the time axis, where the few seconds the
    // run has lasted put them: 47 + 586 * s / 18000 is under 49 for the first minute.
    EXPECT_FALSE(afterBack.empty()) << "no point on the chart after the clock went back";
    EXPECT_FALSE(afterOn.empty()) << "no point on the chart after the clock went on";
    for (const int x : afterBack) {
        EXPECT_TRUE(x >= 47 && x <= 49) << "a point at column " << x;
    }
    for (const int x : afterOn) {
        EXPECT_TRUE(x >= 47 && x <= 49) << "a point at column " << x;
    }

    // The lines after the forward setting go to the new day's file, none to the first day's.
    ASSERT_NE(newDay, days[0]);
    ASSERT_NE(newDay, days[1]);
    EXPECT_EQ(loggedLines(days[0]), firstDaysLines);
    EXPECT_EQ(loggedLines(days[1]), secondDaysLines);
    EXPECT_GE(loggedLines(newDay), 4);

    // Read in the order they were written, the elapsed seconds never go back and never leap (a
    // frame comes every third of a second; ten seconds leave room for a loaded machine, and the
    // settings were an hour and three days), and the last one is as long after the opening as
    // the run has lasted since.
    const std::vector<QByteArray> lines = logLines(days);
    ASSERT_GE(lines.size(), 12u);
    std::vector<long> elapsed;
    for (const QByteArray& line : lines) {
        bool number = false;
        elapsed.push_back(line.left(line.indexOf(" | ")).toLong(&number));
        ASSERT_TRUE(number) << line.toStdString();
    }
    EXPECT_LE(elapsed.front(), 1);
    for (std::size_t i = 1; i < elapsed.size(); ++i) {
        EXPECT_GE(elapsed[i], elapsed[i - 1]) << "line " << i + 1 << ": " << lines[i].toStdString();
        EXPECT_LE(elapsed[i], elapsed[i - 1] + 10)
            << "line " << i + 1 << ": " << lines[i].toStdString();
    }
    EXPECT_LE(static_cast<double>(elapsed.back()), ranSeconds + 2.0);
    EXPECT_GE(static_cast<double>(elapsed.back()), ranSeconds - 2.0);
}

} // namespace
} // namespace vesta::test
