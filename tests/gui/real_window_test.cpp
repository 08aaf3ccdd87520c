#include "tests/gui/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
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
// program finds the board through a port name stored in a settings store of the test's own.
struct ProgramOnBoard {
    QTemporaryDir work;
    QProcess simulator;
    QProcess program;

    bool start(const QStringList& boardOptions) {
        if (!work.isValid()) {
            return false;
        }
        const QString port = work.filePath("ttyVESTA");
        simulator.start(VESTA_SIMULATOR, QStringList{"--link", port} + boardOptions);
        if (!simulator.waitForReadyRead(5000) || !QDir(work.path()).mkpath("config/VestaLink")) {
            return false;
        }
        QFile settings(work.filePath("config/VestaLink/VestaLink.conf"));
        if (!settings.open(QIODevice::WriteOnly)) {
            return false;
        }
        settings.write("[VestaLink]\nPORTA=" + port.toLocal8Bit() + "\n");
        settings.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(work.path());
        program.start(VESTA_PROGRAM, {});
        return program.waitForStarted(5000);
    }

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

TEST(RealWindow, ShowsTheWindowWithLiveReadingsFromTheSimulator) {
    ProgramOnBoard run;
    ASSERT_TRUE(run.start({"--rate", "5", "--seed", "3"}));
    QProcess& program = run.program;

    // Poll the screen until the indicator is green and channel 1 has points on the chart.
    QImage shot;
    std::optional<QRect> chart;
    bool green = false;
    int points = 0;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        shot = screenShot();
        chart = findChart(shot);
        green = countPixels(shot, shot.rect(), qRgb(0, 255, 0)) > 100;
        points = chart ? countPixels(shot, *chart, qRgb(255, 0, 0)) : 0;
        if (chart && green && points >= 1) {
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
    ::testing::InitGoogleTest(&argc, argv);
    vesta::test::VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
