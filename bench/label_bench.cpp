// The cost of showing one new reading: the label's new text and its repaint, as a plain QLabel
// paints it (full text layout) and as the window's reading labels paint it (glyphs and kerned
// advances straight from the font). And what a logged tick costs the LOG DATA caption.

#include "app/controls.h"
#include "app/log_caption.h"
#include "bench/allocation_count.h"
#include "bench/qt_benchmark_main.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace vesta::app;

// Two readings in turn, so every repaint shows a text the label did not show just before.
void repaintReading(benchmark::State& state, bool readingLabel) {
    installFontSubstitutions();
    QWidget parent;
    const QRect geometry = twipsRect(960, 480, 735, 255);
    QLabel* label =
        readingLabel ? makeReadingLabel(&parent, QString(), geometry, Qt::AlignRight | Qt::AlignTop)
                     : makeLabel(&parent, QString(), geometry, Qt::AlignRight | Qt::AlignTop);
    label->setFont(timesFont());
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    const QString texts[2] = {QStringLiteral("23.44"), QStringLiteral("23.93")};
    int i = 0;
    for (auto _ : state) {
        label->setText(texts[i]);
        label->render(&image);
        benchmark::DoNotOptimize(image.constBits());
        i ^= 1;
    }
}

void repaintPlainLabel(benchmark::State& state) {
    repaintReading(state, false);
}
BENCHMARK(repaintPlainLabel)->Unit(benchmark::kMicrosecond);

void repaintReadingLabel(benchmark::State& state) {
    repaintReading(state, true);
}
BENCHMARK(repaintReadingLabel)->Unit(benchmark::kMicrosecond);

// What a logged tick tells the LOG DATA caption when the log's writer says what it said last
// time: everything written, or the same lines still waiting for the same reason. The caption is
// left alone, so nothing is allocated and nothing repainted.
void captionTold(benchmark::State& state, bool refused) {
    using vesta::files::LogStatus;
    QWidget parent;
    QLabel* caption = makeLabel(&parent, QStringLiteral("LOG DATA"), twipsRect(120, 1920, 975, 255),
                                Qt::AlignLeft | Qt::AlignTop, QColor(0, 0, 0));
    // Each status is made of strings of its own, equal to the last one's but not shared with it.
    const auto statusOf = [refused] {
        LogStatus status;
        if (refused) {
            status.waiting = 12;
            status.sinceMs = 1'328'605'500'000LL;
            status.path = QString::fromUtf8("/home/user/Dati7-2-2012.txt");
            status.reason = QString::fromUtf8("No space left on device");
        }
        return status;
    };
    const LogStatus first = statusOf();
    const LogStatus again = statusOf();
    LogCaption told;
    told.show(*caption, first);
    const vesta::bench::AllocationCounter allocations(state);
    for (auto _ : state) {
        told.show(*caption, again);
        benchmark::DoNotOptimize(told.failing());
    }
}

void captionToldLineWritten(benchmark::State& state) {
    captionTold(state, false);
}
BENCHMARK(captionToldLineWritten);

void captionToldLineRefusedAgain(benchmark::State& state) {
    captionTold(state, true);
}
BENCHMARK(captionToldLineRefusedAgain);

} // namespace

// Labels are widgets: they need a QApplication.
int main(int argc, char** argv) {
    return vesta::bench::runBenchmarksIn<QApplication>(argc, argv);
}
