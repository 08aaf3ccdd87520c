#pragma once

#include "viewer/view_series.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <optional>

namespace vesta::viewer {

// The five channels against the time of day, drawn by hand from the series reduced to the
// plot's width, so a whole day redraws as fast as a minute. The wheel zooms about the pointer,
// a box dragged with the left button zooms into it, the right button drags the view along,
// Home or a double click goes back to the whole span.
class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(QWidget* parent = nullptr);

    // The series to draw; the view goes to its whole span.
    void setSeries(const ViewSeries* series);
    // The series grew: a view of the whole span follows it, any other stays where it is.
    void seriesGrew();

    void showWholeSpan();
    void setTimeRange(double t0, double t1);
    void setValueRange(double low, double high);
    double timeFrom() const { return m_t0; }
    double timeTo() const { return m_t1; }
    double valueLow() const { return m_low; }
    double valueHigh() const { return m_high; }

    void setChannelShown(std::size_t channel, bool shown);
    bool channelShown(std::size_t channel) const { return m_shown[channel]; }

    // Where a moment and a value are drawn.
    QRect plotArea() const;
    int columnOf(double t) const;
    int rowOf(double value) const;
    double timeAt(int x) const;

    // The view as a picture, as it is painted.
    QImage picture();

    // The record nearest the pointer, if the pointer is over the plot.
    std::optional<std::size_t> cursorRecord() const { return m_cursorRecord; }

    // The colour of the shading over gaps.
    static QColor gapColour();

signals:
    void viewChanged();
    void cursorMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void fitValues();
    void draw(QPainter& painter);
    void drawAxes(QPainter& painter, const QRect& area);
    void drawChannels(QPainter& painter, const QRect& area);
    void changed();

    const ViewSeries* m_series = nullptr;
    double m_t0 = 0;
    double m_t1 = 1;
    double m_low = 0;
    double m_high = 1;
    bool m_valuesFixed = false;
    bool m_wholeSpan = true;
    std::array<bool, kChannels> m_shown{true, true, true, true, true};

    std::optional<QPoint> m_boxFrom;
    QPoint m_boxTo;
    std::optional<QPoint> m_panFrom;
    double m_panT0 = 0;
    double m_panT1 = 0;
    std::optional<int> m_cursorX;
    std::optional<std::size_t> m_cursorRecord;
};

} // namespace vesta::viewer
