#include "app/controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace vesta::app {

void installFontSubstitutions() {
    // Liberation's faces share the metrics of the Windows ones, so texts keep their width and
    // the window keeps its layout where the originals are missing.
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

QFont timesFont(qreal points, bool bold) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont sansFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

ShapeControl::ShapeControl(QWidget* parent)
    : QWidget(parent) {}

void ShapeControl::setFillColor(QColor colour) {
    if (colour == m_fill) {
        return;
    }
    m_fill = colour;
    update();
}

void ShapeControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_fill);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

FrameControl::FrameControl(QWidget* parent, const QString& caption)
    : QWidget(parent)
    , m_caption(caption) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void FrameControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The border runs through the middle of the caption's line, as an etched groove: a dark line
    // with a light one beside it.
    const int top = m_caption.isEmpty() ? 0 : metrics.height() / 2;
    const QRect groove = rect().adjusted(0, top, -2, -2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(groove);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(groove.translated(1, 1));
    if (!m_caption.isEmpty()) {
        const QRect text(8, 0, metrics.horizontalAdvance(m_caption) + 2, metrics.height());
        painter.fillRect(text, palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, m_caption);
    }
}

LineControl::LineControl(QWidget* parent, int x1, int y1, int x2, int y2)
    : QWidget(parent)
    , m_line(px(x1), px(y1), px(x2), px(y2)) {
    const QRect box = QRect(m_line.p1(), m_line.p2()).normalized();
    setGeometry(box.x(), box.y(), std::max(1, box.width()), std::max(1, box.height()));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawLine(m_line.translated(-pos()));
}

QPushButton* makeButton(QWidget* parent, const QString& text, const QRect& geometry,
                        const QFont& font) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    button->setFont(font);
    button->setAutoDefault(false);
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(geometry);
    return box;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment, QColor textColour, bool transparent) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    label->setAutoFillBackground(!transparent);
    label->setBackgroundRole(QPalette::Button);
    if (textColour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, textColour);
        label->setPalette(palette);
    }
    return label;
}

} // namespace vesta::app
