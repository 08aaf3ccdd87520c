#include "chart/chart_surface.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vesta::chart {

namespace {

// Farther than this from the origin a coordinate cannot touch any surface we make, and keeping
// it out spares the int conversion from overflow.
constexpr float kFarAway = 1.0e7f;

QColor systemWindowText() {
    if (qGuiApp == nullptr)
        return QColor(Qt::black);
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

// 8.25 pt at the 96 dots per inch the layout is made for is 11 pixels. Giving the size in
// pixels keeps the chart's text the same whatever the screen reports. Where the bitmap font is
// missing its metric twin stands in.
QFont chartFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
#ifdef _WIN32
    // On a scaled screen Qt draws text of the default hinting unhinted, with DirectWrite, into
    // every picture; hinted, it keeps to GDI, as at 100 %, and the chart keeps its pixels
    // whatever the screen's scale.
    font.setHintingPreference(QFont::PreferFullHinting);
#endif
    return font;
}

} // namespace

ChartSurface::ChartSurface(int width, int height)
    : m_image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32)
    , m_drawColor(systemWindowText())
    , m_font(chartFont()) {
    clear();
}

QImage ChartSurface::initialBackgroundPicture() {
    QImage picture(10, 8, QImage::Format_RGB32);
    picture.fill(QColor(Qt::white));
    return picture;
}

std::optional<int> ChartSurface::toPixel(float coordinate) {
    if (!std::isfinite(coordinate) || std::fabs(coordinate) > kFarAway)
        return std::nullopt;
    return static_cast<int>(std::nearbyint(coordinate));
}

void ChartSurface::clear() {
    m_image.fill(kBackgroundColour);
    if (m_background) {
        const QImage& picture = *m_background;
        const int width = std::min(picture.width(), m_image.width());
        const int height = std::min(picture.height(), m_image.height());
        for (int y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            std::copy(from, from + width, to);
        }
    }
    notify(m_image.rect());
}

void ChartSurface::plot(int x, int y, QRgb colour) {
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return;
    reinterpret_cast<QRgb*>(m_image.scanLine(y))[x] = colour;
}

void ChartSurface::line(float x1, float y1, float x2, float y2) {
    const auto px1 = toPixel(x1);
    const auto py1 = toPixel(y1);
    const auto px2 = toPixel(x2);
    const auto py2 = toPixel(y2);
    if (!px1 || !py1 || !px2 || !py2)
        return;

    const QRect changed = QRect(QPoint(std::min(*px1, *px2), std::min(*py1, *py2)),
                                QPoint(std::max(*px1, *px2), std::max(*py1, *py2)))
                              .intersected(m_image.rect());
    if (changed.isEmpty())
        return;

    // Bresenham between the two whole-pixel ends, the end pixel included, so a line from
    // (40, 261) to (632, 261) covers 593 pixels.
    const QRgb colour = m_drawColor.rgb();
    int x = *px1;
    int y = *py1;
    const int dx = std::abs(*px2 - x);
    const int dy = -std::abs(*py2 - y);
    const int stepX = x < *px2 ? 1 : -1;
    const int stepY = y < *py2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        plot(x, y, colour);
        if (x == *px2 && y == *py2)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
    notify(changed);
}

void ChartSurface::pset(float x, float y, QColor colour) {
    const auto px = toPixel(x);
    const auto py = toPixel(y);
    if (!px || !py || !m_image.rect().contains(*px, *py))
        return;
    // A reading that lands where the same channel already left its colour changes nothing, so
    // the view is not told: at a steady temperature most points fall on the previous one.
    QRgb& pixel = reinterpret_cast<QRgb*>(m_image.scanLine(*py))[*px];
    const QRgb rgb = colour.rgb();
    if (pixel == rgb)
        return;
    pixel = rgb;
    notify(QRect(*px, *py, 1, 1));
}

void ChartSurface::text(int x, int y, const QString& text) {
    if (text.isEmpty() || m_image.isNull())
        return;
    const QFontMetrics metrics(m_font, &m_image);
    const int baseline = y + metrics.ascent();
    {
        QPainter painter(&m_image);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(m_font);
        painter.setPen(m_drawColor);
        painter.drawText(x, baseline, text);
    }
    // The glyphs may reach past the advance box (italic overhang, accents), so take both and
    // a pixel of margin.
    const QRect ink = metrics.boundingRect(text).translated(x, baseline);
    const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
    const QRect changed = ink.united(box).adjusted(-1, -1, 1, 1).intersected(m_image.rect());
    if (!changed.isEmpty())
        notify(changed);
}

void ChartSurface::makeImageBackground() {
    m_background = m_image.copy();
}

void ChartSurface::setBackgroundNone() {
    m_background.reset();
}

void ChartSurface::setBackgroundPicture(const QImage& picture) {
    m_background = picture.convertToFormat(QImage::Format_RGB32);
}

void ChartSurface::copyPixels(const QImage& source) {
    const QImage pixels = source.convertToFormat(QImage::Format_RGB32);
    const int width = std::min(pixels.width(), m_image.width());
    const int height = std::min(pixels.height(), m_image.height());
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        std::copy(from, from + width, reinterpret_cast<QRgb*>(m_image.scanLine(y)));
    }
    notify(QRect(0, 0, width, height));
}

void ChartSurface::resize(QSize size) {
    size = size.expandedTo(QSize(0, 0));
    if (size == m_image.size())
        return;
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(kBackgroundColour);
    const int width = std::min(size.width(), m_image.width());
    const int height = std::min(size.height(), m_image.height());
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        std::copy(from, from + width, reinterpret_cast<QRgb*>(grown.scanLine(y)));
    }
    m_image = std::move(grown);
    notify(m_image.rect());
}

void ChartSurface::setChangeListener(std::function<void(const QRect&)> listener) {
    m_changed = std::move(listener);
}

void ChartSurface::notify(const QRect& changed) const {
    if (m_changed && !changed.isEmpty())
        m_changed(changed);
}

} // namespace vesta::chart
