#pragma once

#include "chart/chart_surface.h"

#include <QFrame>
#include <QSize>

namespace vesta::chart {

// The chart control: a sunken 681 x 281 frame whose 677 x 277 inner area shows its own
// ChartSurface. Only the rectangle the surface reports as changed is repainted.
//
// Child controls (the clock labels, the hidden button) belong on canvas(): its coordinates are
// those of the inner area, the same as the surface's, whatever border the box has.
class PictureBox : public QFrame {
public:
    static constexpr QSize kDefaultSize{681, 281};

    explicit PictureBox(QWidget* parent = nullptr);

    ChartSurface& surface() { return m_surface; }
    const ChartSurface& surface() const { return m_surface; }

    // The widget covering the inner area, on which the image is painted; parent for children.
    QWidget* canvas() const { return m_canvas; }

    // Flat and without border: the inner area becomes the whole box, and the surface follows.
    void setBorderless();
    // Makes the canvas and the surface match the inner area now, without waiting for the
    // resize event (which a hidden widget gets only when it is shown).
    void resizeSurface();

    QSize sizeHint() const override { return kDefaultSize; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChartSurface m_surface;
    QWidget* m_canvas = nullptr;
};

} // namespace vesta::chart
