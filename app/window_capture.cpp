#include "app/window_capture.h"

#include "app/theme_parts.h"
#include "chart/picture_box.h"
#include "files/bmp_file.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleFactory>
#include <QStyleOption>
#include <vector>

namespace vesta::app {

namespace {

// The inner area of a window: below its menu bar for a main window, the whole widget otherwise.
QWidget& innerArea(QWidget& container) {
    if (auto* window = qobject_cast<QMainWindow*>(&container)) {
        if (QWidget* client = window->centralWidget()) {
            return *client;
        }
    }
    return container;
}

void letEventsThrough() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The window's own style, drawing as it would on a screen of one pixel per pixel. Told no
// widget, a style takes the resolution of the picture it draws into rather than the screen's,
// so themed parts come out of the size they are painted at instead of being drawn larger and
// shrunk.
class UnscaledStyle final : public QProxyStyle {
public:
    UnscaledStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The theme's square is a picture chosen by the screen's scale, not a drawing: it is
        // drawn here from the picture for one pixel per pixel.
        if (element == PE_IndicatorCheckBox && option && painter &&
            drawCheckBoxAtOnePixelPerPixel(*option, *painter)) {
            return;
        }
        const Painting painting(*this, widget);
        QProxyStyle::drawPrimitive(element, option, painter, nullptr);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const Painting painting(*this, widget);
        QProxyStyle::drawControl(element, option, painter, nullptr);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const Painting painting(*this, widget);
        QProxyStyle::drawComplexControl(control, option, painter, nullptr);
    }

    // Sizes and places are still the widget's, as on the screen: only the drawing goes without.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        return QProxyStyle::pixelMetric(metric, option, widget ? widget : m_painted);
    }
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        return QProxyStyle::subElementRect(element, option, widget ? widget : m_painted);
    }
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        return QProxyStyle::subControlRect(control, option, part, widget ? widget : m_painted);
    }

private:
    // The widget being drawn, while it is, for the sizes asked on the way.
    class Painting {
    public:
        Painting(const UnscaledStyle& style, const QWidget* widget)
            : m_style(style)
            , m_outer(style.m_painted) {
            if (widget) {
                m_style.m_painted = widget;
            }
        }
        ~Painting() { m_style.m_painted = m_outer; }
        Painting(const Painting&) = delete;
        Painting& operator=(const Painting&) = delete;

    private:
        const UnscaledStyle& m_style;
        const QWidget* m_outer;
    };

    mutable const QWidget* m_painted = nullptr;
};

// The style and the hinting of the texts are the picture's while it is painted, and the
// window's own again afterwards.
class UnscaledPainting {
public:
    explicit UnscaledPainting(QWidget& inner)
        : m_inner(&inner)
        , m_font(inner.font()) {
        // At one pixel per pixel the window already paints so, and stays exactly as shown.
        if (qFuzzyCompare(inner.devicePixelRatio(), 1.0)) {
            return;
        }
        m_hinted = true;
        m_widgets.emplace_back(&inner);
        for (QWidget* child : inner.findChildren<QWidget*>()) {
            if (!child->testAttribute(Qt::WA_SetStyle)) {
                m_widgets.emplace_back(child);
            }
        }
        for (const QPointer<QWidget>& widget : m_widgets) {
            widget->setStyle(&m_style);
        }
        // Unhinted text is what a scaled screen gets by default; hinted, it is 100 %'s.
        QFont hinted = m_font;
        hinted.setHintingPreference(QFont::PreferFullHinting);
        inner.setFont(hinted);
    }
    ~UnscaledPainting() {
        if (m_hinted && m_inner) {
            m_inner->setFont(m_font);
        }
        for (const QPointer<QWidget>& widget : m_widgets) {
            if (widget) {
                widget->setStyle(nullptr);
            }
        }
    }
    UnscaledPainting(const UnscaledPainting&) = delete;
    UnscaledPainting& operator=(const UnscaledPainting&) = delete;

private:
    UnscaledStyle m_style;
    QPointer<QWidget> m_inner;
    QFont m_font;
    bool m_hinted = false;
    std::vector<QPointer<QWidget>> m_widgets;
};

} // namespace

files::SaveResult captureWindowToFile(QWidget& container, chart::PictureBox& box,
                                      const QString& path) {
    box.hide();
    box.setBorderless();
    const QPoint oldCorner = box.pos();

    QWidget& inner = innerArea(container);
    letEventsThrough();
    // Measured directly: the size the box would take docked to the top and then the left edge.
    const QSize innerSize = inner.size();

    box.setGeometry(QRect(oldCorner, innerSize));
    box.resizeSurface();

    letEventsThrough();
    // What is on screen now, the hidden box excluded: the window's own painting and its controls,
    // painted afresh at one pixel per pixel. On a scaled screen the picture so keeps the window's
    // own size and is the one a 100 % screen shows, not the larger one on the screen.
    QPixmap painted(innerSize);
    painted.setDevicePixelRatio(1.0);
    {
        const UnscaledPainting unscaled(inner);
        letEventsThrough();
        inner.render(&painted, QPoint(), QRegion(QRect(QPoint(0, 0), innerSize)));
    }
    const QImage shown = painted.toImage();
    box.surface().copyPixels(shown);
    letEventsThrough();

    const files::SaveResult saved = files::saveBmp(box.surface().image(), path);
    if (!saved) {
        return saved;
    }
    letEventsThrough();
    letEventsThrough();
    return saved;
}

} // namespace vesta::app
