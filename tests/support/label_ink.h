#pragma once

#include <QColor>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QWidget>

namespace vesta::test {

// What a label's text looks like as it is painted: how many of its pixels are clearly red ink
// and how many are dark ink (black, or the grey edges of black glyphs). The background and the
// lightest edges of the glyphs count as neither.
struct Ink {
    int red = 0;
    int dark = 0;
};

inline Ink inkOf(QWidget& label) {
    const QImage picture = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Ink ink;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() >= 160 && c.green() <= 90 && c.blue() <= 90) {
                ++ink.red;
            } else if (c.red() <= 90 && c.green() <= 90 && c.blue() <= 90) {
                ++ink.dark;
            }
        }
    }
    return ink;
}

// How far a glyph's fullest pixel may stray from the colour it is painted in.
inline constexpr int kInkTolerance = 40;

// The colour a label's text is painted in, as the window around it shows it (a transparent label
// shows its container beneath): of the pixels in the label's place, the one farthest from the
// colour that fills most of it (the background).
inline QColor paintedInk(QWidget& window, QWidget& label) {
    const QRect place(label.mapTo(&window, QPoint(0, 0)), label.size());
    const QImage picture = window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            ++counts[picture.pixel(x, y)];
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

// Counts how often a widget's look or tool tip is changed while it is watched.
class ChangeCounter final : public QObject {
public:
    explicit ChangeCounter(QWidget& watched) { watched.installEventFilter(this); }
    int changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ToolTipChange) {
            ++changes;
        }
        return false;
    }
};

} // namespace vesta::test
