/*
 * Checks how the window takes, keeps and gives up its port, with a pseudo-terminal in place of the
 * board. A port is opened either by TimerPorta_Timer(), the automatic attempt that the tests fire
 * by hand, or by cmdInitialize_Click(), the OPEN button. Both use the name that stands in TCOM at
 * that moment. The result shows in the indicator's colour, in port().isOpen() and in which timers
 * run, and these have to agree.
 */
#include "app/controls.h"
#include "tests/app/form1_fixture.h"
#include "tests/app/port_probe.h"
#include "tests/support/pty_pair.h"

#include <QLineEdit>
#include <QTimer>
#include <sys/file.h>

namespace vesta::test {
namespace {

// White means no attempt yet or closed by hand, red a failed attempt, green an open port.
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

class Form1Port : public Form1Test {};

TEST_F(Form1Port, NamesThatCannotBeOpenedLeaveTheIndicatorRed) {
    // This file exists and can be opened, so only its not being a terminal can turn it down.
    QFile regular(workPath("notes.txt"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("not a port");
    regular.close();
    app::Form1& f = start();
    for (const QString& name :
         {QString(), QStringLiteral("   "), workPath("notes.txt"), workPath("Data"),
          QStringLiteral("/dev/no-such-port"), QStringLiteral("COM3")}) {
        SCOPED_TRACE(name.toStdString());
        control<QLineEdit>(f, "TCOM")->setText(name);
        f.TimerPorta_Timer();
        EXPECT_EQ(indicator(), kRed);
        EXPECT_FALSE(f.port().isOpen());
        // A failed automatic attempt leaves both timers running, so the next one follows by
        // itself.
        EXPECT_TRUE(control<QTimer>(f, "TimerPorta")->isActive());
        EXPECT_TRUE(control<QTimer>(f, "tmrReceive")->isActive());
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Port, ADeviceHeldByAnotherProgramIsNotTaken) {
    PtyPair board;
    ASSERT_TRUE(board.isOpen());
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK keeps
    // the open from waiting for a carrier.
    const int other = ::open(board.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    // An flock lock belongs to the open file description, so it shuts out a second open even
    // within this same process.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    app::Form1& f = start();
    control<QLineEdit>(f, "TCOM")->setText(QString::fromStdString(board.slavePath()));
    f.TimerPorta_Timer();
    EXPECT_EQ(indicator(), kRed);
    EXPECT_FALSE(f.port().isOpen());

    ::close(other);
    // Closing the descriptor dropped the lock, so the same name now succeeds.
    f.TimerPorta_Timer();
    EXPECT_EQ(indicator(), kGreen);
    EXPECT_TRUE(f.port().isOpen());
}

TEST_F(Form1Port, TheNameIsUsedExactlyAsTyped) {
    PtyPair board;
    ASSERT_TRUE(board.isOpen());
    app::Form1& f = start();
    // The leading space makes this a different path. If the name were trimmed, the indicator would
    // turn green here.
    control<QLineEdit>(f, "TCOM")->setText(
        QStringLiteral(" %1").arg(QString::fromStdString(board.slavePath())));
    f.TimerPorta_Timer();
    EXPECT_EQ(indicator(), kRed);
    control<QLineEdit>(f, "TCOM")->setText(QString::fromStdString(board.slavePath()));
    f.TimerPorta_Timer();
    EXPECT_EQ(indicator(), kGreen);
}

TEST_F(Form1Port, AutomaticAttemptsStopAtTheFirstSuccessForGood) {
    PtyPair board;
    ASSERT_TRUE(board.isOpen());
    app::Form1& f = start();
    EXPECT_EQ(indicator(), kWhite);

    // Closing while still retrying stops the polling; the next success brings it back.
    f.TimerPorta_Timer();
    ASSERT_EQ(indicator(), kRed);
    f.cmdClose_Click();
    EXPECT_EQ(indicator(), kWhite);
    EXPECT_FALSE(control<QTimer>(f, "tmrReceive")->isActive());
    // No attempt has succeeded yet, so closing leaves the automatic attempts running, unlike the
    // close after a success further down.
    EXPECT_TRUE(control<QTimer>(f, "TimerPorta")->isActive());

    // A new time shows that the origin is taken at the successful opening, not at start-up or at
    // the failed attempt.
    clock.set(2012, 2, 7, 9, 6, 40);
    control<QLineEdit>(f, "TCOM")->setText(QString::fromStdString(board.slavePath()));
    f.TimerPorta_Timer();
    EXPECT_EQ(indicator(), kGreen);
    EXPECT_EQ(f.startSeconds(), QDateTime(QDate(2012, 2, 7), QTime(9, 6, 40)));
    EXPECT_TRUE(control<QTimer>(f, "tmrReceive")->isActive());
    EXPECT_FALSE(control<QTimer>(f, "TimerPorta")->isActive());

    // OPEN while open keeps exactly one port: the held one is released and taken again.
    f.cmdInitialize_Click();
    EXPECT_EQ(indicator(), kGreen);
    EXPECT_TRUE(f.port().isOpen());
    EXPECT_TRUE(deviceIsHeld(board.slavePath()));

    f.cmdClose_Click();
    EXPECT_EQ(indicator(), kWhite);
    EXPECT_FALSE(control<QTimer>(f, "TimerPorta")->isActive())
        << "no attempt follows by itself after a close";
    EXPECT_FALSE(control<QTimer>(f, "tmrReceive")->isActive());

    // With an empty name OPEN has to fail, and a failed manual attempt does not bring the
    // automatic ones back.
    control<QLineEdit>(f, "TCOM")->setText(QString());
    f.cmdInitialize_Click();
    EXPECT_EQ(indicator(), kRed);
    EXPECT_FALSE(control<QTimer>(f, "TimerPorta")->isActive());
    EXPECT_FALSE(control<QTimer>(f, "tmrReceive")->isActive());
}

TEST_F(Form1Port, StoringThePortNameLeavesThePortAlone) {
    PtyPair board;
    app::Form1& f = startOn(board);
    f.cmdInitialize_Click();
    ASSERT_TRUE(f.port().isOpen());
    // The spaces at both ends show that the name is stored untrimmed.
    control<QLineEdit>(f, "TCOM")->setText(QStringLiteral("  /dev/ttyUSB1 "));
    f.Command5_Click();
    EXPECT_EQ(portNames.stored, QStringLiteral("  /dev/ttyUSB1 "));
    EXPECT_TRUE(f.port().isOpen());
    EXPECT_EQ(indicator(), kGreen);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace vesta::test
