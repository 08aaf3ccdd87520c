#pragma once

#include "app/fonts.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QWidget>
#include <optional>

class QCheckBox;
class QPushButton;

namespace vesta::app {

// The window is laid out in twips; at the usual 96 DPI a pixel is 15 of them, and Qt's
// device-independent pixels keep that ratio at any scaling.
inline constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return twips / kTwipsPerPixel;
}
inline QRect twipsRect(int left, int top, int width, int height) {
    return {px(left), px(top), px(width), px(height)};
}

// A filled rectangle with a one-pixel outline, painted on its container.
class ShapeControl final : public QWidget {
    Q_OBJECT
public:
    explicit ShapeControl(QWidget* parent);
    void setFillColor(QColor colour);
    QColor fillColor() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::white;
};

// A frame around a group of controls: an etched rectangle with an optional caption over its
// top edge, in the window's own colour like the controls inside it.
class FrameControl final : public QWidget {
    Q_OBJECT
public:
    FrameControl(QWidget* parent, const QString& caption);
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
};

// A straight horizontal or vertical line between two points of its container, in twips.
class LineControl final : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, int x1, int y1, int x2, int y2);
    QLine line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLine m_line;
};

// A label for the readings and the frame counter, whose text changes with every frame. It looks
// exactly like a QLabel, but a text of digits, signs and separators is painted from the font's
// glyphs and kerned advances directly, without the general text layout (script itemising,
// shaping, line breaking) that a QLabel runs on every repaint. Any other text, state or setting
// is painted by QLabel itself.
class ReadingLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Whether the text as it is now is painted from the glyphs rather than by QLabel.
    bool paintsFromGlyphs();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct GlyphLine {
        QGlyphRun run;
        QPointF origin;
    };
    std::optional<GlyphLine> glyphLine();
    const QRawFont* readingFont();

    // Looked up once per font: the font's glyphs, and whether the text layout places reading
    // characters exactly by the font's kerned advances (if not, QLabel paints every text).
    std::optional<QRawFont> m_rawFont;
    bool m_fontChecked = false;
    int m_fontDpi = 0;
};

// Builders for the ordinary controls, so every control of the window reads as one line.
QPushButton* makeButton(QWidget* parent, const QString& text, const QRect& geometry,
                        const QFont& font);
QCheckBox* makeCheckBox(QWidget* parent, const QString& text, const QRect& geometry);
// Labels are opaque in the window's colour unless told otherwise.
QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
                  QColor textColour = QColor(), bool transparent = false);
// The same for a label whose text follows every frame (see ReadingLabel).
QLabel* makeReadingLabel(QWidget* parent, const QString& text, const QRect& geometry,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
                         QColor textColour = QColor());

} // namespace vesta::app
