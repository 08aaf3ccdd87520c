#include "tests/gui/virtual_display.h"

#include <QDeadlineTimer>
#include <QDir>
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

TEST(RealWindow, ShowsTheWindowWithLiveReadingsFromTheSimulator) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString port = work.filePath("ttyVESTA");

    QProcess simulator;
    simulator.start(VESTA_SIMULATOR, {"--link", port, "--rate", "5", "--seed", "3"});
    ASSERT_TRUE(simulator.waitForReadyRead(5000));

    // The program reads its port name from a settings store of this test's own.
    ASSERT_TRUE(QDir(work.path()).mkpath("config/VestaLink"));
    QFile settings(work.filePath("config/VestaLink/VestaLink.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[VestaLink]\nPORTA=" + port.toLocal8Bit() + "\n");
    settings.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    program.start(VESTA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(5000));

    // Poll the screen until the indicator is green and channel 1 has points on the chart.
    QImage shot;
    std::optional<QRect> chart;
    bool green = false;
    int points = 0;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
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
    program.terminate();
    program.waitForFinished(5000);
    simulator.terminate();
    simulator.waitForFinished(5000);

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
