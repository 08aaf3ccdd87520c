#include "app/controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <string_view>

namespace vesta::app {

namespace {

// What a reading or a frame count is made of: no markup, no mnemonic, nothing another font
// would have to supply.
constexpr char16_t kReadingCharacters[] = u"0123456789-.,";

bool isReadingText(const QString& text) {
    if (text.isEmpty())
        return false;
    const std::u16string_view allowed(kReadingCharacters);
    for (const QChar c : text) {
        if (allowed.find(c.unicode()) == std::u16string_view::npos)
            return false;
    }
    return true;
}

// Every ordered pair of reading characters once, so one layout of it shows every kerning pair.
QString allReadingPairs() {
    const std::u16string_view chars(kReadingCharacters);
    QString pairs;
    for (const char16_t first : chars) {
        for (const char16_t second : chars) {
            pairs += QChar(first);
            pairs += QChar(second);
        }
    }
    return pairs;
}

// True when the text layout gives the same glyphs at the same places as the raw font's kerned
// advances for every pair of reading characters: then both paint the same pixels.
bool layoutFollowsAdvances(const QFont& font, const QRawFont& raw, const QPaintDevice* device) {
    const QString sample = allReadingPairs();
    QTextLayout layout(sample, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return false;
    line.setLineWidth(1.0e6);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(sample);
    if (runs[0].glyphIndexes() != glyphs)
        return false;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    const QList<QPointF> placed = runs[0].positions();
    if (placed.size() != advances.size())
        return false;
    qreal x = placed[0].x();
    for (qsizetype i = 0; i < placed.size(); ++i) {
        if (placed[i].x() != x || placed[i].y() != placed[0].y())
            return false;
        x += advances[i].x();
    }
    return true;
}

} // namespace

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

ReadingLabel::ReadingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    // The background is filled by the paint event, in the painter that draws the text, so Qt
    // opens no painter of its own for it.
    setAutoFillBackground(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool ReadingLabel::paintsFromGlyphs() {
    return glyphLine().has_value();
}

void ReadingLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_rawFont.reset();
        m_fontChecked = false;
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_coloursChecked = false;
    QLabel::changeEvent(event);
}

void ReadingLabel::initPainter(QPainter* painter) const {
    if (!m_paintingOwnText)
        QLabel::initPainter(painter);
}

const ReadingLabel::SteadyColours* ReadingLabel::steadyColours() {
    // A disabled label takes the disabled colours, which Qt gives without asking anyone.
    if (!isEnabled())
        return nullptr;
    const QPalette::ColorRole background = backgroundRole();
    const QPalette::ColorRole foreground = foregroundRole();
    if (!m_coloursChecked || background != m_checkedBackground ||
        foreground != m_checkedForeground) {
        m_coloursChecked = true;
        m_checkedBackground = background;
        m_checkedForeground = foreground;
        m_colours.reset();
        const QPalette& colours = palette();
        const QBrush& backgroundBrush = colours.brush(QPalette::Active, background);
        const QBrush& foregroundBrush = colours.brush(QPalette::Active, foreground);
        if (backgroundBrush == colours.brush(QPalette::Inactive, background) &&
            foregroundBrush == colours.brush(QPalette::Inactive, foreground))
            m_colours = SteadyColours{backgroundBrush, foregroundBrush, colours};
    }
    return m_colours ? &*m_colours : nullptr;
}

void ReadingLabel::paintEvent(QPaintEvent* event) {
    const SteadyColours* steady = steadyColours();
    if (steady == nullptr || !plainReading()) {
        {
            QPainter painter(this);
            for (const QRect& part : event->region())
                painter.fillRect(part, palette().brush(backgroundRole()));
        }
        QLabel::paintEvent(event);
        return;
    }
    m_paintingOwnText = true;
    QPainter painter(this);
    m_paintingOwnText = false;
    for (const QRect& part : event->region())
        painter.fillRect(part, steady->background);
    if (const std::optional<GlyphLine> line = glyphLine()) {
        // The pen QLabel's style gives its text.
        painter.setPen(QPen(steady->foreground, 1));
        painter.drawGlyphRun(line->origin, line->run);
        return;
    }
    // The painter and the call QLabel's own painting would make for this text.
    painter.setFont(QFont(font(), this));
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(Qt::LeftToRight, alignment()) |
                              Qt::TextForceLeftToRight,
                          steady->palette, true, text(), foregroundRole());
}

const QRawFont* ReadingLabel::readingFont() {
    // The font as painted here: a screen of another resolution gives other glyphs.
    if (!m_fontChecked || m_fontDpi != logicalDpiY()) {
        m_fontChecked = true;
        m_fontDpi = logicalDpiY();
        m_rawFont.reset();
        const QFont painted(font(), this);
        QRawFont raw = QRawFont::fromFont(painted);
        if (raw.isValid() && layoutFollowsAdvances(painted, raw, this))
            m_rawFont = std::move(raw);
    }
    return m_rawFont ? &*m_rawFont : nullptr;
}

bool ReadingLabel::plainReading() const {
    // One line of reading characters at the top, in an enabled label without frame, margin,
    // indent or selection: QLabel draws that as its style draws one plain text.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    return isReadingText(text()) && isEnabled() && frameShape() == QFrame::NoFrame &&
           margin() == 0 && indent() <= 0 && !wordWrap() && layoutDirection() == Qt::LeftToRight &&
           (textFormat() == Qt::PlainText || textFormat() == Qt::AutoText) &&
           !(textInteractionFlags() &
             (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) &&
           (alignment() & Qt::AlignVertical_Mask) == Qt::AlignTop &&
           (horizontal == Qt::AlignLeft || horizontal == Qt::AlignRight ||
            horizontal == Qt::AlignHCenter) &&
           !testAttribute(Qt::WA_StyleSheet);
}

std::optional<ReadingLabel::GlyphLine> ReadingLabel::glyphLine() {
    // Only the plain case, and without scaling. Everything else goes to the text layout.
    if (!plainReading() || devicePixelRatio() != 1.0)
        return std::nullopt;
    const QString shown = text();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    const QRawFont* raw = readingFont();
    if (raw == nullptr)
        return std::nullopt;
    const QList<quint32> glyphs = raw->glyphIndexesForString(shown);
    if (glyphs.size() != shown.size() || glyphs.contains(0u))
        return std::nullopt;
    const QList<QPointF> advances = raw->advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(advances.size());
    qreal width = 0;
    for (const QPointF& advance : advances) {
        positions.append(QPointF(width, 0));
        width += advance.x();
    }
    // Where QLabel puts a single line that fits: against the top, and at the left, the right or
    // the middle. A wider one QLabel places by rules of its own.
    const QRect area = contentsRect();
    if (width > area.width())
        return std::nullopt;
    qreal x = area.x();
    if (horizontal == Qt::AlignRight)
        x += area.width() - width;
    else if (horizontal == Qt::AlignHCenter)
        x += (area.width() - width) / 2;
    GlyphLine line;
    line.run.setRawFont(*raw);
    line.run.setGlyphIndexes(glyphs);
    line.run.setPositions(positions);
    line.origin = QPointF(x, area.y() + raw->ascent());
    return line;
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

namespace {

QLabel* setUpLabel(QLabel* label, const QRect& geometry, Qt::Alignment alignment, QColor textColour,
                   bool transparent) {
    label->setGeometry(geometry);
    // A label never follows its text's size. Fixed, a new text repaints the label alone instead
    // of also asking its container to lay out again, which costs an event per change.
    label->setFixedSize(geometry.size());
    label->setAlignment(alignment);
    label->setAutoFillBackground(!transparent);
    label->setBackgroundRole(QPalette::Button);
    if (textColour.isValid()) {
        // On the button-face background a label paints its text in the button-text role, not
        // the window-text one; both carry the colour, so it shows whichever role paints.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, textColour);
        palette.setColor(QPalette::ButtonText, textColour);
        label->setPalette(palette);
    }
    return label;
}

} // namespace

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment, QColor textColour, bool transparent) {
    return setUpLabel(new QLabel(text, parent), geometry, alignment, textColour, transparent);
}

QLabel* makeReadingLabel(QWidget* parent, const QString& text, const QRect& geometry,
                         Qt::Alignment alignment, QColor textColour) {
    return setUpLabel(new ReadingLabel(text, parent), geometry, alignment, textColour, false);
}

} // namespace vesta::app
