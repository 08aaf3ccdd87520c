#pragma once

// The colour a text is painted in, read off a picture of it. Needs no widgets, so the tests that
// look at the real program's screen from outside use it as well as those that grab a widget.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace vesta::test {

// How far a glyph's fullest pixel may stray from the colour it is painted in.
inline constexpr int kInkTolerance = 40;

// The ink of the text inside AREA of PICTURE: of its pixels, the one farthest from the colour
// that fills most of the area (the background). Glyph edges blend ink into the background, so
// the farthest pixel is one the glyph covers fully.
inline QColor inkIn(const QImage& picture, const QRect& area) {
    const QImage part = picture.copy(area).convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            ++counts[part.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    auto distance = [background](QRgb c) {
        const int r = qRed(c) - qRed(background);
        const int g = qGreen(c) - qGreen(background);
        const int b = qBlue(c) - qBlue(background);
        return r * r + g * g + b * b;
    };
    QRgb farthest = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (distance(it.key()) > distance(farthest)) {
            farthest = it.key();
        }
    }
    return QColor(farthest);
}

// Whether an ink read off a picture is the colour expected, each component within the tolerance.
inline bool sameInk(const QColor& painted, const QColor& expected) {
    return std::abs(painted.red() - expected.red()) <= kInkTolerance &&
           std::abs(painted.green() - expected.green()) <= kInkTolerance &&
           std::abs(painted.blue() - expected.blue()) <= kInkTolerance;
}

} // namespace vesta::test
