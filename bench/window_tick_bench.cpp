// The window's receive tick as the timer runs it: Form1::tmrReceive_Timer on a shown window
// (offscreen unless QT_QPA_PLATFORM says otherwise), reading from a port that hands every read
// the same bytes. It covers what the pure link benchmarks leave out: the counter, the label
// texts, the point on the chart and the repaint of what changed. The allocations of each tick
// are counted.

#include "app/controls.h"
#include "app/form1.h"
#include "bench/allocation_count.h"
#include "bench/qt_benchmark_main.h"
#include "link/board_format.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_port_name_store.h"
#include "tests/support/recording_message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace vesta;

// A board that is always there and always has the next bytes ready: each read takes the next
// of a fixed round of chunks. Any name opens.
class RepeatingPort final : public link::SerialPort {
public:
    explicit RepeatingPort(std::vector<std::vector<std::uint8_t>> chunks)
        : m_chunks(std::move(chunks)) {}

    bool open(const std::string&) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    std::optional<link::LineSettings> readLineSettings() override { return link::LineSettings{}; }
    bool applyLineSettings(const link::LineSettings&) override { return true; }
    std::optional<link::PortTimeouts> readTimeouts() override { return link::PortTimeouts{}; }
    bool applyTimeouts(const link::PortTimeouts&) override { return true; }
    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        ++m_reads;
        const std::vector<std::uint8_t>& chunk = m_chunks[m_next];
        m_next = (m_next + 1) % m_chunks.size();
        const std::size_t n = std::min(chunk.size(), into.size());
        std::copy_n(chunk.begin(), n, into.begin());
        return n;
    }
    void close() override { m_open = false; }

    std::size_t reads() const { return m_reads; }

private:
    std::vector<std::vector<std::uint8_t>> m_chunks;
    std::size_t m_next = 0;
    std::size_t m_reads = 0;
    bool m_open = false;
};

std::vector<std::uint8_t> frameBytes(const link::Readings& readings,
                                     std::uint8_t second = link::kSecondMarker) {
    const link::FrameBytes frame = link::encodeFrame(readings, 0, {link::kStartMarker, second});
    return {frame.begin(), frame.end()};
}

// Runs the window's tick with the port going round the chunks, the window shown and started
// as the program starts it: lm35 on every channel, channel 1 plotted, LOG DATA off. A frame is
// accepted every `ticksPerFrame` reads (0: never); the packet counter must show as many.
void windowTick(benchmark::State& state, std::vector<std::vector<std::uint8_t>> chunks,
                std::size_t ticksPerFrame) {
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    app::installFontSubstitutions();
    test::FixedClock clock(QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0)));
    test::RecordingMessageBox messages;
    test::MemoryPortNameStore portNames;
    {
        auto owned = std::make_unique<RepeatingPort>(std::move(chunks));
        const RepeatingPort& port = *owned;
        app::Form1 form(std::move(owned), clock, messages, portNames);
        form.Form_Load();
        form.showCentred();
        QCoreApplication::processEvents();
        form.cmdInitialize_Click();
        // No event loop runs below, so the window's own timers never fire: the benchmark is
        // the only caller of the tick.
        {
            const bench::AllocationCounter allocations(state);
            for (auto _ : state) {
                form.tmrReceive_Timer();
            }
        }
        const std::size_t frames = ticksPerFrame == 0 ? 0 : port.reads() / ticksPerFrame;
        const QString count = QString::number(frames);
        const auto labels = form.findChildren<QLabel*>();
        if (port.reads() == 0 || std::none_of(labels.begin(), labels.end(), [&](QLabel* label) {
                return label->text() == count;
            })) {
            state.SkipWithError("the ticks did not read and count the frames");
        }
    }
    QDir::setCurrent(previous);
}

// A steady reading: every label already shows its text, the point lands on its own pixel.
void windowTickSteadyFrame(benchmark::State& state) {
    windowTick(state, {frameBytes({61, 600, 1023, 32, 150})}, 1);
}
BENCHMARK(windowTickSteadyFrame)->Unit(benchmark::kMicrosecond);

// Readings that change every tick: five new label texts painted each time.
void windowTickChangingFrame(benchmark::State& state) {
    windowTick(state, {frameBytes({61, 600, 1023, 32, 150}), frameBytes({62, 601, 1022, 33, 151})},
               1);
}
BENCHMARK(windowTickChangingFrame)->Unit(benchmark::kMicrosecond);

// Sixteen bytes whose second marker is wrong: gathered, tested, dropped.
void windowTickRejectedFrame(benchmark::State& state) {
    windowTick(state, {frameBytes({61, 600, 1023, 32, 150}, link::kSecondMarker - 1)}, 0);
}
BENCHMARK(windowTickRejectedFrame)->Unit(benchmark::kMicrosecond);

// Half a frame: the tick only gathers. Ticks take turns with the one that completes it.
void windowTickHalfFrames(benchmark::State& state) {
    const std::vector<std::uint8_t> frame = frameBytes({61, 600, 1023, 32, 150});
    const auto half = frame.begin() + link::kFrameSize / 2;
    windowTick(state, {{frame.begin(), half}, {half, frame.end()}}, 2);
}
BENCHMARK(windowTickHalfFrames)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return vesta::bench::runBenchmarksIn<QApplication>(argc, argv);
}
