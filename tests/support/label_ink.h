#pragma once

#include "tests/support/image_ink.h"

#include <QColor>
#include <QEvent>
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

// The colour a label's text is painted in, as the window around it shows it (a transparent label
// shows its container beneath).
inline QColor paintedInk(QWidget& window, QWidget& label) {
    const QRect place(label.mapTo(&window, QPoint(0, 0)), label.size());
    const QImage picture = window.grab(place).toImage();
    return inkIn(picture, picture.rect());
}

// Counts how often a widget's look or tool tip is changed while it is watched.
class ChangeCounter final : public QObject {
public:
    // Changes of colour, and of the tool tip unless told not to count them.
    explicit ChangeCounter(QWidget& watched, bool toolTips = true)
        : m_toolTips(toolTips) {
        watched.installEventFilter(this);
    }
    int changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange ||
            (m_toolTips && event->type() == QEvent::ToolTipChange)) {
            ++changes;
        }
        return false;
    }

private:
    bool m_toolTips = true;
};

} // namespace vesta::test
