#include "files/bmp_file.h"
#include "files/dated_names.h"
#include "files/text_file.h"
#include "files/text_lines.h"

#include <QDate>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTime>
#include <benchmark/benchmark.h>

namespace {

using namespace vesta::files;

// One line formatted, then opened, appended, synced, closed on its own, as a journal's line is.
void BM_LogLineFormattedAndAppended(benchmark::State& state) {
    QTemporaryDir dir;
    const QString log = dir.filePath(logFileName(QDate(2012, 2, 7)));
    const std::array<QString, 5> labels = {"29.79", "0.00", "19.82", "0.00", "0.00"};
    const QLocale locale = QLocale::system();
    float sec = 0.0f;
    for (auto _ : state) {
        const QString line = logLine(sec, labels, timeOfDayText(QTime(14, 3, 27), locale));
        if (!appendLine(log, line))
            state.SkipWithError("append failed");
        sec += 1.0f;
    }
}
BENCHMARK(BM_LogLineFormattedAndAppended);

// One SALVA GRAFICO of the chart's picture, replacing the day's file each time.
void BM_ChartSnapshotSaved(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(snapshotFileName(QDate(2012, 2, 7)));
    QImage chart(677, 277, QImage::Format_RGB32);
    chart.fill(Qt::white);
    for (int x = 0; x < chart.width(); ++x)
        chart.setPixel(x, x % chart.height(), qRgb(255, 0, 0));
    for (auto _ : state) {
        if (!saveBmp(chart, file))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_ChartSnapshotSaved);

} // namespace
