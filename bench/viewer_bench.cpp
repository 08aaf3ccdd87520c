// A day's log at the window's top rate, about three lines a second (259,200 lines), written by
// the log's own formatters: reading the file alone, against opening it in the viewer, redrawing
// after a zoom or a pan, and exporting it.

#include "export/csv_table.h"
#include "files/dated_names.h"
#include "files/log_reader.h"
#include "files/temperature_log.h"
#include "qt_benchmark_main.h"
#include "viewer/viewer_window.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

namespace {

using namespace vesta;

constexpr int kLinesPerSecond = 3;

struct DayLog {
    QTemporaryDir dir;
    QString path;
    std::int64_t bytes = 0;
};

const DayLog& dayLog() {
    static const std::unique_ptr<DayLog> log = [] {
        auto made = std::make_unique<DayLog>();
        made->path = made->dir.filePath(files::logFileName(QDate(2027, 1, 2)));
        // The log's own lines, put in the file in one write rather than a flushed one each.
        QByteArray bytes;
        const files::TemperatureLog writer;
        core::Sample sample;
        sample.at = {2027, 1, 2, 0, 0, 0, 0};
        for (int s = 0; s < 86400; ++s) {
            sample.at.hour = s / 3600;
            sample.at.minute = s / 60 % 60;
            sample.at.second = s % 60;
            sample.elapsed = static_cast<float>(s);
            for (int i = 0; i < kLinesPerSecond; ++i) {
                for (std::size_t k = 0; k < sample.temperatures.size(); ++k) {
                    const double wave = std::sin(s / 3000.0 + static_cast<double>(k));
                    sample.temperatures[k] =
                        static_cast<float>(20.0 + 10.0 * static_cast<double>(k) + 5.0 * wave +
                                           0.25 * ((s * 7 + i) % 5));
                }
                bytes += writer.lineFor(sample).toLocal8Bit();
                bytes += "\r\n";
            }
        }
        QFile file(made->path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        made->bytes = bytes.size();
        return made;
    }();
    return *log;
}

void BM_ReadADayAlone(benchmark::State& state) {
    const DayLog& log = dayLog();
    for (auto _ : state) {
        const files::SharedRead read = files::readShared(log.path);
        benchmark::DoNotOptimize(read.bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * log.bytes);
}
BENCHMARK(BM_ReadADayAlone)->Unit(benchmark::kMillisecond);

void BM_ReadAndPlaceADay(benchmark::State& state) {
    const DayLog& log = dayLog();
    for (auto _ : state) {
        const files::LogTable table = files::readLogs({log.path});
        if (table.records.size() != 86400u * kLinesPerSecond)
            state.SkipWithError("not every line read");
    }
}
BENCHMARK(BM_ReadAndPlaceADay)->Unit(benchmark::kMillisecond);

// What a user waits for: the logs opened in the window and the plot painted once.
void BM_OpenADayInTheViewer(benchmark::State& state) {
    const DayLog& log = dayLog();
    viewer::ViewerWindow window;
    window.resize(1000, 600);
    window.show();
    for (auto _ : state) {
        window.openLogs({log.path});
        benchmark::DoNotOptimize(window.plot().picture().constBits());
    }
}
BENCHMARK(BM_OpenADayInTheViewer)->Unit(benchmark::kMillisecond);

// One redraw of the plot, 944 columns wide: the whole day, an hour zoomed into, a pan of it.
void BM_RedrawTheView(benchmark::State& state) {
    const DayLog& log = dayLog();
    viewer::ViewerWindow window;
    window.resize(1000, 600);
    window.show();
    window.openLogs({log.path});
    viewer::PlotView& plot = window.plot();
    const double start = window.series().times.front();
    const double hour = 3600;
    bool pan = false;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            plot.showWholeSpan();
            break;
        case 1:
            plot.setTimeRange(start + 11 * hour, start + 12 * hour);
            break;
        default:
            pan = !pan;
            plot.setTimeRange(start + 11 * hour + (pan ? 600 : 0),
                              start + 12 * hour + (pan ? 600 : 0));
        }
        benchmark::DoNotOptimize(plot.picture().constBits());
    }
}
BENCHMARK(BM_RedrawTheView)
    ->ArgName("whole0_zoom1_pan2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

void BM_ExportADay(benchmark::State& state) {
    const DayLog& log = dayLog();
    for (auto _ : state) {
        const files::LogTable table = files::readLogs({log.path});
        const std::string csv = exporting::csvTable(table.records, {});
        benchmark::DoNotOptimize(csv.data());
    }
}
BENCHMARK(BM_ExportADay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return vesta::bench::runBenchmarksIn<QApplication>(argc, argv);
}
