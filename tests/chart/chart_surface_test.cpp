/*
 * Draws on a 677 x 277 surface and reads the image back to pin down which pixels lines, points,
 * text and copied pictures touch. Two kinds of state are followed besides the image: the drawing
 * colour, which lines and text use and points leave alone, and the background picture, which
 * clear() lays down again over the bare colour. A new surface starts with a white 10 x 8 picture
 * as its background, so many checks allow for that block. Tests that call listen() also check the
 * rectangles reported to the change listener, which must be clipped to the image.
 */
#include "chart/chart_surface.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace vesta::chart {
namespace {

// Opaque values with the alpha byte written out, because the comparisons with QImage::pixel cover
// all four bytes.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

// Counts the pixels that are not the given colour inside a rectangle.
int countOther(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    // QRect's right() and bottom() are the last pixel inside, not one past it, hence <=. For
    // QRect(71, 25, 1, 1) both loops run once.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) != colour ? 1 : 0;
    }
    return count;
}

// True when the image is the bare background colour except for a white block at the top left.
void expectBare(const QImage& image, QSize whiteBlock) {
    // ASSERT_EQ leaves this helper at the first wrong pixel, so a bad image gives one failure and
    // not up to 677 * 277 = 187529. The calling test still goes on after it.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inBlock = x < whiteBlock.width() && y < whiteBlock.height();
            ASSERT_EQ(image.pixel(x, y), inBlock ? kWhite : ChartSurface::kBackgroundColour)
                << x << ", " << y;
        }
    }
}

class Surface : public testing::Test {
protected:
    ChartSurface m_surface{677, 277};
    std::vector<QRect> m_changes;

    // Recording starts with this call, so a test can draw its starting picture first and keep
    // those changes out of m_changes.
    void listen() {
        m_surface.setChangeListener([this](const QRect& rect) { m_changes.push_back(rect); });
    }
};

TEST_F(Surface, NewSurfaceShowsTheSmallWhitePictureOnTheBackground) {
    EXPECT_EQ(m_surface.size(), QSize(677, 277));
    expectBare(m_surface.image(), QSize(10, 8));
    EXPECT_EQ(m_surface.drawColor(),
              QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText));
}

// All three drawings cross the white block, so clear() has to paint the block again and not just
// fill around it.
TEST_F(Surface, ClearRestoresTheSmallWhitePicture) {
    m_surface.setDrawColor(QColor(Qt::black));
    m_surface.line(0, 0, 676, 276);
    m_surface.line(0, 5, 676, 5);
    m_surface.pset(3, 3, QColor(kRed));
    m_surface.clear();
    expectBare(m_surface.image(), QSize(10, 8));
}

TEST_F(Surface, LinesIncludeBothEndPixels) {
    m_surface.setDrawColor(QColor(kBlue));
    m_surface.line(40, 261, 632, 261);
    EXPECT_EQ(countOther(m_surface.image(), QRect(QPoint(40, 261), QPoint(632, 261)), kBlue), 0);
    EXPECT_NE(m_surface.image().pixel(39, 261), kBlue);
    EXPECT_NE(m_surface.image().pixel(633, 261), kBlue);

    // Drawn in either direction the same pixels are covered.
    m_surface.line(100, 265, 100, 255);
    EXPECT_EQ(countOther(m_surface.image(), QRect(QPoint(100, 255), QPoint(100, 265)), kBlue), 0);
    EXPECT_NE(m_surface.image().pixel(100, 254), kBlue);
    EXPECT_NE(m_surface.image().pixel(100, 266), kBlue);
}

TEST_F(Surface, FractionalCoordinatesGoToTheNearestPixelHalfToEven) {
    struct Case {
        float at;
        int pixel;
    };
    // The halves come in pairs, 142.5 with 143.5 and 192.5 with 193.5, because rounding halves up
    // would get the odd ones right and the even ones wrong. -0.5 goes to row 0, so it is still
    // drawn.
    const Case cases[] = {{237.3f, 237},   {142.5f, 142}, {143.5f, 144}, {260.6f, 261},
                          {70.41666f, 70}, {192.5f, 192}, {193.5f, 194}, {-0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(ChartSurface::toPixel(c.at), c.pixel);
        m_surface.clear();
        m_surface.setDrawColor(QColor(kBlue));
        m_surface.line(300, c.at, 310, c.at);
        EXPECT_EQ(m_surface.image().pixel(305, c.pixel), kBlue);
        // Columns 300 to 310 make 11 line pixels and the white block has 10 * 8 = 80. The clear()
        // before each case keeps the previous line out of the count.
        EXPECT_EQ(countOther(m_surface.image(), m_surface.image().rect(),
                             ChartSurface::kBackgroundColour),
                  11 + 80);
    }
}

// The line goes 10 columns across and 4 rows down, so x is the leading direction: one pixel in
// each of the 11 columns, with neither gaps nor doubled steps.
TEST_F(Surface, DiagonalLineIsOnePixelWideAndUnbroken) {
    m_surface.setDrawColor(QColor(kBlue));
    m_surface.line(100, 100, 110, 104);
    int count = 0;
    for (int x = 100; x <= 110; ++x) {
        int inColumn = 0;
        for (int y = 95; y <= 110; ++y)
            inColumn += m_surface.image().pixel(x, y) == kBlue ? 1 : 0;
        EXPECT_EQ(inColumn, 1) << x;
        count += inColumn;
    }
    EXPECT_EQ(count, 11);
    EXPECT_EQ(m_surface.image().pixel(100, 100), kBlue);
    EXPECT_EQ(m_surface.image().pixel(110, 104), kBlue);
}

TEST_F(Surface, PixelsOutsideTheImageAreDropped) {
    listen();
    m_surface.setDrawColor(QColor(kBlue));
    m_surface.line(-50, 20, 20, 20);
    EXPECT_EQ(countOther(m_surface.image(), QRect(QPoint(0, 20), QPoint(20, 20)), kBlue), 0);
    // The last column is 676, so 670 to 700 is cut to 7 pixels and the reported rectangle is cut
    // with it.
    m_surface.line(670, 276, 700, 276);
    EXPECT_EQ(m_surface.image().pixel(676, 276), kBlue);
    m_surface.pset(-1, 10, QColor(kRed));
    m_surface.pset(677, 10, QColor(kRed));
    // Neither 1e30 nor NaN can be converted to int with a defined result in C++, so such a
    // coordinate has to be dropped without relying on the converted number.
    m_surface.pset(10, 1e30f, QColor(kRed));
    m_surface.pset(std::nanf(""), 10, QColor(kRed));
    m_surface.line(-100, -100, -10, -10);
    EXPECT_EQ(countOther(m_surface.image(), m_surface.image().rect(), kRed),
              677 * 277); // no red anywhere
    // Just the two partly visible lines are reported. The four points and the last line lie wholly
    // outside and must not call the listener.
    ASSERT_EQ(m_changes.size(), 2u);
    EXPECT_EQ(m_changes[0], QRect(QPoint(0, 20), QPoint(20, 20)));
    EXPECT_EQ(m_changes[1], QRect(QPoint(670, 276), QPoint(676, 276)));
}

TEST_F(Surface, PsetUsesItsOwnColourAndLeavesTheDrawingColour) {
    listen();
    m_surface.setDrawColor(QColor(kBlue));
    m_surface.pset(71.41667f, 25.02371f, QColor(kRed));
    EXPECT_EQ(m_surface.image().pixel(71, 25), kRed);
    EXPECT_EQ(m_surface.drawColor(), QColor(kBlue));
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_EQ(m_changes[0], QRect(71, 25, 1, 1));
}

// 71.4 and 24.6 round to the same pixel, (71, 25), so the second point alters nothing and needs no
// repaint. A different colour at that place is a change again.
TEST_F(Surface, PsetOfTheColourAlreadyThereReportsNoChange) {
    m_surface.pset(71, 25, QColor(kRed));
    listen();
    m_surface.pset(71.4f, 24.6f, QColor(kRed));
    EXPECT_TRUE(m_changes.empty());
    m_surface.pset(71, 25, QColor(kBlue));
    EXPECT_EQ(m_surface.image().pixel(71, 25), kBlue);
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_EQ(m_changes[0], QRect(71, 25, 1, 1));
}

TEST_F(Surface, TextInkIsTheDrawingColourWithoutAntialiasing) {
    listen();
    m_surface.setDrawColor(QColor(kBlue));
    m_surface.text(100, 50, QStringLiteral("Minuti 0 \u00B0C"));
    ASSERT_EQ(m_changes.size(), 1u);
    const QRect changed = m_changes[0];
    // The corner passed to text() belongs to the rectangle even if the first glyph's ink starts
    // further in.
    EXPECT_TRUE(changed.contains(QPoint(100, 50)));
    int ink = 0;
    for (int y = 0; y < 277; ++y) {
        for (int x = 0; x < 677; ++x) {
            const QRgb pixel = m_surface.image().pixel(x, y);
            if (pixel == kBlue) {
                ++ink;
                EXPECT_TRUE(changed.contains(x, y)) << "ink outside the reported rectangle";
                EXPECT_GE(x, 100);
                EXPECT_GE(y, 50);
            } else if (!(x < 10 && y < 8)) {
                // With antialiasing, the edges of the strokes would be mixtures of blue and the
                // background, which this rejects.
                ASSERT_EQ(pixel, ChartSurface::kBackgroundColour)
                    << "blended at " << x << ", " << y;
            }
        }
    }
    // Without a lower limit the test would pass when no glyph was drawn at all.
    EXPECT_GT(ink, 30);
}

TEST_F(Surface, TextHasATransparentBackground) {
    m_surface.setDrawColor(QColor(kRed));
    m_surface.line(100, 55, 140, 55);
    m_surface.setDrawColor(QColor(kBlue));
    m_surface.text(100, 50, QStringLiteral("00"));
    // The red line shows between the glyphs' strokes, inside their boxes.
    const QRect boxes(100, 55, QFontMetrics(m_surface.font()).horizontalAdvance("00"), 1);
    // Some red must be covered by strokes, but not the full width: a filled text box would leave
    // no red pixel in this row.
    EXPECT_GT(countOther(m_surface.image(), boxes, kRed), 0);
    EXPECT_LT(countOther(m_surface.image(), boxes, kRed), boxes.width());
}

TEST_F(Surface, SnapshotBackgroundKeepsWhatWasDrawnAndDropsLaterPoints) {
    m_surface.setDrawColor(QColor(kBlue));
    m_surface.line(40, 261, 632, 261);
    m_surface.pset(300, 100, QColor(kRed));
    m_surface.makeImageBackground();
    // A deep copy, so the drawing that follows cannot alter the picture compared against.
    const QImage atSnapshot = m_surface.image().copy();
    ASSERT_TRUE(m_surface.backgroundPicture().has_value());
    EXPECT_EQ(*m_surface.backgroundPicture(), atSnapshot);

    m_surface.pset(301, 100, QColor(kRed));
    m_surface.line(0, 200, 600, 200);
    // Later drawing leaves the background picture as it was.
    EXPECT_EQ(*m_surface.backgroundPicture(), atSnapshot);
    // clear() now goes back to the snapshot and not to the white block: the point at 300 was in it
    // and stays, the one at 301 came later and goes.
    m_surface.clear();
    EXPECT_EQ(m_surface.image(), atSnapshot);
    EXPECT_EQ(m_surface.image().pixel(300, 100), kRed);
    EXPECT_EQ(m_surface.image().pixel(301, 100), ChartSurface::kBackgroundColour);
}

TEST_F(Surface, WithoutBackgroundPictureClearLeavesTheBareColour) {
    m_surface.pset(300, 100, QColor(kRed));
    m_surface.makeImageBackground();
    m_surface.setBackgroundNone();
    EXPECT_FALSE(m_surface.backgroundPicture().has_value());
    m_surface.clear();
    // An empty block size asks for the bare colour everywhere, the top left corner included.
    expectBare(m_surface.image(), QSize(0, 0));
}

TEST_F(Surface, GivenBackgroundPictureIsLaidAtTheTopLeft) {
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(kRed));
    m_surface.setBackgroundPicture(picture);
    m_surface.clear();
    EXPECT_EQ(countOther(m_surface.image(), QRect(0, 0, 3, 2), kRed), 0);
    // The picture covers columns 0 to 2 and rows 0 to 1. These two pixels lie just past it, so
    // stretching or tiling it would fail here.
    EXPECT_EQ(m_surface.image().pixel(3, 0), ChartSurface::kBackgroundColour);
    EXPECT_EQ(m_surface.image().pixel(0, 2), ChartSurface::kBackgroundColour);
}

TEST_F(Surface, ResizeKeepsTheDrawingAndFillsNewAreaWithBackground) {
    m_surface.pset(676, 276, QColor(kRed));
    m_surface.resize(QSize(906, 284));
    EXPECT_EQ(m_surface.size(), QSize(906, 284));
    EXPECT_EQ(m_surface.image().pixel(676, 276), kRed);
    EXPECT_EQ(m_surface.image().pixel(0, 0), kWhite);
    EXPECT_EQ(m_surface.image().pixel(905, 283), ChartSurface::kBackgroundColour);
    // The added area must accept drawing too, not just be filled: (900, 280) lay outside the old
    // size.
    m_surface.pset(900, 280, QColor(kBlue));
    EXPECT_EQ(m_surface.image().pixel(900, 280), kBlue);
}

TEST_F(Surface, CopiedPixelsLandAtTheTopLeftClipped) {
    listen();
    QImage capture(700, 20, QImage::Format_ARGB32);
    capture.fill(QColor(kBlue));
    capture.setPixel(5, 5, kRed);
    m_surface.copyPixels(capture);
    // The capture is 23 columns wider than the surface and loses them at the right. The one pixel
    // that is not blue is the red one at (5, 5).
    EXPECT_EQ(countOther(m_surface.image(), QRect(0, 0, 677, 20), kBlue), 1);
    EXPECT_EQ(m_surface.image().pixel(5, 5), kRed);
    EXPECT_EQ(m_surface.image().pixel(0, 20), ChartSurface::kBackgroundColour);
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_EQ(m_changes[0], QRect(0, 0, 677, 20));
}

} // namespace
} // namespace vesta::chart
