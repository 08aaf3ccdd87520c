#include "app/controls.h"
#include "app/session_end.h"
#include "chart/picture_box.h"
#include "tests/app/form1_fixture.h"
#ifndef _WIN32
#include "tests/app/port_probe.h"
#endif
#include "tests/support/pty_pair.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#ifdef _WIN32
#include <windows.h>
#endif

namespace vesta::test {
namespace {

class Form1Lifecycle : public Form1Test {};

TEST_F(Form1Lifecycle, StartUpFillsTheWindowInItsOrder) {
    // Stored before start(), because start-up copies the name into TCOM.
    portNames.stored = QStringLiteral("/dev/ttyUSB0");
    clock.set(2012, 2, 7, 23, 59, 59);
    app::Form1& f = start();
    EXPECT_EQ(control<QLineEdit>(f, "TCOM")->text(), "/dev/ttyUSB0");
    EXPECT_EQ(f.fullScale(), 100);
    EXPECT_TRUE(QFileInfo(workPath("Data")).isDir());
    EXPECT_EQ(f.lastDay(), "7");
    // The label drops the seconds of 23:59:59, while startSeconds() below keeps them.
    EXPECT_EQ(control<QLabel>(f, "LTIME")->text(), "23:59");
    // The day has no leading zero, but month and year take two digits each.
    EXPECT_EQ(control<QLabel>(f, "LDATA")->text(), "7-02-12");
    EXPECT_EQ(f.startSeconds(), QDateTime(QDate(2012, 2, 7), QTime(23, 59, 59)));
    // The frame is drawn: the y axis is black half-way down.
    EXPECT_EQ(chartImage().pixelColor(46, 150), QColor(0, 0, 0));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(f.port().isOpen());
}

TEST_F(Form1Lifecycle, TimeOfDayHelpersCountSecondsFromMidnight) {
    app::Form1& f = start();
    clock.set(2012, 2, 7, 12, 0, 0);
    // 12 * 3600 = 43200. A day's 86400 seconds are few enough for a float to hold each whole
    // second exactly.
    EXPECT_EQ(f.DammiSecondi(), 43200.0f);
    // Midnight of the next day brings the count back to 0, so a difference of two values is no
    // elapsed time across midnight.
    clock.set(2012, 2, 8, 0, 0, 0);
    EXPECT_EQ(f.DammiSecondi(), 0.0f);
}

TEST_F(Form1Lifecycle, StartUpGoesOnSilentlyWhenDataCannotBeMade) {
    // A regular file in the way makes the directory impossible, whoever runs the test.
    QFile blocker(workPath("Data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app::Form1& f = start();
    EXPECT_TRUE(QFileInfo(workPath("Data")).isFile());
    EXPECT_EQ(f.fullScale(), 100);
    EXPECT_EQ(control<QLabel>(f, "LTIME")->text(), "9:05");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Lifecycle, StartUpKeepsAnExistingDataDirectory) {
    ASSERT_TRUE(QDir(workPath(".")).mkdir("Data"));
    // The file inside tells a kept directory from one removed and made again.
    QFile inside(workPath("Data/keep.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    start();
    EXPECT_TRUE(QFileInfo::exists(workPath("Data/keep.txt")));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Lifecycle, CreaDirMakesOneLevelAndIgnoresFailures) {
    app::Form1& f = start();
    f.CreaDir("one");
    EXPECT_TRUE(QFileInfo(workPath("one")).isDir());
    // The parent does not exist, so this would take two levels and nothing is made.
    f.CreaDir("missing/two");
    EXPECT_FALSE(QFileInfo::exists(workPath("missing")));
    // An empty name and a directory already there both have to pass without a message.
    f.CreaDir("");
    f.CreaDir("one");
    EXPECT_TRUE(messages.shown.empty());
}

#ifndef _WIN32
// The board is played on a pseudo-terminal, which Windows does not have.
// Each way of leaving closes the port the window holds, stops every timer and asks no question.
class Form1Shutdown : public Form1Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(Form1Shutdown, ClosesThePortAndEnds) {
    PtyPair board;
    app::Form1& f = startOn(board);
    // An open port gives the closing something to release.
    f.cmdInitialize_Click();
    ASSERT_TRUE(f.port().isOpen());
    ASSERT_TRUE(deviceIsHeld(board.slavePath()));
    f.showCentred();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));

    // The spy has to be attached before the window closes, or it would miss the signal.
    QSignalSpy ended(&f, &app::Form1::unloaded);
    const std::string how = GetParam();
    if (how == "space on Command1") {
        // Command1 has the focus when the window opens, so the space bar alone ends the program.
        ASSERT_EQ(QApplication::focusWidget(), control<QPushButton>(f, "Command1"));
        QTest::keyClick(control<QPushButton>(f, "Command1"), Qt::Key_Space);
    } else if (how == "click on Command1") {
        QTest::mouseClick(control<QPushButton>(f, "Command1"), Qt::LeftButton);
    } else {
        f.close();
    }
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ended.count(), 1) << "the program ends";
    EXPECT_FALSE(f.port().isOpen());
    // Asks the device itself, not the window's own idea of its port.
    EXPECT_FALSE(deviceIsHeld(board.slavePath()));
    // The search covers all timers below the window, so one added later as its child is checked
    // too.
    for (QTimer* timer : f.findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive());
    }
    EXPECT_TRUE(messages.shown.empty());
}

// These texts also select the branch in the test. Anything unknown there falls through to
// f.close(), so a new way needs its own branch.
INSTANTIATE_TEST_SUITE_P(Ways, Form1Shutdown,
                         ::testing::Values("space on Command1", "click on Command1", "close box"));
#endif

TEST_F(Form1Lifecycle, QuittingBeforeAnyPortOpenedStillRunsClose) {
    app::Form1& f = start();
    f.showCentred();
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(control<QTimer>(f, "tmrReceive")->isActive());
    EXPECT_FALSE(f.port().isOpen());
}

#ifdef _WIN32
// The end of the session reaches the program as WM_ENDSESSION, through the same event filters
// whether it is sent to a window or posted to the thread, as here: the offscreen windows of the
// tests have no window of the system's to send it to. Called off, it changes nothing; carried
// out, it closes the window as the close box does.
TEST_F(Form1Lifecycle, TheSessionEndingClosesTheWindow) {
    app::Form1& f = start();
    f.showCentred();
    app::SessionEnd sessionEnd(f);
    QSignalSpy ended(&f, &app::Form1::unloaded);
    const auto post = [](WPARAM ending) {
        ASSERT_TRUE(
            ::PostThreadMessageW(::GetCurrentThreadId(), WM_ENDSESSION, ending, ENDSESSION_LOGOFF));
        QCoreApplication::processEvents();
    };
    post(FALSE);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(control<QTimer>(f, "tmrReceive")->isActive());
    post(TRUE);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(f.isVisible());
    for (QTimer* timer : f.findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive());
    }
    post(TRUE);
    EXPECT_EQ(ended.count(), 1) << "the window was closed a second time";
}
#endif

#ifndef _WIN32
// The board is played on a pseudo-terminal, which Windows does not have.
TEST_F(Form1Lifecycle, CoveredButtonsArePressedThroughTheKeyboard) {
    PtyPair board;
    app::Form1& f = startOn(board);
    f.showCentred();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Command1, TCOM, Command2, then OPEN: three tabs away.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), control<QPushButton>(f, "cmdInitialize"));
    QTest::keyClick(control<QPushButton>(f, "cmdInitialize"), Qt::Key_Space);
    EXPECT_TRUE(f.port().isOpen());
    EXPECT_EQ(indicator(), QColor(0, 255, 0));

    QTest::keyClick(control<QPushButton>(f, "cmdInitialize"), Qt::Key_Tab); // Check1
    QTest::keyClick(control<QCheckBox>(f, "Check1"), Qt::Key_Tab);          // cmdClose
    ASSERT_EQ(QApplication::focusWidget(), control<QPushButton>(f, "cmdClose"));
    QTest::keyClick(control<QPushButton>(f, "cmdClose"), Qt::Key_Space);
    EXPECT_FALSE(f.port().isOpen());
    EXPECT_EQ(indicator(), QColor(255, 255, 255));
    EXPECT_TRUE(f.isVisible());
}
#endif

} // namespace
} // namespace vesta::test
