/*
 * Turns a borrowed series of records into a painted plot, and turns mouse, wheel and key input
 * into a new view of it. A view is a time range, m_t0 to m_t1, and a value range, m_low to m_high;
 * columnOf(), rowOf() and timeAt() map between these and pixels. Changes of view end in changed(),
 * which asks for a repaint and emits viewChanged, while pointer moves emit cursorMoved. Painting
 * changes none of this state, so the screen and picture() share one draw().
 */
#include "viewer/plot_view.h"

#include "chart/point_plot.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vesta::viewer {

namespace {

constexpr int kLeft = 56;
constexpr int kRight = 12;
constexpr int kTop = 10;
constexpr int kBottom = 34;
// A view no narrower than this: a handful of lines across the whole plot.
constexpr double kShortestSpan = 10.0;

// A step for the time axis's marks: the first of these that leaves room for a label.
constexpr double kTimeSteps[] = {1,   2,    5,    10,   15,    30,    60,    120,   300,    600,
                                 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800};

// Allows about 40 pixels a mark and rounds the step up to 1, 2, 5 or 10 times a power of ten. A
// span of 22 over 400 pixels gives 22 / 10 = 2.2, so the step is 5. The span must be above zero
// for the logarithm.
double valueStep(double span, int pixels) {
    const double rough = span / std::max(1, pixels / 40);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * magnitude >= rough)
            return m * magnitude;
    }
    return 10 * magnitude;
}

} // namespace

PlotView::PlotView(QWidget* parent)
    : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    // Qt no longer clears the background, so draw() has to fill the whole widget before anything
    // else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor PlotView::gapColour() {
    return QColor(232, 232, 232);
}

// Keeps only the pointer, so the series must outlive its use here. Null or an empty series gives
// the time range 0 to 1.
void PlotView::setSeries(const ViewSeries* series) {
    m_series = series;
    showWholeSpan();
}

void PlotView::seriesGrew() {
    if (m_wholeSpan)
        showWholeSpan();
    else
        changed();
}

// Also lets go of a fixed value range. Records from 100 to 700 s give 100 to 701: reduce() and
// statsOver() leave out the end of the range, so the last record needs the extra second. A single
// record at 100 gives 100 to 110.
void PlotView::showWholeSpan() {
    m_wholeSpan = true;
    m_valuesFixed = false;
    if (m_series && !m_series->empty()) {
        m_t0 = m_series->times.front();
        // The last line is drawn inside the plot, not on its edge.
        m_t1 = std::max(m_series->times.back() + 1.0, m_t0 + kShortestSpan);
    } else {
        m_t0 = 0;
        m_t1 = 1;
    }
    fitValues();
    changed();
}

// A range under ten seconds, even a reversed one, is widened about its middle: 50 to 40 becomes 40
// to 50. This keeps the span that the pixel mappings divide by above zero. A fixed value range
// survives the change.
void PlotView::setTimeRange(double t0, double t1) {
    if (t1 - t0 < kShortestSpan) {
        const double middle = (t0 + t1) / 2;
        t0 = middle - kShortestSpan / 2;
        t1 = middle + kShortestSpan / 2;
    }
    m_t0 = t0;
    m_t1 = t1;
    m_wholeSpan = false;
    fitValues();
    changed();
}

void PlotView::setValueRange(double low, double high) {
    // Written so that NaN is turned away too; equal ends would make rowOf() divide by zero.
    if (!(high > low))
        return;
    m_low = low;
    m_high = high;
    m_valuesFixed = true;
    changed();
}

void PlotView::setChannelShown(std::size_t channel, bool shown) {
    m_shown[channel] = shown;
    fitValues();
    changed();
}

void PlotView::changed() {
    update();
    emit viewChanged();
}

// The values scale to what the shown channels reach in view, with a little room around them.
void PlotView::fitValues() {
    if (m_valuesFixed || !m_series)
        return;
    const auto stats = statsOver(*m_series, m_t0, m_t1);
    double low = 0;
    double high = 0;
    bool any = false;
    for (std::size_t k = 0; k < kChannels; ++k) {
        if (!m_shown[k] || stats[k].count == 0)
            continue;
        low = any ? std::min<double>(low, stats[k].low) : stats[k].low;
        high = any ? std::max<double>(high, stats[k].high) : stats[k].high;
        any = true;
    }
    if (!any) {
        low = 0;
        high = 100;
    }
    // Five percent, but at least half a degree, so a flat line still has height: 20 to 40 becomes
    // 19 to 41, a steady 21 becomes 20.5 to 21.5, and with nothing to show 0 to 100 becomes -5 to
    // 105.
    const double room = std::max(0.5, (high - low) * 0.05);
    m_low = low - room;
    m_high = high + room;
}

QRect PlotView::plotArea() const {
    return QRect(kLeft, kTop, std::max(1, width() - kLeft - kRight),
                 std::max(1, height() - kTop - kBottom));
}

// Rounds down rather than towards zero, so a moment just before the view lands left of the plot
// and not in its first column.
int PlotView::columnOf(double t) const {
    const QRect area = plotArea();
    return area.left() + static_cast<int>(std::floor((t - m_t0) / (m_t1 - m_t0) * area.width()));
}

// m_low falls on the bottom row and m_high on the top one, hence the height less one. Rows grow
// downwards, so the scaled value is taken off the bottom.
int PlotView::rowOf(double value) const {
    const QRect area = plotArea();
    return area.bottom() -
           static_cast<int>(std::lround((value - m_low) / (m_high - m_low) * (area.height() - 1)));
}

// Gives the time at the middle of the pixel column, so columnOf() leads back to the same x.
double PlotView::timeAt(int x) const {
    const QRect area = plotArea();
    return m_t0 + (x - area.left() + 0.5) * (m_t1 - m_t0) / area.width();
}

QImage PlotView::picture() {
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    draw(painter);
    return image;
}

void PlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void PlotView::draw(QPainter& painter) {
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    drawAxes(painter, area);
    if (m_series && !m_series->empty())
        drawChannels(painter, area);
    // drawChannels() leaves its clip on, which would cut off the frame just outside the area.
    painter.setClipping(false);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
    if (m_boxFrom) {
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.drawRect(QRect(*m_boxFrom, m_boxTo).normalized());
    }
    if (m_cursorX) {
        painter.setPen(QPen(QColor(96, 96, 96), 1, Qt::DotLine));
        painter.drawLine(*m_cursorX, area.top(), *m_cursorX, area.bottom());
    }
}

void PlotView::drawAxes(QPainter& painter, const QRect& area) {
    const QFontMetrics metrics = painter.fontMetrics();
    painter.setPen(QColor(80, 80, 80));
    // Values: a mark and a faint line every step.
    const double vStep = valueStep(m_high - m_low, area.height());
    for (double v = std::ceil(m_low / vStep) * vStep; v <= m_high; v += vStep) {
        const int y = rowOf(v);
        painter.setPen(QColor(240, 240, 240));
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(QColor(80, 80, 80));
        const QString text = QString::number(v, 'f', vStep < 1 ? 1 : 0);
        painter.drawText(QRect(0, y - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    painter.drawText(QRect(0, 0, kLeft - 6, kTop + 2), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("\u00B0C"));
    // Times of day, with the date under a mark where the day changes.
    const double span = m_t1 - m_t0;
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 16;
    // If no step is wide enough, this longest one stands. For a day over 932 pixels with labels 70
    // wide, 3600 s gives about 39 pixels and 7200 s about 78, so 7200 is taken.
    double step = kTimeSteps[std::size(kTimeSteps) - 1];
    for (const double s : kTimeSteps) {
        if (s / span * area.width() >= labelWidth) {
            step = s;
            break;
        }
    }
    // Marks fall on the local clock's round times.
    const int offset = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(m_t0)).offsetFromUtc();
    // Rounds in local seconds, then shifts back to UTC: with an offset of 3600, a step of 86400
    // and a view from 100000, the first mark is 169200, which is local midnight.
    const double first = std::ceil((m_t0 + offset) / step) * step - offset;
    QDate lastDate;
    for (double t = first; t < m_t1; t += step) {
        const int x = columnOf(t);
        painter.setPen(QColor(240, 240, 240));
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(QColor(80, 80, 80));
        painter.drawLine(x, area.bottom() + 1, x, area.bottom() + 4);
        const QDateTime at = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
        const QString text =
            at.time().toString(step < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        painter.drawText(QRect(x - labelWidth / 2, area.bottom() + 4, labelWidth, 14),
                         Qt::AlignHCenter | Qt::AlignTop, text);
        if (at.date() != lastDate) {
            painter.drawText(QRect(x - labelWidth, area.bottom() + 18, 2 * labelWidth, 14),
                             Qt::AlignHCenter | Qt::AlignTop,
                             QLocale().toString(at.date(), QLocale::ShortFormat));
            lastDate = at.date();
        }
    }
}

void PlotView::drawChannels(QPainter& painter, const QRect& area) {
    const ViewSeries& series = *m_series;
    painter.setClipRect(area);
    // Gaps and restarts first, so the lines lie over them.
    const std::size_t from = std::max<std::size_t>(series.lowerBound(m_t0), 1);
    // Each record is compared with the one before it, so the walk starts no lower than 1. One
    // record past the right edge is included, so a gap running out of the view is still shaded.
    const std::size_t to = std::min(series.lowerBound(m_t1) + 1, series.size());
    for (std::size_t i = from; i < to; ++i) {
        if (series.times[i] - series.times[i - 1] > kGapSeconds) {
            // The columns that hold the two records stay unshaded: records in columns 100 and 130
            // shade 101 to 129.
            const int x0 = columnOf(series.times[i - 1]) + 1;
            const int x1 = columnOf(series.times[i]);
            if (x1 > x0)
                painter.fillRect(QRect(x0, area.top(), x1 - x0, area.height()), gapColour());
        }
        if (series.records[i].run != series.records[i - 1].run) {
            const int x = columnOf(series.times[i]);
            painter.setPen(QPen(QColor(64, 64, 64), 1, Qt::DashLine));
            painter.drawLine(x, area.top(), x, area.bottom());
            painter.drawText(x + 3, area.top() + 12, tr("restart"));
        }
    }

    const auto columns = reduce(series, m_t0, m_t1, area.width());
    for (std::size_t k = 0; k < kChannels; ++k) {
        if (!m_shown[k])
            continue;
        painter.setPen(QPen(chart::channelColour(static_cast<int>(k) + 1), 1));
        const std::vector<Column>& channel = columns[k];
        const Column* previous = nullptr;
        int previousX = 0;
        for (int c = 0; c < static_cast<int>(channel.size()); ++c) {
            const Column& column = channel[static_cast<std::size_t>(c)];
            if (!column.any)
                continue;
            const int x = area.left() + c;
            // Joins the last value of the previous filled column to the first of this one, unless
            // a gap or restart lies between. A previous column means an earlier record, so
            // firstIndex is at least 1, as breakBefore() needs.
            if (previous && !series.breakBefore(column.firstIndex))
                painter.drawLine(previousX, rowOf(previous->last), x, rowOf(column.first));
            painter.drawLine(x, rowOf(column.low), x, rowOf(column.high));
            previous = &column;
            previousX = x;
        }
    }
}

// One wheel notch is 120 units and scales the span by 0.8, or by 1.25 the other way. The time
// under the pointer stays put: in 0 to 100 with the pointer at 25, a notch gives 5 to 85, still a
// quarter of the way in.
void PlotView::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || !m_series)
        return;
    const double at = timeAt(static_cast<int>(event->position().x()));
    const double factor = std::pow(0.8, steps);
    setTimeRange(at - (at - m_t0) * factor, at + (m_t1 - at) * factor);
    event->accept();
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_boxFrom = event->position().toPoint();
        m_boxTo = *m_boxFrom;
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_panFrom = event->position().toPoint();
        // The pan remembers the range it began with, so each move is worked out from the start and
        // rounding doesn't add up.
        m_panT0 = m_t0;
        m_panT1 = m_t1;
    }
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_boxFrom) {
        m_boxTo = at;
        update();
    }
    if (m_panFrom) {
        const double perPixel = (m_panT1 - m_panT0) / plotArea().width();
        const double shift = (m_panFrom->x() - at.x()) * perPixel;
        m_t0 = m_panT0 + shift;
        m_t1 = m_panT1 + shift;
        // A dragged view must stop following the growing series, or seriesGrew() would jump back
        // to the whole span.
        m_wholeSpan = false;
        fitValues();
        changed();
    }
    const QRect area = plotArea();
    m_cursorX.reset();
    m_cursorRecord.reset();
    if (area.contains(at) && m_series && !m_series->empty()) {
        m_cursorX = at.x();
        const double t = timeAt(at.x());
        const std::size_t i = m_series->lowerBound(t);
        std::size_t nearest = std::min(i, m_series->size() - 1);
        // A tie goes to the later record: between 10 and 20, a time of 15 picks 20. The size is
        // checked before times[i] is read, as lowerBound() gives size() past the last record.
        if (i > 0 && (i == m_series->size() || t - m_series->times[i - 1] < m_series->times[i] - t))
            nearest = i - 1;
        m_cursorRecord = nearest;
    }
    update();
    emit cursorMoved();
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_boxFrom) {
        const QRect box = QRect(*m_boxFrom, event->position().toPoint()).normalized();
        m_boxFrom.reset();
        // A click, or a box too thin to mean anything, changes nothing.
        if (box.width() >= 4) {
            const double t0 = timeAt(box.left());
            const double t1 = timeAt(box.right());
            const QRect area = plotArea();
            const auto valueAt = [&](int y) {
                return m_low + (area.bottom() - y) * (m_high - m_low) / (area.height() - 1);
            };
            setTimeRange(t0, t1);
            if (box.height() >= 4)
                setValueRange(valueAt(box.bottom()), valueAt(box.top()));
        }
        update();
    }
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
        m_panFrom.reset();
}

void PlotView::mouseDoubleClickEvent(QMouseEvent*) {
    showWholeSpan();
}

// Plus takes a quarter off each side and Minus adds half to each, so they halve and double the
// span, down to the shortest one allowed.
void PlotView::keyPressEvent(QKeyEvent* event) {
    const double span = m_t1 - m_t0;
    switch (event->key()) {
    case Qt::Key_Home:
        showWholeSpan();
        break;
    case Qt::Key_Left:
        setTimeRange(m_t0 - span / 4, m_t1 - span / 4);
        break;
    case Qt::Key_Right:
        setTimeRange(m_t0 + span / 4, m_t1 + span / 4);
        break;
    case Qt::Key_Plus:
        setTimeRange(m_t0 + span / 4, m_t1 - span / 4);
        break;
    case Qt::Key_Minus:
        setTimeRange(m_t0 - span / 2, m_t1 + span / 2);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PlotView::leaveEvent(QEvent*) {
    m_cursorX.reset();
    m_cursorRecord.reset();
    update();
    emit cursorMoved();
}

} // namespace vesta::viewer
