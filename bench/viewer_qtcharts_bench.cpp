// The other way the viewer could draw: Qt Charts, fed the same reduced series (per pixel column
// the first, lowest, highest and last value) and, for comparison, every line of the day. Built
// only where Qt Charts is installed; its figures stand beside viewer_bench's redraws.

#include "files/log_reader.h"
#include "qt_benchmark_main.h"
#include "viewer/view_series.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QLineSeries>
#include <QPainter>
#include <QTime>
#include <QValueAxis>
#include <cmath>

namespace {

using namespace vesta;

// The same day as viewer_bench's, made in memory: three lines a second.
const viewer::ViewSeries& daySeries() {
    static const viewer::ViewSeries series = [] {
        std::vector<files::LogRecord> records;
        const std::int64_t start = QDateTime(QDate(2027, 1, 2), QTime(0, 0)).toSecsSinceEpoch();
        for (int s = 0; s < 86400; ++s) {
            for (int i = 0; i < 3; ++i) {
                files::LogRecord r;
                r.utcSeconds = start + s;
                r.elapsed = s;
                for (std::size_t k = 0; k < 5; ++k)
                    r.hundredths[k] = static_cast<std::int32_t>(
                        100 * (20.0 + 10.0 * k + 5.0 * std::sin(s / 3000.0 + k)) +
                        25 * ((s * 7 + i) % 5));
                records.push_back(r);
            }
        }
        return viewer::seriesOf(std::move(records));
    }();
    return series;
}

struct ChartSetUp {
    QChart* chart = new QChart;
    QChartView view{chart};
    std::array<QLineSeries*, 5> lines{};
    QValueAxis* x = new QValueAxis;
    QValueAxis* y = new QValueAxis;
    QImage image{1000, 600, QImage::Format_RGB32};

    ChartSetUp() {
        view.resize(1000, 600);
        chart->legend()->hide();
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (auto& line : lines) {
            line = new QLineSeries;
            chart->addSeries(line);
            line->attachAxis(x);
            line->attachAxis(y);
        }
        y->setRange(0, 80);
        view.show();
    }
    void render() {
        QPainter painter(&image);
        view.render(&painter);
    }
};

// One zoom: the series reduced to the plot's width handed to the chart, and drawn.
void BM_QtChartsRedrawReduced(benchmark::State& state) {
    const viewer::ViewSeries& series = daySeries();
    ChartSetUp chart;
    const double t0 = series.times.front() + (state.range(0) ? 11 * 3600 : 0);
    const double t1 = state.range(0) ? t0 + 3600 : series.times.back();
    const int width = static_cast<int>(chart.chart->plotArea().width());
    for (auto _ : state) {
        const auto columns = viewer::reduce(series, t0, t1, width);
        for (std::size_t k = 0; k < 5; ++k) {
            QList<QPointF> points;
            points.reserve(width * 4);
            for (int c = 0; c < width; ++c) {
                const viewer::Column& column = columns[k][static_cast<std::size_t>(c)];
                if (!column.any)
                    continue;
                for (const float v : {column.first, column.low, column.high, column.last})
                    points.append(QPointF(c, v));
            }
            chart.lines[k]->replace(points);
        }
        chart.x->setRange(0, width);
        chart.render();
    }
}
BENCHMARK(BM_QtChartsRedrawReduced)
    ->ArgName("zoomed")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond);

// Every line of the day in the chart, the view moved by its axis alone.
void BM_QtChartsRedrawEveryLine(benchmark::State& state) {
    const viewer::ViewSeries& series = daySeries();
    ChartSetUp chart;
    for (std::size_t k = 0; k < 5; ++k) {
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(series.size()));
        for (std::size_t i = 0; i < series.size(); ++i)
            points.append(QPointF(series.times[i], series.values[k][i]));
        chart.lines[k]->replace(points);
    }
    const double t0 = series.times.front() + (state.range(0) ? 11 * 3600 : 0);
    const double t1 = state.range(0) ? t0 + 3600 : series.times.back();
    for (auto _ : state) {
        chart.x->setRange(t0, t1);
        chart.render();
    }
}
BENCHMARK(BM_QtChartsRedrawEveryLine)
    ->ArgName("zoomed")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return vesta::bench::runBenchmarksIn<QApplication>(argc, argv);
}
