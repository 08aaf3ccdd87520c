#pragma once

#include "chart/chart_surface.h"

#include <QFrame>
#include <QSize>

namespace vesta::chart {

// The chart control: a sunken 681 x 281 frame whose 677 x 277 inner area shows its own
// ChartSurface. Only what the surface reports as changed is repainted.
// Child controls (the clock labels, the hidden button) go on canvas(), whose coordinates are the
// surface's whatever the border.
class PictureBox : public QFrame {
public:
    static constexpr QSize kDefaultSize{681, 281};

    explicit PictureBox(QWidget* parent = nullptr);

    ChartSurface& surface() { return m_surface; }
    const ChartSurface& surface() const { return m_surface; }

    // The widget over the inner area that paints the image; the parent for child controls.
    QWidget* canvas() const { return m_canvas; }

    // Flat and borderless: the inner area becomes the whole box, and the surface follows.
    void setBorderless();
    // Fits the canvas and the surface to the inner area now. A hidden widget gets no resize event
    // until it is shown.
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
