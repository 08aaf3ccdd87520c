// The viewer as a user meets it: the real program on an X server of its own, a log given on its
// command line, the wheel, a dragged box, a double click and a drag with the right button sent
// as real input through xdotool, and the screen looked at after each.

#include "tests/gui/virtual_display.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <functional>
#include <gtest/gtest.h>

namespace {

QImage screenShot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

bool xdotool(const QStringList& arguments) {
    return QProcess::execute(VESTA_XDOTOOL, arguments) == 0;
}

QString number(int n) {
    return QString::number(n);
}

// Where channel 1 (red) and channel 2 (blue) are drawn at the plot's two edges: how far apart
// they are at its right edge against its left. In the log below they are 10 degrees apart
// until half past ten and 5 after, so 0.5 with the step in view and 1 without.
struct Edges {
    QRect plot; // the columns where both are drawn, from the top of the window to its bottom
    double ratio = 0;
    int redAtLeft = 0;
    int blueAtLeft = 0;
};

std::optional<Edges> edges(const QImage& screen) {
    const auto window = vesta::test::findWindow(screen);
    if (!window)
        return std::nullopt;
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);
    const auto rowsAt = [&](int x, int& redY, int& blueY) {
        redY = blueY = -1;
        for (int y = window->top(); y <= window->bottom(); ++y) {
            const QRgb c = screen.pixel(x, y);
            if (c == red && redY < 0)
                redY = y;
            if (c == blue && blueY < 0)
                blueY = y;
        }
        return redY >= 0 && blueY >= 0;
    };
    int left = -1;
    int right = -1;
    int r0 = 0, b0 = 0, r1 = 0, b1 = 0;
    for (int x = window->left(); x <= window->right(); ++x) {
        int r = 0, b = 0;
        if (rowsAt(x, r, b)) {
            if (left < 0) {
                left = x;
                r0 = r;
                b0 = b;
            }
            right = x;
            r1 = r;
            b1 = b;
        }
    }
    if (left < 0 || right - left < 200 || r0 == b0)
        return std::nullopt;
    Edges found;
    found.plot = QRect(QPoint(left, window->top()), QPoint(right, window->bottom()));
    found.ratio = static_cast<double>(r1 - b1) / static_cast<double>(r0 - b0);
    found.redAtLeft = r0;
    found.blueAtLeft = b0;
    return found;
}

// Polls the screen until the plot shows what is asked of it.
std::optional<Edges> waitFor(const std::function<bool(double)>& wanted) {
    const QDeadlineTimer deadline(15000);
    std::optional<Edges> last;
    while (!deadline.hasExpired()) {
        last = edges(screenShot());
        if (last && wanted(last->ratio))
            return last;
        QThread::msleep(100);
    }
    ADD_FAILURE() << "the plot never showed it; last ratio " << (last ? last->ratio : -1.0);
    return std::nullopt;
}

bool stepInView(double ratio) {
    return ratio > 0.3 && ratio < 0.7;
}
bool noStepInView(double ratio) {
    return ratio > 0.9 && ratio < 1.1;
}

TEST(ViewerWindow, WheelBoxDoubleClickAndDragMoveTheView) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("Dati2-1-2027.txt");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int s = 0; s < 3600; s += 10) {
        const char* first = s < 1800 ? "10.00" : "15.00";
        file.write(QStringLiteral("%1 | %2 | 20.00 | 30.00 | 40.00 | 50.00 | %3\r\n")
                       .arg(s)
                       .arg(first, QTime(10, 0).addSecs(s).toString("HH:mm:ss"))
                       .toLatin1());
    }
    file.close();

    QProcess viewer;
    viewer.setProcessChannelMode(QProcess::ForwardedChannels);
    viewer.start(VESTA_VIEWER, {log});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    const auto whole = waitFor(stepInView);
    ASSERT_TRUE(whole);
    const QRect plot = whole->plot;
    const int middle = plot.center().y();
    const auto at = [&](double share) {
        return number(plot.left() + static_cast<int>(share * plot.width()));
    };

    // The pointer over the plot draws the cursor's line under it, once the window takes input.
    const QDeadlineTimer deadline(15000);
    bool cursorShown = false;
    for (int nudge = 0; !cursorShown && !deadline.hasExpired(); nudge = 1 - nudge) {
        const int x = plot.left() + plot.width() / 4 + nudge;
        ASSERT_TRUE(xdotool({"mousemove", number(x), number(middle)}));
        QThread::msleep(100);
        const QImage screen = screenShot();
        int dotted = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            dotted += screen.pixel(x, y) == qRgb(96, 96, 96) ? 1 : 0;
        cursorShown = dotted > 20;
    }
    ASSERT_TRUE(cursorShown);

    // Eight turns of the wheel over the first quarter zoom into it, away from the step.
    ASSERT_TRUE(xdotool({"click", "--repeat", "8", "--delay", "50", "4"}));
    EXPECT_TRUE(waitFor(noStepInView));

    // A double click goes back to the whole span.
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    EXPECT_TRUE(waitFor(stepInView));

    // A box over the first 40 % of the hour, from above channel 2 to below channel 1.
    ASSERT_TRUE(xdotool({"mousemove", at(0.02), number(whole->blueAtLeft - 30), "mousedown", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", at(0.2), number(middle)}));
    ASSERT_TRUE(xdotool({"mousemove", at(0.4), number(whole->redAtLeft + 8), "mouseup", "1"}));
    EXPECT_TRUE(waitFor(noStepInView));

    // Dragged leftwards with the right button, the view moves on in time past the step.
    ASSERT_TRUE(xdotool({"mousemove", at(0.9), number(middle), "mousedown", "3"}));
    ASSERT_TRUE(xdotool({"mousemove", at(0.5), number(middle)}));
    ASSERT_TRUE(xdotool({"mousemove", at(0.1), number(middle), "mouseup", "3"}));
    EXPECT_TRUE(waitFor(stepInView));

    viewer.terminate();
    viewer.waitForFinished(10000);
}

} // namespace

int main(int argc, char** argv) {
    return vesta::test::runTestsOnAVirtualDisplay(argc, argv);
}
