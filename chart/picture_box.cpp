#include "chart/picture_box.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace vesta::chart {

namespace {

constexpr int kBorderWidth = 2;

// Paints the surface's image one to one; covers every pixel it is asked for, so Qt need not
// erase beneath it first.
class ChartCanvas : public QWidget {
public:
    ChartCanvas(const ChartSurface& surface, QWidget* parent)
        : QWidget(parent)
        , m_surface(surface) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Its painter draws the image and one fixed colour, nothing of the palette or the font; the
    // palette is not looked up for it, since while the window is not the active one that asks
    // the window system whether it is, at every repaint.
    void initPainter(QPainter*) const override {}

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QImage& image = m_surface.image();
        const QRect wanted = event->rect();
        const QRect shown = wanted.intersected(image.rect());
        if (!shown.isEmpty())
            painter.drawImage(shown.topLeft(), image, shown);
        // Between a resize and the surface following it the widget may be larger than the
        // image for a moment; that strip shows the background colour.
        const QRegion rest = QRegion(wanted).subtracted(QRegion(shown));
        for (const QRect& strip : rest)
            painter.fillRect(strip, QColor::fromRgb(ChartSurface::kBackgroundColour));
    }

private:
    const ChartSurface& m_surface;
};

} // namespace

PictureBox::PictureBox(QWidget* parent)
    : QFrame(parent)
    , m_surface(kDefaultSize.width() - 2 * kBorderWidth, kDefaultSize.height() - 2 * kBorderWidth) {
    // The Windows-style sunken panel is always 2 pixels wide, as the control's border is.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    // At fractional or double scaling the border lines leave device pixels unpainted; the box
    // fills its own background so nothing beneath it shows through there.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    m_canvas = new ChartCanvas(m_surface, this);
    m_surface.setChangeListener([this](const QRect& changed) { m_canvas->update(changed); });
    resize(kDefaultSize);
    resizeSurface();
}

void PictureBox::setBorderless() {
    setFrameStyle(QFrame::NoFrame);
    resizeSurface();
}

void PictureBox::resizeSurface() {
    const QRect inner = contentsRect();
    if (m_canvas->geometry() != inner)
        m_canvas->setGeometry(inner);
    m_surface.resize(inner.size());
}

bool PictureBox::event(QEvent* event) {
    // A change of frame style moves the inner area's edges.
    if (event->type() == QEvent::ContentsRectChange && m_canvas != nullptr)
        resizeSurface();
    return QFrame::event(event);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    resizeSurface();
}

} // namespace vesta::chart
