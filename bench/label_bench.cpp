// The cost of showing one new reading: the label's new text and its repaint, as a plain QLabel
// paints it (full text layout) and as the window's reading labels paint it (glyphs and kerned
// advances straight from the font).

#include "app/controls.h"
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

} // namespace

// Labels are widgets: they need a QApplication.
int main(int argc, char** argv) {
    return vesta::bench::runBenchmarksIn<QApplication>(argc, argv);
}
