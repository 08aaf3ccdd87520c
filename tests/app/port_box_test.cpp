#include "app/controls.h"
#include "app/port_box.h"
#include "tests/app/form1_fixture.h"
#ifndef _WIN32
#include "tests/app/port_probe.h"
#endif

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <functional>

namespace vesta::test {
namespace {

const link::SerialPortList kBoards = {
    {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "/dev/ttyUSB0"},
    {"/dev/ttyUSB0", ""},
    {"/dev/ttyACM0", ""},
};

// Counts the times a widget is shown.
struct ShowCounter : QObject {
    explicit ShowCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Show ? 1 : 0;
        return false;
    }
    int count = 0;
};

// The window with a port list of the test's own: what it lists, and how often it was asked.
class PortBoxTest : public Form1Test {
protected:
    app::Form1& startListing(link::SerialPortList ports) {
        present = std::move(ports);
        form = std::make_unique<app::Form1>(link::makeSystemSerialPort(), clock, messages,
                                            portNames, [this] {
                                                ++listings;
                                                return present;
                                            });
        form->Form_Load();
        return *form;
    }

    // Shown and active, the focus moved into the box the way the user moves it: Tab from the
    // big CLOSE button, where it starts.
    QLineEdit* focusTheBox() {
        form->showCentred();
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QLineEdit* box = portBox();
        EXPECT_EQ(QApplication::focusWidget(), box);
        return box;
    }

    QLineEdit* portBox() const { return form->findChild<QLineEdit*>(QStringLiteral("TCOM")); }
    QAbstractItemView* list() const {
        return portBox()->findChild<app::PortBox*>()->completer()->popup();
    }

    // Keys go where the application sends them: to the list while it is open, else to the
    // widget with the focus.
    static QWidget* keyTarget() {
        QWidget* popup = QApplication::activePopupWidget();
        return popup != nullptr ? popup : QApplication::focusWidget();
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(keyTarget(), key, modifiers);
    }
    static void type(const QString& text) { QTest::keyClicks(keyTarget(), text); }

    // The rows of the list as it shows them.
    QStringList shownRows() const {
        QStringList rows;
        for (int row = 0; row < list()->model()->rowCount(); ++row) {
            rows << list()->model()->index(row, 0).data().toString();
        }
        return rows;
    }

    QColor square() const { return form->findChild<app::ShapeControl*>()->fillColor(); }

    // The box times the typing by a clock the test moves by hand.
    void holdTheTypingClock() {
        portBox()->findChild<app::PortBox*>()->setClock([this] { return steadyNow; });
    }

    link::SerialPortList present;
    int listings = 0;
    std::chrono::steady_clock::time_point steadyNow{};
};

TEST_F(PortBoxTest, DownOpensThePortsPresentInOrderWithTheDeviceBesideAStableName) {
    startListing(kBoards);
    QLineEdit* box = focusTheBox();
    press(Qt::Key_Down);
    ASSERT_TRUE(list()->isVisible());
    const QStringList expected = {
        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0  \u2192  /dev/ttyUSB0",
        "/dev/ttyUSB0", "/dev/ttyACM0"};
    EXPECT_EQ(shownRows(), expected);
    // Enter would take the first; nothing is in the box yet.
    EXPECT_EQ(list()->currentIndex().row(), 0);
    EXPECT_EQ(box->text(), "COM3");
    // The box is 41 pixels wide; the list shows its longest row whole.
    EXPECT_GT(list()->width(), box->width());
    EXPECT_GE(list()->viewport()->width(), list()->fontMetrics().horizontalAdvance(expected[0]));
}

#ifndef _WIN32
// The board is played on a pseudo-terminal, which Windows does not have.
TEST_F(PortBoxTest, APickGoesIntoTheBoxAsTypedAndTheNextAttemptOpensIt) {
    PtyPair board;
    ASSERT_TRUE(board.isOpen());
    app::Form1& f = startListing(
        {{"/dev/serial/by-id/usb-gone-if00", "/dev/ttyUSB9"}, {board.slavePath(), ""}});
    QLineEdit* box = focusTheBox();
    QSignalSpy edits(box, &QLineEdit::textEdited);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_EQ(list()->currentIndex().row(), 1);
    // Passing over an entry changes nothing: an attempt now still tries what the box held.
    EXPECT_EQ(box->text(), "COM3");
    f.TimerPorta_Timer();
    EXPECT_EQ(square(), QColor(255, 0, 0));

    ShowCounter shows(*list());
    press(Qt::Key_Return);
    EXPECT_FALSE(list()->isVisible());
    // The list does not open again, not even for a moment, over the name it has just given.
    EXPECT_EQ(shows.count, 0);
    EXPECT_EQ(box->text(), QString::fromStdString(board.slavePath()));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits[0][0].toString(), box->text());

    f.TimerPorta_Timer();
    EXPECT_EQ(square(), QColor(0, 255, 0));
    f.Command5_Click();
    EXPECT_EQ(portNames.stored, box->text());
}
#endif

TEST_F(PortBoxTest, AClickOnAnEntryPicksItToo) {
    startListing(kBoards);
    QLineEdit* box = focusTheBox();
    press(Qt::Key_Down);
    ASSERT_TRUE(list()->isVisible());
    const QRect row = list()->visualRect(list()->model()->index(2, 0));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(box->text(), "/dev/ttyACM0");
}

// A stable name shows with its device beside it; picking it puts in the name alone, the one that
// stays the same whatever the device is called this time.
// A stable name shows with its device beside it; picking it puts in the name alone, the one that
// stays the same whatever the device is called this time.
TEST_F(PortBoxTest, PickingAStableNameGivesTheBoxTheNameWithoutTheDeviceBesideIt) {
    const QString stable = QString::fromStdString(kBoards[0].name);
    const std::function<void()> picks[] = {
        [] {
            press(Qt::Key_Down);
            press(Qt::Key_Return);
        },
        [this] {
            press(Qt::Key_Down);
            const QRect row = list()->visualRect(list()->model()->index(0, 0));
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
        },
    };
    startListing(kBoards);
    QLineEdit* box = focusTheBox();
    for (const auto& pickTheFirstRow : picks) {
        press(Qt::Key_A, Qt::ControlModifier);
        type("COM3");
        pickTheFirstRow();
        EXPECT_FALSE(list()->isVisible());
        ASSERT_EQ(shownRows().value(0), stable + "  \u2192  /dev/ttyUSB0");
        EXPECT_EQ(box->text(), stable);
    }
}

// A Windows port shows by the name Windows gives it, which is also what typing finds; the pick
// puts in the port's COM name alone.
TEST_F(PortBoxTest, PickingAWindowsPortByItsFriendlyNameGivesTheBoxTheComName) {
    startListing({{"COM3", R"(\Device\Serial2)"},
                  {"COM4", "", "Prolific USB-to-Serial Comm Port (COM4)"},
                  {"COM12", "", "USB-SERIAL CH340 (COM12)"}});
    QLineEdit* box = focusTheBox();
    press(Qt::Key_Down);
    EXPECT_EQ(shownRows(),
              (QStringList{"COM3  \u2192  \\Device\\Serial2",
                           "Prolific USB-to-Serial Comm Port (COM4)", "USB-SERIAL CH340 (COM12)"}));
    press(Qt::Key_Escape);
    press(Qt::Key_A, Qt::ControlModifier);
    type("ch340");
    ASSERT_TRUE(list()->isVisible());
    EXPECT_EQ(list()->model()->rowCount(), 1);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(box->text(), "COM12");
}

struct TypedCase {
    const char* typed;
    QStringList rows;
};

void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << '"' << c.typed << '"';
}

class PortBoxTyping : public PortBoxTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(PortBoxTyping, OpensTheListOfWhatMatchesAndLeavesTheTextAsTyped) {
    const TypedCase& c = GetParam();
    startListing(kBoards);
    QLineEdit* box = focusTheBox();
    press(Qt::Key_A, Qt::ControlModifier);
    type(c.typed);
    EXPECT_EQ(box->text(), c.typed);
    EXPECT_EQ(list()->isVisible(), !c.rows.isEmpty());
    if (list()->isVisible()) {
        EXPECT_EQ(shownRows(), c.rows);
        // Nothing is chosen for the user: Enter keeps what was typed.
        EXPECT_FALSE(list()->currentIndex().isValid());
        press(Qt::Key_Return);
        EXPECT_FALSE(list()->isVisible());
    }
    EXPECT_EQ(box->text(), c.typed);
    // Typing filters what was listed when the box got the focus; it lists nothing itself.
    EXPECT_EQ(listings, 1);
}

const QString kStable =
    "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0  \u2192  /dev/ttyUSB0";

INSTANTIATE_TEST_SUITE_P(Typed, PortBoxTyping,
                         ::testing::Values(
                             // The device a stable name leads to finds the stable name too.
                             TypedCase{"ttyUSB0", {kStable, "/dev/ttyUSB0"}},
                             // Anywhere in the name, in either case.
                             TypedCase{"acm", {"/dev/ttyACM0"}}, TypedCase{"ftdi", {kStable}},
                             TypedCase{"/dev/tty", {kStable, "/dev/ttyUSB0", "/dev/ttyACM0"}},
                             TypedCase{"COM7", {}}));

// An empty box matches every entry; emptying it is no question, so the list stays shut until the
// user types something it has, or presses Down.
TEST_F(PortBoxTest, EmptyingTheBoxOpensNoList) {
    startListing(kBoards);
    QLineEdit* box = focusTheBox();
    ShowCounter shows(*list());
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    ASSERT_EQ(box->text(), "");
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(shows.count, 0);

    type("acm");
    ASSERT_TRUE(list()->isVisible());
    EXPECT_EQ(shownRows(), QStringList{"/dev/ttyACM0"});
    // Rubbed out again while the list is open: it closes rather than offer everything.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Backspace);
    }
    ASSERT_EQ(box->text(), "");
    EXPECT_FALSE(list()->isVisible());

    press(Qt::Key_Down);
    EXPECT_TRUE(list()->isVisible());
    EXPECT_EQ(shownRows().size(), 3);
}

// While the list is open it takes every press in the window, as its own window must to close
// when the user clicks elsewhere. Such a press closes the list and still does its work below.
TEST_F(PortBoxTest, AClickOutsideTheOpenListClosesItAndReachesWhatWasClicked) {
    app::Form1& f = startListing(kBoards);
    QLineEdit* box = focusTheBox();
    auto* plotBox = control<QCheckBox>(f, "Check2", 1);
    auto* save = control<QPushButton>(f, "Command8");
    ASSERT_FALSE(plotBox->isChecked());
    for (QWidget* target : std::initializer_list<QWidget*>{plotBox, save}) {
        SCOPED_TRACE(target->objectName().toStdString());
        QTest::mouseClick(box, Qt::LeftButton);
        press(Qt::Key_A, Qt::ControlModifier);
        type("tty");
        ASSERT_TRUE(list()->isVisible());
        // The press comes to the list, where the pointer is; the release, the list gone, to
        // the window under the pointer.
        const QPoint middle = target->rect().center();
        QTest::mousePress(list(), Qt::LeftButton, {},
                          list()->mapFromGlobal(target->mapToGlobal(middle)));
        EXPECT_FALSE(list()->isVisible());
        QTest::mouseRelease(target, Qt::LeftButton, {}, middle);
        EXPECT_EQ(QApplication::focusWidget(), target);
        EXPECT_EQ(box->text(), "tty");
    }
    EXPECT_TRUE(plotBox->isChecked());
    EXPECT_TRUE(QFile::exists(workPath("Grafico7-2-2012.bmp"))) << "SALVA GRAFICO did not save";
}

#ifndef _WIN32
// The board is played on a pseudo-terminal, which Windows does not have.
// How the user ends typing a name.
enum class TypingEnd { LeftAlone, Return, FocusLeaves, Pick };

void PrintTo(TypingEnd end, std::ostream* out) {
    constexpr const char* names[] = {"left alone", "Return", "focus leaves", "pick"};
    *out << names[static_cast<int>(end)];
}

class PortBoxSettling : public PortBoxTest, public ::testing::WithParamInterface<TypingEnd> {};

// A name typed one key at a time passes through shorter names, and one of them may open some
// other device (typing /dev/ttyUSB0 passes /dev/tty): once that is open, nothing else is tried.
// So no attempt takes a name still being typed; it waits for the typing to end.
TEST_P(PortBoxSettling, NoAttemptTakesANameStillBeingTyped) {
    using namespace std::chrono_literals;
    const TypingEnd end = GetParam();
    PtyPair other;
    PtyPair board;
    ASSERT_TRUE(other.isOpen() && board.isOpen());
    const QString half = workPath("port");
    const QString whole = workPath("port2");
    ASSERT_TRUE(QFile::link(QString::fromStdString(other.slavePath()), half));
    ASSERT_TRUE(QFile::link(QString::fromStdString(board.slavePath()), whole));
    link::SerialPortList ports;
    if (end == TypingEnd::Pick) {
        ports.push_back({whole.toStdString(), ""});
    }
    app::Form1& f = startListing(ports);
    QLineEdit* box = focusTheBox();
    holdTheTypingClock();

    // A key every 0.6 s, each followed by an attempt's tick: none of them tries anything.
    press(Qt::Key_A, Qt::ControlModifier);
    for (const QChar key : end == TypingEnd::Pick ? half : whole) {
        type(QString(key));
        steadyNow += 600ms;
        f.TimerPorta_Timer();
        ASSERT_EQ(square(), QColor(255, 255, 255)) << "tried " << box->text().toStdString();
    }
    switch (end) {
    case TypingEnd::LeftAlone:
        steadyNow += 399ms;
        f.TimerPorta_Timer();
        EXPECT_EQ(square(), QColor(255, 255, 255)) << "tried 0.999 s after the last key";
        steadyNow += 1ms;
        f.TimerPorta_Timer();
        break;
    case TypingEnd::Return:
        press(Qt::Key_Return);
        break;
    case TypingEnd::FocusLeaves:
        press(Qt::Key_Tab);
        break;
    case TypingEnd::Pick:
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        break;
    }
    // The attempt that waited runs once the event that ended the typing is done, no tick needed.
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), whole);
    EXPECT_EQ(square(), QColor(0, 255, 0));
    EXPECT_TRUE(deviceIsHeld(board.slavePath()));
    EXPECT_FALSE(deviceIsHeld(other.slavePath()));
    EXPECT_FALSE(control<QTimer>(f, "TimerPorta")->isActive());
}

INSTANTIATE_TEST_SUITE_P(Ends, PortBoxSettling,
                         ::testing::Values(TypingEnd::LeftAlone, TypingEnd::Return,
                                           TypingEnd::FocusLeaves, TypingEnd::Pick));

// On the real clock and the real event loop: a name typed while an attempt's tick came is
// tried once the box has been left alone, by the box's own timer, with no further tick. The
// attempts' timer runs, but an hour apart, so no tick of its own can do it instead.
TEST_F(PortBoxTest, ATypedNameIsTriedOnceLeftAloneWithNoFurtherTick) {
    PtyPair board;
    ASSERT_TRUE(board.isOpen());
    const QString name = workPath("board");
    ASSERT_TRUE(QFile::link(QString::fromStdString(board.slavePath()), name));
    app::Form1& f = startListing({});
    QLineEdit* box = focusTheBox();
    control<QTimer>(f, "TimerPorta")->start(3600 * 1000);

    press(Qt::Key_A, Qt::ControlModifier);
    type(name);
    f.TimerPorta_Timer();
    QCoreApplication::processEvents();
    ASSERT_EQ(square(), QColor(255, 255, 255)) << "tried while still being typed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return square() == QColor(0, 255, 0); }, 30000))
        << "not tried once left alone";
    EXPECT_EQ(box->text(), name);
    EXPECT_TRUE(deviceIsHeld(board.slavePath()));
}

// A click on an entry right after typing is a whole name at once: the attempt that waited for
// the typing runs straight away, not a second later.
TEST_F(PortBoxTest, AMousePickRightAfterTypingIsTriedAtOnce) {
    PtyPair board;
    ASSERT_TRUE(board.isOpen());
    app::Form1& f = startListing({{"/dev/ttyACM7", ""}, {board.slavePath(), ""}});
    focusTheBox();
    holdTheTypingClock();
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("/dev/"));
    f.TimerPorta_Timer();
    ASSERT_EQ(square(), QColor(255, 255, 255)) << "tried while still being typed";
    ASSERT_TRUE(list()->isVisible());
    const QModelIndex entry = list()->model()->index(1, 0);
    ASSERT_EQ(entry.data().toString(), QString::fromStdString(board.slavePath()));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(entry).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(square(), QColor(0, 255, 0));
    EXPECT_TRUE(deviceIsHeld(board.slavePath()));
}

TEST_F(PortBoxTest, PortsAreListedOnFocusAndOnDownOnlyNeverByATick) {
    app::Form1& f = startListing({});
    for (int tick = 0; tick < 5; ++tick) {
        f.TimerPorta_Timer();
        f.tmrReceive_Timer();
        f.TimerData_Timer();
    }
    EXPECT_EQ(listings, 0);

    QLineEdit* box = focusTheBox();
    EXPECT_EQ(listings, 1);
    // Nothing present: Down shows no list and leaves the box alone.
    press(Qt::Key_Down);
    EXPECT_EQ(listings, 2);
    EXPECT_FALSE(list()->isVisible());

    // A board plugged in while the box has the focus shows up at the next Down.
    PtyPair board;
    present = {{board.slavePath(), ""}};
    press(Qt::Key_Down);
    EXPECT_EQ(listings, 3);
    ASSERT_TRUE(list()->isVisible());
    EXPECT_EQ(shownRows(), QStringList{QString::fromStdString(board.slavePath())});
    // Closing the list hands the focus back to the box: that is not a new look.
    press(Qt::Key_Escape);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(listings, 3);
    EXPECT_EQ(box->text(), "COM3");

    // Out of the box and back, by the keyboard and by the mouse.
    press(Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), box);
    press(Qt::Key_Backtab);
    EXPECT_EQ(listings, 4);
    press(Qt::Key_Tab);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(listings, 5);
    for (int tick = 0; tick < 5; ++tick) {
        f.TimerPorta_Timer();
        f.tmrReceive_Timer();
    }
    EXPECT_EQ(listings, 5);
}
#endif

TEST_F(PortBoxTest, TheToolTipTellsTheColoursAndWhereTheNameIsKept) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    app::SettingsPortNameStore store;
    form = std::make_unique<app::Form1>(link::makeSystemSerialPort(), clock, messages, store);
    const QString tip = portBox()->toolTip();
    for (const char* told : {"white, closed", "red, trying to open the port, or it could not",
                             "green, open", "Press Down"}) {
        EXPECT_TRUE(tip.contains(told)) << told << " not in: " << tip.toStdString();
    }
#ifdef _WIN32
    const QString file =
        QStringLiteral("the registry under HKEY_CURRENT_USER\\Software\\VestaLink\\VestaLink");
#else
    const QString file = config.path() + "/VestaLink/VestaLink.conf";
#endif
    EXPECT_TRUE(tip.contains("\"Memorizza Porta\" keeps the name for the next start, in " + file))
        << tip.toStdString();

    // A store with no place to show says nothing of one.
    EXPECT_FALSE(app::portBoxToolTip(QString()).contains("Memorizza"));
}

} // namespace
} // namespace vesta::test
