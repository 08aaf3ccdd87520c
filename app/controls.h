#pragma once

#include "app/fonts.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QPalette>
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
// shaping, line breaking) that a QLabel runs on every repaint; where the font's layout does not
// follow its advances, such a text goes through the style's call for a plain text, as QLabel's
// does. Any other text, state or setting is painted by QLabel itself.
//
// It is always opaque and fills its own background in the same painter as its text. Resolving
// the widget's palette while the window is not the active one asks the platform whether it is
// (a call into the window system under Windows); a label repainted with every frame asks that
// only when its colours can differ between an active and an inactive window.
class ReadingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ReadingLabel(const QString& text, QWidget* parent = nullptr);

    // Whether the text as it is now is painted from the glyphs rather than by QLabel.
    bool paintsFromGlyphs();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void initPainter(QPainter* painter) const override;

private:
    struct GlyphLine {
        QGlyphRun run;
        QPointF origin;
    };
    // The background and the text's brush as the palette gives them to an enabled label in
    // either an active or an inactive window.
    struct SteadyColours {
        QBrush background;
        QBrush foreground;
        QPalette palette;
    };
    bool plainReading() const;
    std::optional<GlyphLine> glyphLine();
    const QRawFont* readingFont();
    const SteadyColours* steadyColours();

    // Looked up again after a change of palette, style or colour roles.
    std::optional<SteadyColours> m_colours;
    bool m_coloursChecked = false;
    QPalette::ColorRole m_checkedBackground = QPalette::NoRole;
    QPalette::ColorRole m_checkedForeground = QPalette::NoRole;
    // While set, painters opened on the label take nothing from its palette or font: the paint
    // sets its own pen and font.
    bool m_paintingOwnText = false;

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
