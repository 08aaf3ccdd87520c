// The window on a high-DPI screen: run at 125 % and 200 % scaling, the real program must show the
// same window, every part of it grown by the same factor. Qt lays the window out in
// device-independent pixels, so what is measured here at 1x in screen pixels must come back
// multiplied by the scale factor. The scaling is asked for both ways a Linux user meets it: the
// QT_SCALE_FACTOR variable, and the X resource Xft.dpi that desktops set for their display
// scaling (120 dots per inch for 125 %, 192 for 200 %).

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
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace {

using vesta::test::findWindow;

// Where things stand on screen, in screen pixels, relative to the window's top-left corner.
struct Layout {
    QSize window;
    QPoint yAxisTop; // top of the chart's y axis, a black line 250 pixels long at 1x
    int yAxisLength = 0;
    QRect indicator; // the port indicator's green fill
    QRect closeText; // the dark pixels of the text on the big CLOSE button
};

bool isBlack(QRgb colour) {
    return colour == qRgb(0, 0, 0);
}

// The y axis: the leftmost column holding a black run of the axis's scaled length, with
// something other than black at both ends of the run (the desktop around the window is black).
std::optional<std::pair<QPoint, int>> findYAxis(const QImage& screen, const QRect& window,
                                                double scale) {
    const int expected = static_cast<int>(std::lround(250 * scale));
    for (int x = window.left(); x <= window.right(); ++x) {
        int run = 0;
        for (int y = window.top(); y <= window.bottom() + 1; ++y) {
            if (y <= window.bottom() && isBlack(screen.pixel(x, y))) {
                ++run;
                continue;
            }
            if (std::abs(run - expected) <= 1 && y - run > window.top()) {
                return std::make_pair(QPoint(x, y - run) - window.topLeft(), run);
            }
            run = 0;
        }
    }
    return std::nullopt;
}

QRect boundingBox(const QImage& screen, const QRect& area, bool (*wanted)(QRgb)) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (wanted(screen.pixel(x, y))) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

bool isIndicatorGreen(QRgb colour) {
    return colour == qRgb(0, 255, 0);
}

// Text is drawn black; button edges and shading are all lighter than this.
bool isTextDark(QRgb colour) {
    return qRed(colour) < 80 && qGreen(colour) < 80 && qBlue(colour) < 80;
}

QRect scaled(const QRect& r, double scale) {
    return QRect(static_cast<int>(std::lround(r.x() * scale)),
                 static_cast<int>(std::lround(r.y() * scale)),
                 static_cast<int>(std::lround(r.width() * scale)),
                 static_cast<int>(std::lround(r.height() * scale)));
}

struct Measurement {
    std::optional<Layout> layout;
    std::string failure;
};

enum class Via { ScaleFactor, DesktopDpi };

// Sets the desktop's Xft.dpi on the test's X server for as long as it lives.
class DesktopDpi {
public:
    explicit DesktopDpi(int dpi) {
        m_set = runXprop({"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                          QStringLiteral("Xft.dpi:\t%1\n").arg(dpi)});
    }
    ~DesktopDpi() {
        if (m_set) {
            runXprop({"-root", "-remove", "RESOURCE_MANAGER"});
        }
    }
    bool isSet() const { return m_set; }

private:
    static bool runXprop(const QStringList& arguments) {
        QProcess xprop;
        xprop.start(VESTA_XPROP, arguments);
        return xprop.waitForFinished(10000) && xprop.exitStatus() == QProcess::NormalExit &&
               xprop.exitCode() == 0;
    }
    bool m_set = false;
};

// Starts the simulator and the program at the given scale, waits for the window to show live
// readings and measures it. The window alone is saved beside the test as window-<tag>.png.
Measurement measure(double scale, Via via, const QString& tag) {
    Measurement result;
    std::optional<DesktopDpi> desktop;
    if (via == Via::DesktopDpi) {
        desktop.emplace(static_cast<int>(std::lround(96 * scale)));
        if (!desktop->isSet()) {
            result.failure = "xprop could not set Xft.dpi";
            return result;
        }
    }
    QTemporaryDir work;
    if (!work.isValid()) {
        result.failure = "no temporary directory";
        return result;
    }
    QProcess simulator;
    simulator.start(VESTA_SIMULATOR,
                    {"--link", work.filePath("ttyVESTA"), "--rate", "5", "--seed", "3"});
    if (!simulator.waitForReadyRead(5000)) {
        result.failure = "the simulator did not start";
        return result;
    }
    // A name relative to the working directory, so the port box shows a short, plain name.
    if (!QDir(work.path()).mkpath("config/VestaLink")) {
        result.failure = "no settings folder";
        return result;
    }
    QFile settings(work.filePath("config/VestaLink/VestaLink.conf"));
    if (!settings.open(QIODevice::WriteOnly)) {
        result.failure = "no settings file";
        return result;
    }
    settings.write("[VestaLink]\nPORTA=ttyVESTA\n");
    settings.close();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING",
          "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_AUTO_SCREEN_SCALE_FACTOR"}) {
        environment.remove(name);
    }
    if (via == Via::ScaleFactor && scale != 1.0) {
        environment.insert("QT_SCALE_FACTOR", QString::number(scale));
    }
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    program.start(VESTA_PROGRAM, {});
    if (!program.waitForStarted(5000)) {
        result.failure = "the program did not start";
        return result;
    }

    // Ready once the indicator is green and channel 1 has a point on the chart.
    QImage shot;
    std::optional<QRect> window;
    // Plain values with a flag rather than an optional pair: gcc 12 at -O3 takes the optional's
    // copy for a read of uninitialised memory and the warning is an error here.
    bool axisFound = false;
    std::pair<QPoint, int> axisAt{QPoint(), 0};
    QRect green;
    bool plotted = false;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
        window = findWindow(shot);
        const auto axis = window ? findYAxis(shot, *window, scale) : std::nullopt;
        axisFound = axis.has_value();
        if (axisFound) {
            axisAt = *axis;
        }
        green = window ? boundingBox(shot, *window, isIndicatorGreen) : QRect();
        plotted = axisFound && !boundingBox(shot, *window, [](QRgb c) {
                                    return c == qRgb(255, 0, 0);
                                }).isEmpty();
        if (axisFound && green.width() > 10 && plotted) {
            break;
        }
        QThread::msleep(250);
    }
    const QString name = QStringLiteral("window-%1.png").arg(tag);
    if (window) {
        shot.copy(*window).save(QDir(VESTA_SHOT_DIR).filePath(name));
    } else {
        shot.save(QDir(VESTA_SHOT_DIR).filePath(name));
    }
    program.terminate();
    program.waitForFinished(5000);
    simulator.terminate();
    simulator.waitForFinished(5000);

    if (!window || !axisFound || green.width() <= 10 || !plotted) {
        result.failure = "the window never showed a chart, a green indicator and a point; see " +
                         QDir(VESTA_SHOT_DIR).filePath(name).toStdString();
        return result;
    }
    Layout layout;
    layout.window = window->size();
    layout.yAxisTop = axisAt.first;
    layout.yAxisLength = axisAt.second;
    layout.indicator = green.translated(-window->topLeft());
    // The big CLOSE button, 784, 240, 113 × 41 pixels at 1x in the area under the menu bar;
    // the menu bar is what the window has above its 284 pixels of client area.
    const int menuBar = window->height() - static_cast<int>(std::lround(284 * scale));
    const QRect button = scaled(QRect(784, 240, 113, 41), scale).translated(0, menuBar);
    layout.closeText = boundingBox(shot, button.translated(window->topLeft()), isTextDark)
                           .translated(-window->topLeft());
    result.layout = layout;
    return result;
}

struct Scaling {
    const char* name;
    double scale;
    Via via;
};

void PrintTo(const Scaling& scaling, std::ostream* out) {
    *out << scaling.name;
}

class ScaledWindow : public ::testing::TestWithParam<Scaling> {
protected:
    static void SetUpTestSuite() {
        s_base = new Measurement(measure(1.0, Via::ScaleFactor, QStringLiteral("1x")));
    }
    static void TearDownTestSuite() {
        delete s_base;
        s_base = nullptr;
    }
    static Measurement* s_base;
};

Measurement* ScaledWindow::s_base = nullptr;

// A place measured at the scale against the same place at 1x, multiplied: within two screen
// pixels for rounding (a fractional scale puts an edge on one pixel or the next).
constexpr int kSlack = 2;

void expectScaled(int measured, int atOne, double scale, const char* what) {
    EXPECT_LE(std::abs(measured - static_cast<int>(std::lround(atOne * scale))), kSlack)
        << what << ": " << measured << " at " << scale << "x, " << atOne << " at 1x";
}

TEST_P(ScaledWindow, KeepsItsLayoutGrownByTheScaleFactor) {
    ASSERT_TRUE(s_base->layout) << "at 1x: " << s_base->failure;
    const Layout& one = *s_base->layout;
    // At 1x the client area is the 906 pixels its 13590 twips make at 15 twips per pixel.
    ASSERT_EQ(one.window.width(), 906);
    ASSERT_FALSE(one.closeText.isEmpty()) << "no text found on the CLOSE button at 1x";

    const double scale = GetParam().scale;
    const Measurement run = measure(scale, GetParam().via, QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(run.layout) << "at " << scale << "x: " << run.failure;
    const Layout& big = *run.layout;

    expectScaled(big.window.width(), one.window.width(), scale, "window width");
    expectScaled(big.window.height(), one.window.height(), scale, "window height");
    expectScaled(big.yAxisTop.x(), one.yAxisTop.x(), scale, "y axis left");
    expectScaled(big.yAxisTop.y(), one.yAxisTop.y(), scale, "y axis top");
    expectScaled(big.yAxisLength, one.yAxisLength, scale, "y axis length");
    expectScaled(big.indicator.left(), one.indicator.left(), scale, "indicator left");
    expectScaled(big.indicator.top(), one.indicator.top(), scale, "indicator top");
    expectScaled(big.indicator.width(), one.indicator.width(), scale, "indicator width");
    expectScaled(big.indicator.height(), one.indicator.height(), scale, "indicator height");
    // Text grows with everything else: a font given in pixels would stay at its 1x size here.
    // Glyph edges round on their own, so text gets twice the slack.
    EXPECT_LE(std::abs(big.closeText.width() -
                       static_cast<int>(std::lround(one.closeText.width() * scale))),
              2 * kSlack)
        << "CLOSE text width: " << big.closeText.width() << " at " << scale << "x, "
        << one.closeText.width() << " at 1x";
    EXPECT_LE(std::abs(big.closeText.height() -
                       static_cast<int>(std::lround(one.closeText.height() * scale))),
              2 * kSlack)
        << "CLOSE text height: " << big.closeText.height() << " at " << scale << "x, "
        << one.closeText.height() << " at 1x";
}

INSTANTIATE_TEST_SUITE_P(HighDpi, ScaledWindow,
                         ::testing::Values(Scaling{"ScaleFactor125", 1.25, Via::ScaleFactor},
                                           Scaling{"ScaleFactor200", 2.0, Via::ScaleFactor},
                                           Scaling{"DesktopDpi120", 1.25, Via::DesktopDpi},
                                           Scaling{"DesktopDpi192", 2.0, Via::DesktopDpi}),
                         [](const ::testing::TestParamInfo<Scaling>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

int main(int argc, char** argv) {
    // The test itself looks at the screen in plain screen pixels.
    ::unsetenv("QT_SCALE_FACTOR");
    // Room for the window at 200 %: about 1812 × 610 pixels.
    return vesta::test::runTestsOnAVirtualDisplay(argc, argv, "1920x1080x24");
}
