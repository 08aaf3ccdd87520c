#include "tests/gui/virtual_display.h"
#include "tests/support/image_ink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The chart's inner area on screen, found by its y axis: the one black column 250 pixels long,
// drawn 46 pixels in from the left and 18 down from the top of the inner area.
std::optional<QRect> findChart(const QImage& screen) {
    for (int x = 0; x < screen.width(); ++x) {
        int run = 0;
        for (int y = 0; y < screen.height(); ++y) {
            if (screen.pixel(x, y) == qRgb(0, 0, 0)) {
                ++run;
                continue;
            }
            // Bounded by non-black at both ends: the desktop itself is black.
            if (run == 250 && y - run > 0 && x >= 46) {
                return QRect(x - 46, y - run - 18, 677, 277);
            }
            run = 0;
        }
    }
    return std::nullopt;
}

int countPixels(const QImage& screen, const QRect& area, QRgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += screen.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// The simulated board and the program reading it, in a working directory of their own. The
// program finds the board through a port name stored in a settings store of the test's own; the
// board may come before the program or after it.
struct ProgramOnBoard {
    QTemporaryDir work;
    QProcess simulator;
    QProcess program;

    QString portName() const { return work.filePath("ttyVESTA"); }

    bool plugIn(const QStringList& boardOptions) {
        if (!work.isValid()) {
            return false;
        }
        simulator.start(VESTA_SIMULATOR, QStringList{"--link", portName()} + boardOptions);
        return simulator.waitForReadyRead(5000);
    }

    bool startProgram() {
        if (!work.isValid() || !QDir(work.path()).mkpath("config/VestaLink")) {
            return false;
        }
        QFile settings(work.filePath("config/VestaLink/VestaLink.conf"));
        if (!settings.open(QIODevice::WriteOnly)) {
            return false;
        }
        settings.write("[VestaLink]\nPORTA=" + portName().toLocal8Bit() + "\n");
        settings.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(work.path());
        program.start(VESTA_PROGRAM, {});
        return program.waitForStarted(5000);
    }

    bool start(const QStringList& boardOptions) { return plugIn(boardOptions) && startProgram(); }

    ~ProgramOnBoard() {
        program.terminate();
        program.waitForFinished(5000);
        simulator.terminate();
        simulator.waitForFinished(5000);
    }
};

QImage screenShot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// A label of the window, where the window definition puts it: its place in twips inside its
// container, and the colour its text is painted in.
struct LabelInk {
    const char* name;
    enum Container { Chart, Frame1, PortFrame } container;
    QRect twips;
    QRgb colour;
};

// Every label with a text. The chart's labels sit on its inner area; the two frames stand at
// 10200, 1200 and 10200, 0 twips in the client area, which begins 2 pixels above and left of the
// chart's inner area (the chart's sunken border). The labels given no colour of their own have the
// toolkit's button text, black on a bare X server.
const LabelInk kLabelInks[] = {
    {"Label1", LabelInk::Chart, {6120, 120, 615, 255}, qRgb(0, 0, 255)},
    {"LDATA", LabelInk::Chart, {6720, 120, 735, 255}, qRgb(0, 0, 255)},
    {"LTIME", LabelInk::Chart, {7680, 120, 1335, 255}, qRgb(0, 0, 255)},
    {"Label8", LabelInk::Frame1, {2160, 240, 495, 255}, qRgb(0, 0, 255)},
    {"Label10", LabelInk::Frame1, {2640, 240, 495, 255}, qRgb(0, 0, 255)},
    {"Label2", LabelInk::Frame1, {120, 480, 855, 255}, qRgb(192, 0, 0)},
    {"Label3", LabelInk::Frame1, {120, 720, 975, 255}, qRgb(0, 0, 192)},
    {"Label4", LabelInk::Frame1, {120, 960, 975, 255}, qRgb(0, 128, 0)},
    {"Label5", LabelInk::Frame1, {120, 1200, 975, 255}, qRgb(255, 128, 0)},
    {"Label6", LabelInk::Frame1, {120, 1440, 975, 255}, qRgb(0, 192, 192)},
    {"LTemp(0)", LabelInk::Frame1, {960, 480, 735, 255}, qRgb(0, 0, 0)},
    {"LTemp(1)", LabelInk::Frame1, {960, 720, 735, 255}, qRgb(0, 0, 0)},
    {"LTemp(2)", LabelInk::Frame1, {960, 960, 735, 255}, qRgb(0, 0, 0)},
    {"LTemp(3)", LabelInk::Frame1, {960, 1200, 735, 255}, qRgb(255, 128, 0)},
    {"LTemp(4)", LabelInk::Frame1, {960, 1440, 735, 255}, qRgb(0, 192, 192)},
    {"Label7", LabelInk::Frame1, {120, 1920, 975, 255}, qRgb(0, 0, 0)},
    {"Label9", LabelInk::PortFrame, {1440, 120, 615, 255}, qRgb(0, 0, 0)},
    {"LNPCK", LabelInk::PortFrame, {1440, 360, 615, 255}, qRgb(0, 0, 0)},
};

QRect onScreen(const LabelInk& label, const QRect& chart) {
    const QPoint client = chart.topLeft() - QPoint(2, 2);
    QPoint origin = chart.topLeft();
    if (label.container == LabelInk::Frame1) {
        origin = client + QPoint(10200 / 15, 1200 / 15);
    } else if (label.container == LabelInk::PortFrame) {
        origin = client + QPoint(10200 / 15, 0);
    }
    const QRect& t = label.twips;
    return QRect(origin + QPoint(t.x() / 15, t.y() / 15), QSize(t.width() / 15, t.height() / 15));
}

// The labels whose text the screen does not show in its colour, with the colour it does show.
std::string wrongInks(const QImage& shot, const QRect& chart) {
    std::string wrong;
    for (const LabelInk& label : kLabelInks) {
        const QColor painted = vesta::test::inkIn(shot, onScreen(label, chart));
        if (!vesta::test::sameInk(painted, QColor(label.colour))) {
            wrong += std::string(label.name) + " " + painted.name().toStdString() + " (not " +
                     QColor(label.colour).name().toStdString() + ") ";
        }
    }
    return wrong;
}

// The width of the dark ink inside AREA, as the scaled-window test tells text from the button.
int darkInkWidth(const QImage& shot, const QRect& area) {
    int left = area.right() + 1;
    int right = area.left() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return std::max(0, right - left + 1);
}

// The same text's dark ink, painted black on white in FAMILY at the window's 8.25 points at the
// 96 dots per inch of the X server.
int inkWidthIn(const char* family, const QString& text) {
    QImage picture(300, 40, QImage::Format_RGB32);
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    picture.fill(Qt::white);
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(8.25);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 28, text);
    painter.end();
    return darkInkWidth(picture, picture.rect());
}

TEST(RealWindow, ShowsTheWindowInItsColoursWithLiveReadingsFromTheSimulator) {
    // The program first, alone: the window as it starts, before any reading.
    ProgramOnBoard run;
    ASSERT_TRUE(run.startProgram());
    QProcess& program = run.program;
    QImage shot;
    std::optional<QRect> chart;
    std::string wrong = "no chart";
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        shot = screenShot();
        chart = findChart(shot);
        wrong = chart ? wrongInks(shot, *chart) : "no chart";
        if (wrong.empty()) {
            break;
        }
        QThread::msleep(250);
    }
    if (!wrong.empty()) {
        shot.save(VESTA_SCREENSHOT_AT_START);
    }
    EXPECT_EQ(wrong, "") << "at start; see " VESTA_SCREENSHOT_AT_START;
    // The program puts the metric twin in place of "MS Sans Serif", not the face the system
    // matches to that name (as it does here, in the test, which puts nothing in its place): the
    // "Memorizza Porta" button, 10200, 720 twips in the client area, shows its text as wide as
    // Liberation Sans sets it.
    if (chart) {
        const QString text = QStringLiteral("Memorizza Porta");
        const QRect button(chart->topLeft() - QPoint(2, 2) + QPoint(680, 48), QSize(217, 33));
        const int shown = darkInkWidth(shot, button.adjusted(3, 3, -3, -3));
        const int twin = inkWidthIn("Liberation Sans", text);
        const int matched = inkWidthIn("MS Sans Serif", text);
        EXPECT_GT(std::abs(twin - matched), 4) << "the system's face sets the text as the twin";
        EXPECT_LE(std::abs(shown - twin), 1) << shown << " pixels wide; Liberation Sans " << twin
                                             << ", the system's match " << matched;
    }

    // Then the board: the window with readings.
    ASSERT_TRUE(run.plugIn({"--rate", "5", "--seed", "3"}));
    // Poll the screen until the indicator is green and channel 1 has points on the chart.
    bool green = false;
    int points = 0;
    deadline.setRemainingTime(30000);
    while (!deadline.hasExpired()) {
        shot = screenShot();
        chart = findChart(shot);
        green = countPixels(shot, shot.rect(), qRgb(0, 255, 0)) > 100;
        points = chart ? countPixels(shot, *chart, qRgb(255, 0, 0)) : 0;
        wrong = chart ? wrongInks(shot, *chart) : "no chart";
        if (chart && green && points >= 1 && wrong.empty()) {
            break;
        }
        QThread::msleep(250);
    }
    shot.save(VESTA_SCREENSHOT);
    // Streaming readings needs nothing of the transfer library: it is not loaded at all.
    QFile maps(QString("/proc/%1/maps").arg(program.processId()));
    const bool mapsRead = maps.open(QIODevice::ReadOnly);
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Widgets")) << "the maps of another process were read";
    EXPECT_FALSE(mapped.contains("libcurl")) << "libcurl was loaded without a transfer";

    ASSERT_TRUE(chart.has_value()) << "no chart on screen; see " VESTA_SCREENSHOT;
    // Centred across the 1280-pixel screen: the 906-pixel window's chart starts 2 border pixels
    // in from the window's left edge.
    EXPECT_EQ(chart->left(), (1280 - 906) / 2 + 2);
    // The inner area's corners: the white picture at the top left, the background beyond it.
    EXPECT_EQ(shot.pixel(chart->topLeft()), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(chart->bottomRight()), qRgb(249, 249, 249));
    EXPECT_NE(shot.pixel(chart->bottomRight() + QPoint(1, 1)), qRgb(249, 249, 249));
    EXPECT_TRUE(green) << "the port indicator never turned green";
    EXPECT_EQ(wrong, "") << "with readings; see " VESTA_SCREENSHOT;
    EXPECT_GE(points, 1) << "no red points of channel 1 on the chart";
    // The frame is drawn: the x axis runs black along row 261 of the inner area.
    const QRect xAxis(chart->left() + 40, chart->top() + 261, 593, 1);
    EXPECT_GE(countPixels(shot, xAxis, qRgb(0, 0, 0)), 590);
    EXPECT_TRUE(mapsRead) << "could not read the program's memory map";
}

// The port square as the screen shows it, found by its colour beside the chart: the chart's red
// points lie inside the chart, and no other control right of it is pure red or pure green.
char squareColour(const QImage& shot, const QRect& chart) {
    const QRect beside(chart.right() + 1, 0, shot.width() - chart.right() - 1, shot.height());
    constexpr int kSquare = 300; // most of the 33 x 25 pixel square
    if (countPixels(shot, beside, qRgb(0, 255, 0)) > kSquare) {
        return 'G';
    }
    if (countPixels(shot, beside, qRgb(255, 0, 0)) > kSquare) {
        return 'R';
    }
    return '-';
}

TEST(RealWindow, AnUnpluggedBoardTurnsTheSquareRedAndItsReturnGreenAgain) {
    // Four seconds of frames, four seconds away, then back under the same name.
    ProgramOnBoard run;
    ASSERT_TRUE(run.start({"--rate", "5", "--unplug-after", "20", "--replug-after-ms", "4000"}));

    // What the square showed, a letter each time it changed, with the moments of the changes.
    std::string seen;
    std::vector<qint64> changedAt;
    QElapsedTimer clock;
    clock.start();
    QImage shot;
    const QDeadlineTimer deadline(40000);
    while (!deadline.hasExpired() && seen.find("GRG") == std::string::npos) {
        shot = screenShot();
        const std::optional<QRect> chart = findChart(shot);
        const char now = chart ? squareColour(shot, *chart) : '-';
        if (now != '-' && (seen.empty() || seen.back() != now)) {
            seen.push_back(now);
            changedAt.push_back(clock.elapsed());
        }
        QThread::msleep(100);
    }
    ASSERT_NE(seen.find("GRG"), std::string::npos) << "the square showed " << seen;
    const std::size_t red = seen.find("GRG") + 1;
    const qint64 away = changedAt[red + 1] - changedAt[red];
    // Red for as long as the board was away (4 s), and green again within one attempt (2 s) of
    // its return, give or take the screen's polling and a busy machine.
    EXPECT_GE(away, 3500) << "red for " << away << " ms";
    EXPECT_LE(away, 12000) << "red for " << away << " ms";
}

} // namespace

int main(int argc, char** argv) {
    return vesta::test::runTestsOnAVirtualDisplay(argc, argv);
}
