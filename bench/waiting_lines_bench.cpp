// The log's waiting lines: what 100,000 of them hold in memory, how long a backlog of 250,000
// takes to go in once the log can be written again, and how long the window's tick takes at
// most meanwhile, and while each flush is held up 0.7 s. Figures are put into counters; the
// benchmarks' own times are of one whole run each.

#include "app/form1.h"
#include "bench/qt_benchmark_main.h"
#include "files/log_writer.h"
#include "files/waiting_lines.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"
#include "tests/support/failing_flush.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_port_name_store.h"
#include "tests/support/recording_message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <memory>

namespace {

using namespace vesta;
using namespace std::chrono_literals;

QByteArray lineBytes(int n) {
    return QByteArray::number(n % 100000) + " | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27\r\n";
}

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// 100,000 lines of one log, made as the log makes them and refused by a folder at the log's
// name: what the process holds for them while they wait.
void memoryOf100000WaitingLines(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString log = dir.filePath("Dati7-2-2012.txt");
        QDir().mkdir(log);
        const std::size_t before = heapInUse();
        files::LogWriter writer({});
        for (int n = 0; n < 100000; ++n) {
            QByteArray bytes = QString::fromLatin1(lineBytes(n).chopped(2)).toLocal8Bit();
            bytes.append("\r\n");
            writer.write(log, std::move(bytes), n);
        }
        writer.waitUntilTried(600s);
        if (writer.status().waiting != 100000)
            state.SkipWithError("the lines did not wait");
        state.counters["bytes"] = static_cast<double>(heapInUse() - before);
        state.counters["bytes_per_line"] = static_cast<double>(heapInUse() - before) / 100000.0;
    }
}
BENCHMARK(memoryOf100000WaitingLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// 250,000 lines refused by a folder at the log's name; the folder goes, one more line comes,
// and the time runs until all of them are in.
void writing250000WaitingLines(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString log = dir.filePath("Dati7-2-2012.txt");
        QDir().mkdir(log);
        files::LogWriter writer({});
        for (int n = 0; n < 250000; ++n)
            writer.write(log, lineBytes(n), n);
        writer.waitUntilTried(600s);
        if (writer.status().waiting != 250000)
            state.SkipWithError("the lines did not wait");
        QDir().rmdir(log);
        state.ResumeTiming();
        writer.write(log, lineBytes(250000), 250000);
        writer.waitUntilTried(600s);
        state.PauseTiming();
        if (writer.status().waiting != 0 || QFileInfo(log).size() < 250001 * 50)
            state.SkipWithError("the lines did not go in");
        state.ResumeTiming();
    }
}
BENCHMARK(writing250000WaitingLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A board that always has the next frame ready, as fast as the window reads.
class SteadyPort final : public link::SerialPort {
public:
    bool open(const std::string&) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    std::optional<link::LineSettings> readLineSettings() override { return link::LineSettings{}; }
    bool applyLineSettings(const link::LineSettings&) override { return true; }
    std::optional<link::PortTimeouts> readTimeouts() override { return link::PortTimeouts{}; }
    bool applyTimeouts(const link::PortTimeouts&) override { return true; }
    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        const link::FrameBytes frame = link::encodeFrame({61, 600, 1023, 32, 150}, 0,
                                                         {link::kStartMarker, link::kSecondMarker});
        const std::size_t n = std::min(frame.size(), into.size());
        std::copy_n(frame.begin(), n, into.begin());
        return n;
    }
    void close() override { m_open = false; }

private:
    bool m_open = false;
};

// The window logging every tick while its writer has other work: 250,000 lines an earlier run
// left in the data folder (written first, as at a start), or every flush held up 0.7 s. The
// longest tick of the run and how long the backlog took are counted.
void windowTickWhileWriting(benchmark::State& state, bool backlog) {
    for (auto _ : state) {
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        const QString kept = work.filePath("data");
        const QString log = QDir(work.path()).filePath("Dati7-2-2012.txt");
        if (backlog) {
            std::vector<files::WaitingLine> lines;
            lines.reserve(250000);
            for (int n = 0; n < 250000; ++n)
                lines.push_back({std::uint64_t(n + 1), n, log, lineBytes(n)});
            std::vector<const files::WaitingLine*> all;
            for (const files::WaitingLine& line : lines)
                all.push_back(&line);
            files::WaitingFile(kept).append(all);
        }
        test::FixedClock clock(QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0)));
        test::RecordingMessageBox messages;
        test::MemoryPortNameStore portNames;
        double longest = 0;
        int ticks = 0;
        qsizetype frames = 0;
        QElapsedTimer run;
        {
            std::unique_ptr<test::HeldFlush> held;
            app::Form1 form(std::make_unique<SteadyPort>(), clock, messages, portNames,
                            &link::listSystemSerialPorts, kept);
            run.start();
            form.Form_Load();
            form.showCentred();
            form.logFromStart();
            form.cmdInitialize_Click();
            if (!backlog)
                held = std::make_unique<test::HeldFlush>(700ms);
            const auto untilDone = [&] {
                return backlog ? !QFileInfo::exists(kept + "/waiting-lines.txt")
                               : run.elapsed() > 5000;
            };
            while (!untilDone() && run.elapsed() < 600000) {
                QElapsedTimer tick;
                tick.start();
                form.tmrReceive_Timer();
                QCoreApplication::processEvents();
                longest = std::max(longest, static_cast<double>(tick.nsecsElapsed()) / 1e6);
                ++ticks;
                // The window's own rhythm while the flush is held; more often through a backlog,
                // which would otherwise be over before the second tick.
                QThread::msleep(backlog ? 5 : 300);
            }
            state.counters["run_s"] = static_cast<double>(run.elapsed()) / 1000.0;
            state.counters["longest_tick_ms"] = longest;
            state.counters["ticks"] = ticks;
            held.reset();
            form.waitForLog(600s);
            // The window's own timer ticks too while events are handled: the counter has them all.
            frames = form.findChild<QLabel*>(QStringLiteral("LNPCK"))->text().toLongLong();
        }
        QFile written(log);
        const qsizetype lines =
            written.open(QIODevice::ReadOnly) ? written.readAll().count('\n') : 0;
        state.counters["lines"] = static_cast<double>(lines);
        QDir::setCurrent(previous);
        if (lines != (backlog ? 250000 : 0) + frames)
            state.SkipWithError(
                qPrintable(QStringLiteral("%1 lines for %2 frames").arg(lines).arg(frames)));
    }
}

void windowTickWhileWriting250000WaitingLines(benchmark::State& state) {
    windowTickWhileWriting(state, true);
}
BENCHMARK(windowTickWhileWriting250000WaitingLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void windowTickWhileEachFlushIsHeld700ms(benchmark::State& state) {
    windowTickWhileWriting(state, false);
}
BENCHMARK(windowTickWhileEachFlushIsHeld700ms)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return vesta::bench::runBenchmarksIn<QApplication>(argc, argv);
}
