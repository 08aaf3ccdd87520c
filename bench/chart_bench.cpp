// Costs of the chart's drawing: the whole frame (done at start-up and at every sensor-type
// click) and one plotted reading (up to five per accepted frame).

#include "bench/qt_benchmark_main.h"
#include "chart/chart_frame.h"
#include "chart/chart_surface.h"
#include "chart/point_plot.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

using vesta::chart::ChartSurface;

void drawFrame(benchmark::State& state) {
    const bool anyLm335 = state.range(0) != 0;
    ChartSurface surface(677, 277);
    for (auto _ : state) {
        vesta::chart::drawChartFrame(surface, anyLm335, 100);
        benchmark::DoNotOptimize(surface.image().constBits());
    }
}
BENCHMARK(drawFrame)->ArgName("lm335")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void plotOnePoint(benchmark::State& state) {
    ChartSurface surface(677, 277);
    vesta::chart::drawChartFrame(surface, false, 100);
    // A listener as the picture box has, so the cost includes telling the view.
    int changes = 0;
    surface.setChangeListener([&](const QRect&) { ++changes; });
    float sec = 0;
    for (auto _ : state) {
        vesta::chart::plotPoint(surface, sec, 23.5f, false, 100, 1);
        sec = sec < 18000 ? sec + 1 : 0;
    }
    benchmark::DoNotOptimize(changes);
}
BENCHMARK(plotOnePoint)->Unit(benchmark::kNanosecond);

// A point that always changes its pixel (two channels in turn on the same place), so the view
// is told every time; a steady reading mostly lands on its previous pixel, as above.
void plotOnePointOnAChangedPixel(benchmark::State& state) {
    ChartSurface surface(677, 277);
    vesta::chart::drawChartFrame(surface, false, 100);
    int changes = 0;
    surface.setChangeListener([&](const QRect&) { ++changes; });
    int channel = 1;
    for (auto _ : state) {
        vesta::chart::plotPoint(surface, 600.0f, 23.5f, false, 100, channel);
        channel = 3 - channel;
    }
    benchmark::DoNotOptimize(changes);
}
BENCHMARK(plotOnePointOnAChangedPixel)->Unit(benchmark::kNanosecond);

} // namespace

// The frame draws text, which needs the font database of a QGuiApplication.
int main(int argc, char** argv) {
    return vesta::bench::runBenchmarksIn<QGuiApplication>(argc, argv);
}
