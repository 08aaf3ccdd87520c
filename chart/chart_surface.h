#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace vesta::chart {

// The chart's persistent drawing: an off-screen image that is what the user sees, what a
// snapshot saves and what clearing erases, plus a background picture that clearing restores.
// Coordinates are pixels of the inner area, origin top-left, y downwards. Pixels that fall
// outside the image are dropped without a word.
//
// Text needs a QGuiApplication (the font database); everything else works without one.
class ChartSurface {
public:
    static constexpr QRgb kBackgroundColour = 0xFFF9F9F9; // RGB 249, 249, 249

    ChartSurface(int width, int height);

    // The picture a new surface starts with: 10 x 8 pixels of white.
    static QImage initialBackgroundPicture();

    // Erase to the background colour, then lay the background picture (if any) at the top left.
    void clear();

    void setDrawColor(QColor colour) { m_drawColor = colour; }
    QColor drawColor() const { return m_drawColor; }

    // One-pixel line in the drawing colour between single-precision points; both end pixels are
    // drawn. No antialiasing: each end is put on a whole pixel first (see toPixel).
    void line(float x1, float y1, float x2, float y2);
    // One pixel in the given colour; the drawing colour is neither used nor changed.
    void pset(float x, float y, QColor colour);
    // Text whose glyph box has its top-left corner at (x, y), in the surface's font and the
    // drawing colour, without antialiasing and with a transparent background.
    void text(int x, int y, const QString& text);

    // The persistent image becomes the background picture (a copy of it as it is now).
    void makeImageBackground();
    // No background picture at all from now on: clearing leaves the bare background colour.
    void setBackgroundNone();
    void setBackgroundPicture(const QImage& picture);
    const std::optional<QImage>& backgroundPicture() const { return m_background; }

    // Copies a picture's pixels onto the image with its top-left corner at (0, 0), clipped
    // to the image: what a window capture puts into the box.
    void copyPixels(const QImage& source);

    // Gives the image a new size, keeping what is drawn at the top left; new area gets the
    // background colour.
    void resize(QSize size);
    QSize size() const { return m_image.size(); }

    const QImage& image() const { return m_image; }
    const QFont& font() const { return m_font; }

    // Told the rectangle that changed after each drawing operation, so a view can repaint just
    // that. Not called when nothing inside the image changed.
    void setChangeListener(std::function<void(const QRect&)> listener);

    // Where a single-precision coordinate lands: the nearest whole pixel, an exact half going
    // to the even neighbour (std::nearbyint under the default rounding mode). Values that are
    // not finite or lie far off any image give nothing.
    static std::optional<int> toPixel(float coordinate);

private:
    void notify(const QRect& changed) const;
    void plot(int x, int y, QRgb colour);

    QImage m_image;
    std::optional<QImage> m_background = initialBackgroundPicture();
    QColor m_drawColor;
    QFont m_font;
    std::function<void(const QRect&)> m_changed;
};

} // namespace vesta::chart
