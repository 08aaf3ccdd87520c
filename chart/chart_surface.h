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

// The chart's persistent drawing: an off-screen image, which the user sees, a snapshot saves and
// clearing erases; and a background picture, which clearing restores.
// Coordinates are pixels of the inner area, origin top-left, y down. Pixels outside the image
// are dropped silently. Text needs a QGuiApplication (for fonts); nothing else does.
class ChartSurface {
public:
    static constexpr QRgb kBackgroundColour = 0xFFF9F9F9; // RGB 249, 249, 249

    ChartSurface(int width, int height);

    // The picture a new surface starts with: 10 x 8 pixels of white.
    static QImage initialBackgroundPicture();

    // Erases to the background colour, then lays the background picture, if any, at top left.
    void clear();

    void setDrawColor(QColor colour) { m_drawColor = colour; }
    QColor drawColor() const { return m_drawColor; }

    // A one-pixel line in the drawing colour, both end pixels included. No antialiasing: each
    // end goes to a whole pixel first (toPixel).
    void line(float x1, float y1, float x2, float y2);
    // One pixel in the given colour. The drawing colour is neither used nor changed.
    void pset(float x, float y, QColor colour);
    // Text with its glyph box's top-left corner at (x, y), in the surface's font and the drawing
    // colour. No antialiasing; the background stays transparent.
    void text(int x, int y, const QString& text);

    // The background picture becomes a copy of the image as it is now.
    void makeImageBackground();
    // Drops the background picture: clearing then leaves the bare background colour.
    void setBackgroundNone();
    void setBackgroundPicture(const QImage& picture);
    const std::optional<QImage>& backgroundPicture() const { return m_background; }

    // Copies a picture's pixels onto the image at (0, 0), clipped to the image. A window capture
    // goes into the box this way.
    void copyPixels(const QImage& source);

    // Resizes the image, keeping what is drawn at top left. New area gets the background colour.
    void resize(QSize size);
    QSize size() const { return m_image.size(); }

    const QImage& image() const { return m_image; }
    const QFont& font() const { return m_font; }

    // Called with the changed rectangle after each drawing operation, so a view repaints only
    // that. Not called when nothing in the image changed.
    void setChangeListener(std::function<void(const QRect&)> listener);

    // The whole pixel a coordinate lands on: the nearest, a half going to the even neighbour
    // (std::nearbyint in the default rounding mode). Nothing for a value not finite or far off
    // any image.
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
