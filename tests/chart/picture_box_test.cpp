/*
 * Tests the widget that shows a chart surface: a framed box with a canvas child filling the area
 * inside the border. The sizes of box, canvas and surface must agree, with the border taken off on
 * both sides. Drawing on the surface has to reach the canvas as a repaint of just the changed
 * rectangle, which is checked by recording paint events. Paints arrive through the event loop, so
 * those tests keep it running until the expected state is reached.
 */
#include "chart/picture_box.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace vesta::chart {
namespace {

// Records the region of every paint event the canvas gets.
class PaintRecorder : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    // Sees the event before the canvas does. The base class returns false, which lets the event
    // through, so the canvas still paints itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return QObject::eventFilter(watched, event);
    }
};

// Handles events until the condition holds, or returns false after 5 seconds so that a paint that
// never comes fails the test and does not hang it. The condition is tested first: if it already
// holds, no event is handled.
bool processUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(PictureBox, SunkenTwoPixelBorderAroundTheInnerArea) {
    PictureBox box;
    // 677 + 2 * 2 = 681 and 277 + 2 * 2 = 281.
    EXPECT_EQ(box.size(), QSize(681, 281));
    EXPECT_EQ(box.frameWidth(), 2);
    EXPECT_EQ(box.frameShadow(), QFrame::Sunken);
    EXPECT_EQ(box.contentsRect(), QRect(2, 2, 677, 277));
    EXPECT_EQ(box.surface().size(), QSize(677, 277));
    EXPECT_EQ(box.canvas()->geometry(), QRect(2, 2, 677, 277));
}

TEST(PictureBox, TakesKeyboardFocusItself) {
    PictureBox box;
    EXPECT_EQ(box.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(box.canvas()->focusPolicy(), Qt::NoFocus);
}

TEST(PictureBox, ShowsTheSurfaceInsideTheBorder) {
    PictureBox box;
    box.surface().pset(100, 50, QColor(255, 0, 0));
    // RGB32 pixels read back as opaque, which makes them comparable with qRgb values.
    const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(681, 281));
    EXPECT_EQ(shown.pixel(102, 52), qRgb(255, 0, 0));
    // The small white picture starts right inside the border.
    EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 255, 255));
    // The block's last pixel, (9, 7) on the surface, is (11, 9) here; (12, 10) is the first one
    // past it diagonally.
    EXPECT_EQ(shown.pixel(11, 9), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(12, 10), ChartSurface::kBackgroundColour);
    EXPECT_EQ(shown.pixel(677, 277), ChartSurface::kBackgroundColour);
}

TEST(PictureBox, ChildControlsSitInInnerAreaCoordinates) {
    PictureBox box;
    // The canvas owns the label through Qt's parent link, so it is deleted along with the box.
    auto* label = new QLabel(QStringLiteral("DATA:"), box.canvas());
    label->move(408, 8);
    EXPECT_EQ(label->mapTo(&box, QPoint(0, 0)), QPoint(410, 10));
    EXPECT_EQ(label->parentWidget()->parentWidget(), &box);
}

TEST(PictureBox, RepaintsOnlyTheChangedRectangle) {
    PictureBox box;
    PaintRecorder recorder;
    box.canvas()->installEventFilter(&recorder);
    box.show();
    ASSERT_TRUE(processUntil([&] { return !recorder.regions.empty(); }));
    // Let the first full paints settle (no new one for a while), then draw one point.
    QElapsedTimer quiet;
    quiet.start();
    std::size_t seen = recorder.regions.size();
    // A new paint restarts the 200 ms wait. A late full paint would otherwise be recorded first
    // and be taken for the point's.
    ASSERT_TRUE(processUntil([&] {
        if (recorder.regions.size() != seen) {
            seen = recorder.regions.size();
            quiet.restart();
        }
        return quiet.elapsed() > 200;
    }));
    recorder.regions.clear();

    box.surface().pset(100, 50, QColor(255, 0, 0));
    ASSERT_TRUE(processUntil([&] { return !recorder.regions.empty(); }));
    EXPECT_EQ(recorder.regions.front(), QRegion(QRect(100, 50, 1, 1)));

    // Must come before the drawing: with the old region still listed, the wait below would end at
    // once and compare the wrong paint.
    recorder.regions.clear();
    box.surface().setDrawColor(QColor(0, 0, 0));
    box.surface().line(40, 261, 632, 261);
    ASSERT_TRUE(processUntil([&] { return !recorder.regions.empty(); }));
    EXPECT_EQ(recorder.regions.front(), QRegion(QRect(QPoint(40, 261), QPoint(632, 261))));
}

TEST(PictureBox, BorderlessBoxFollowsWithItsSurface) {
    PictureBox box;
    box.surface().pset(300, 100, QColor(255, 0, 0));
    box.setBorderless();
    EXPECT_EQ(box.frameWidth(), 0);
    // The outer size stays the same, so the inner area gains the 4 pixels of border each way and
    // the surface grows from 677 x 277.
    EXPECT_EQ(box.contentsRect(), QRect(0, 0, 681, 281));
    EXPECT_EQ(box.surface().size(), QSize(681, 281));
    EXPECT_EQ(box.canvas()->geometry(), QRect(0, 0, 681, 281));
    EXPECT_EQ(box.surface().image().pixel(300, 100), qRgb(255, 0, 0));

    // Hidden, as the window capture leaves it: the surface follows on request.
    box.hide();
    box.resize(906, 284);
    // Qt holds back the resize event of a hidden widget until it is shown, so the surface has to
    // be told directly.
    box.resizeSurface();
    EXPECT_EQ(box.surface().size(), QSize(906, 284));
    EXPECT_EQ(box.canvas()->geometry(), QRect(0, 0, 906, 284));
    EXPECT_EQ(box.surface().image().pixel(300, 100), qRgb(255, 0, 0));
}

TEST(PictureBox, ShownBoxFollowsAResize) {
    PictureBox box;
    box.show();
    box.resize(700, 300);
    // No resizeSurface() call here: a visible box gets its resize event and adjusts by itself, to
    // 700 - 4 = 696 by 300 - 4 = 296.
    ASSERT_TRUE(processUntil([&] { return box.surface().size() == QSize(696, 296); }));
    EXPECT_EQ(box.canvas()->geometry(), QRect(2, 2, 696, 296));
}

} // namespace
} // namespace vesta::chart
