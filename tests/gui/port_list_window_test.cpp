#include "tests/gui/virtual_display.h"
#include "tests/support/fake_device_tree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

QImage screenShot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// Real input, through the X server's test extension, as a user's keys and clicks arrive.
bool xdotool(const QStringList& arguments) {
    return QProcess::execute(VESTA_XDOTOOL, arguments) == 0;
}
bool clickAt(QPoint where) {
    return xdotool(
        {"mousemove", QString::number(where.x()), QString::number(where.y()), "click", "1"});
}
bool press(const QString& key) {
    return xdotool({"key", key});
}
bool rest(QPoint where) {
    return xdotool({"mousemove", QString::number(where.x()), QString::number(where.y())});
}

// Places in the window's client area, in pixels: the window is laid out in twips, 15 to the
// pixel, and its client area is its bottom 284 pixels (no window manager, so no frame).
struct WindowPlaces {
    QPoint client;
    QPoint box() const { return client + QPoint(688 + 20, 16 + 12); } // TCOM, its middle
    int boxBottom() const { return client.y() + 16 + 25; }
    QPoint square() const { return client + QPoint(736 + 16, 16 + 12); } // SCom, its middle
    QPoint store() const { return client + QPoint(680 + 108, 48 + 16); } // Memorizza Porta
    QPoint chart() const { return client + QPoint(300, 150); }           // nothing to show there
    // The plot box of channel k (1 to 5), Check2(k - 1): 17 pixels square, at 1800 twips across
    // and the channel's row down the channel frame, which stands at 10200, 1200.
    QRect plotBox(int k) const {
        return QRect(client + QPoint(680 + 120, 80 + 32 + 16 * (k - 1)), QSize(17, 17));
    }
};

QRgb colourAt(QPoint where) {
    return screenShot().pixel(where);
}

// Polls the screen until the pixel has the colour.
bool waitForColour(QPoint where, QRgb colour, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (colourAt(where) == colour) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// The dark pixels in an area of the screen: a ticked box has its tick's besides its frame's.
int darkPixels(const QImage& screen, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(screen.pixel(x, y)) < 96 ? 1 : 0;
        }
    }
    return dark;
}

// Where two pictures of the screen differ, from row top down.
QRect changedBelow(int top, const QImage& before, const QImage& after) {
    QRect box;
    for (int y = top; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The simulated board, linked under a made-up /dev/serial/by-id among other ports that lead to
// nothing, and the program looking at that tree, with no port name stored (it starts on COM3).
struct ProgramWithPorts {
    QTemporaryDir work;
    vesta::test::FakeDeviceTree tree;
    QProcess simulator;
    QProcess program;
    QString boardTerminal;

    bool start() {
        if (!work.isValid() || !tree.isValid() || !QDir(work.path()).mkpath("config")) {
            return false;
        }
        simulator.start(VESTA_SIMULATOR, {"--rate", "5"});
        if (!simulator.waitForReadyRead(5000)) {
            return false;
        }
        boardTerminal = QString::fromLocal8Bit(simulator.readLine()).trimmed();
        tree.addStableName("usb-Vesta_Lumen_Board_0001-if00", boardTerminal.toStdString());
        tree.addStableName("usb-FTDI_FT232R_USB_UART_A10285BI-if00-port0", "../../ttyUSB10");
        for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0"}) {
            tree.addDevice(name);
        }
        tree.addSerialTty("ttyS0", 4);
        tree.addSerialTty("ttyS1", 0);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
        environment.insert("VESTA_DEVICE_ROOT", QString::fromStdString(tree.root().string()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(work.path());
        program.start(VESTA_PROGRAM, {});
        return program.waitForStarted(5000);
    }

    QString dev(const char* name) const {
        return QString::fromStdString((tree.dev() / name).string());
    }

    // The name "Memorizza Porta" stored, once it is the one expected or the time is up.
    QString storedName(const QString& expected) const {
        const QString file = work.filePath("config/VestaLink/VestaLink.conf");
        QString stored;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            stored = QSettings(file, QSettings::IniFormat).value("VestaLink/PORTA").toString();
            if (stored == expected) {
                break;
            }
            QThread::msleep(100);
        }
        return stored;
    }

    ~ProgramWithPorts() {
        program.terminate();
        program.waitForFinished(5000);
        simulator.terminate();
        simulator.waitForFinished(5000);
    }
};

TEST(PortListWindow, OffersThePortsPresentInOrderAndAPickOpensTheBoard) {
    ProgramWithPorts run;
    ASSERT_TRUE(run.start());

    // The window, alone on the black screen, red once its first attempt has failed on COM3.
    std::optional<QRect> window;
    const QDeadlineTimer shown(30000);
    while (!shown.hasExpired() && !(window && window->width() == 906)) {
        window = vesta::test::findWindow(screenShot());
        QThread::msleep(100);
    }
    ASSERT_TRUE(window && window->width() == 906) << "no window on screen";
    const WindowPlaces places{QPoint(window->left(), window->bottom() - 283)};
    ASSERT_TRUE(waitForColour(places.square(), qRgb(255, 0, 0), 15000));

    const QString byId = QString::fromStdString((run.tree.dev() / "serial/by-id/").string());
    const std::vector<QString> expected = {
        byId + "usb-FTDI_FT232R_USB_UART_A10285BI-if00-port0",
        byId + "usb-Vesta_Lumen_Board_0001-if00",
        run.dev("ttyUSB2"),
        run.dev("ttyUSB10"),
        run.dev("ttyACM0"),
        run.dev("ttyS0"),
    };

    // Into the box, Down: the list opens under it, wider than the narrow box, its first row
    // highlighted. The pointer rests on the chart, so that no tool tip covers the list.
    ASSERT_TRUE(clickAt(places.box()));
    ASSERT_TRUE(xdotool(
        {"mousemove", QString::number(places.chart().x()), QString::number(places.chart().y())}));
    const QImage closed = screenShot();
    ASSERT_TRUE(press("Down"));
    QRect list;
    QImage open;
    const QDeadlineTimer listed(10000);
    while (!listed.hasExpired() && list.height() < 50) {
        QThread::msleep(200);
        open = screenShot();
        // Below the box: its caret blinks.
        list = changedBelow(places.boxBottom(), closed, open);
    }
    open.save(VESTA_SHOT_DIR "/port-list-open.png");
    ASSERT_GE(list.height(), 50) << "no list; see " VESTA_SHOT_DIR "/port-list-open.png";
    EXPECT_NEAR(list.top(), places.boxBottom(), 3) << "the list is not under the box";
    EXPECT_GT(list.width(), 300) << "the list is as narrow as the box";
    // Six rows of one height: the highlighted first row's blue band (shaded from top to bottom),
    // measured down the list's right end, where the text of no row reaches.
    const int side = list.right() - 4;
    const auto blue = [&](int y) {
        const QRgb pixel = open.pixel(side, y);
        return qBlue(pixel) > qRed(pixel) + 60;
    };
    int top = list.top();
    while (top < list.bottom() && !blue(top)) {
        ++top;
    }
    int rowHeight = 0;
    while (top + rowHeight < list.bottom() && blue(top + rowHeight)) {
        ++rowHeight;
    }
    EXPECT_LE(top - list.top(), 2) << "the first row is not highlighted";
    ASSERT_GT(rowHeight, 8);
    // The list's frame and margins add less than a row.
    EXPECT_EQ(list.height() / rowHeight, 6) << list.height() << " pixels high, rows " << rowHeight;
    ASSERT_TRUE(press("Escape"));

    // Each row picked by the keyboard and stored with "Memorizza Porta" shows what it holds;
    // the board's stable name last, whose pick turns the square green.
    for (const std::size_t row : {5u, 4u, 3u, 2u, 0u, 1u}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(clickAt(places.box()));
        ASSERT_TRUE(press("Down"));
        for (std::size_t step = 0; step < row; ++step) {
            ASSERT_TRUE(press("Down"));
        }
        ASSERT_TRUE(press("Return"));
        ASSERT_TRUE(clickAt(places.store()));
        EXPECT_EQ(run.storedName(expected[row]).toStdString(), expected[row].toStdString());
        if (row != 1) {
            // Over one attempt's period (2 s) with the picked name: a name that is no board
            // must not turn the square green.
            EXPECT_FALSE(waitForColour(places.square(), qRgb(0, 255, 0), 2500))
                << "only the board opens";
            EXPECT_EQ(colourAt(places.square()), qRgb(255, 0, 0));
        }
    }
    // The next attempt, at most 2 s on, opens the board.
    EXPECT_TRUE(waitForColour(places.square(), qRgb(0, 255, 0), 10000))
        << "the square did not turn green on the board's stable name";
}

// The window as it stands once its first attempt has failed on COM3.
std::optional<WindowPlaces> waitForTheWindow() {
    std::optional<QRect> window;
    const QDeadlineTimer shown(30000);
    while (!shown.hasExpired() && !(window && window->width() == 906)) {
        window = vesta::test::findWindow(screenShot());
        QThread::msleep(100);
    }
    if (!(window && window->width() == 906)) {
        return std::nullopt;
    }
    const WindowPlaces places{QPoint(window->left(), window->bottom() - 283)};
    if (!waitForColour(places.square(), qRgb(255, 0, 0), 15000)) {
        return std::nullopt;
    }
    return places;
}

// Emptying the box offers no list, and a click beside the list when it is open still lands.
TEST(PortListWindow, APlotBoxClickedBesideThePortBoxTicksWhetherTheListIsOpenOrNot) {
    ProgramWithPorts run;
    ASSERT_TRUE(run.start());
    const std::optional<WindowPlaces> places = waitForTheWindow();
    ASSERT_TRUE(places) << "no window on screen, or its square never turned red";

    // What a ticked plot box looks like, and an unticked one: channel 1's and channel 2's at
    // start, the pointer away from both.
    ASSERT_TRUE(rest(places->chart()));
    const QImage start = screenShot();
    const int ticked = darkPixels(start, places->plotBox(1));
    const int unticked = darkPixels(start, places->plotBox(2));
    ASSERT_GT(ticked, unticked + 10) << "cannot tell a tick on screen";
    const auto channel2Ticked = [&](bool wanted) {
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if ((darkPixels(screenShot(), places->plotBox(2)) * 2 > ticked + unticked) == wanted) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    };

    ASSERT_TRUE(clickAt(places->box()));
    ASSERT_TRUE(press("ctrl+a"));
    ASSERT_TRUE(press("BackSpace"));
    ASSERT_TRUE(clickAt(places->plotBox(2).center()));
    ASSERT_TRUE(rest(places->chart()));
    ASSERT_TRUE(channel2Ticked(true)) << "the click right after emptying the box was lost";
    screenShot().save(VESTA_SHOT_DIR "/port-box-emptied-click.png");

    // Now with the list open on what was typed, one row of it; the plot box lies below that.
    ASSERT_TRUE(clickAt(places->box()));
    ASSERT_TRUE(rest(places->chart()));
    const QImage closed = screenShot();
    ASSERT_TRUE(xdotool({"type", "ttyS"}));
    QRect list;
    const QDeadlineTimer listed(10000);
    while (!listed.hasExpired() && list.height() < 10) {
        QThread::msleep(200);
        list = changedBelow(places->boxBottom(), closed, screenShot());
    }
    ASSERT_GE(list.height(), 10) << "no list for ttyS";
    ASSERT_LT(list.bottom(), places->plotBox(2).top()) << "the list covers the plot box";
    ASSERT_TRUE(clickAt(places->plotBox(2).center()));
    ASSERT_TRUE(rest(places->chart()));
    EXPECT_TRUE(channel2Ticked(false)) << "the click beside the open list only closed it";
    const QImage after = screenShot();
    after.save(VESTA_SHOT_DIR "/port-box-list-click.png");
    EXPECT_EQ(after.copy(list), closed.copy(list)) << "the list is still open";
}

// Typed one key at a time, a name passes through shorter ones, and here every one of those
// leads to the board: an attempt on any of them would open it. The name finally typed leads
// nowhere, and only that is tried; taking its last key back makes it the board's.
TEST(PortListWindow, ANameIsTriedOnlyOnceTheTypingStops) {
    ProgramWithPorts run;
    ASSERT_TRUE(run.start());
    std::string prefix;
    for (int length = 1; length <= 12; ++length) {
        prefix += 'p';
        std::filesystem::create_symlink(run.boardTerminal.toStdString(), run.tree.dev() / prefix);
    }
    const std::optional<WindowPlaces> places = waitForTheWindow();
    ASSERT_TRUE(places) << "no window on screen, or its square never turned red";

    // The folder from the list (ttyS0 is no board), then the name typed a key every 0.25 s:
    // three seconds on names that open the board, more than one attempt's period.
    ASSERT_TRUE(clickAt(places->box()));
    ASSERT_TRUE(press("Down"));
    for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(press("Down"));
    }
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(xdotool({"key", "--delay", "100", "BackSpace", "BackSpace", "BackSpace",
                         "BackSpace", "BackSpace"}));
    QProcess typing;
    typing.start(VESTA_XDOTOOL, {"type", "--delay", "250", QString::fromStdString(prefix) + "X"});
    ASSERT_TRUE(typing.waitForStarted(5000));
    bool opened = false;
    while (typing.state() != QProcess::NotRunning && !opened) {
        opened = colourAt(places->square()) == qRgb(0, 255, 0);
        typing.waitForFinished(100);
    }
    EXPECT_FALSE(opened) << "a name was tried while it was still being typed";
    typing.waitForFinished(10000);
    ASSERT_EQ(typing.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(typing.exitCode(), 0);
    EXPECT_FALSE(waitForColour(places->square(), qRgb(0, 255, 0), 3000))
        << "the square turned green after the typing, on a name that leads nowhere";
    EXPECT_EQ(colourAt(places->square()), qRgb(255, 0, 0));

    ASSERT_TRUE(press("BackSpace"));
    EXPECT_TRUE(waitForColour(places->square(), qRgb(0, 255, 0), 10000))
        << "the board's name was not tried once the box was left alone";
}

} // namespace

int main(int argc, char** argv) {
    return vesta::test::runTestsOnAVirtualDisplay(argc, argv);
}
