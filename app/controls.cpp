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
    if (textColour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, textColour);
        label->setPalette(palette);
    }
    return label;
}

} // namespace vesta::app
