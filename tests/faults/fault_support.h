#pragma once

#include "link/sensor_frame.h"
#include "link/serial_port.h"
#include "tests/app/form1_fixture.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace vesta::test {

// The lm35 reading behind a temperature as the window and the log write it: the text holds
// r * 500 / 1024 degrees to two decimals, closer than the 0.49 degrees between two readings, so
// a channel that carries a frame's number shows it.
inline int lm35ReadingOf(const QString& text) {
    return static_cast<int>(std::lround(QLocale::system().toDouble(text) * 1024.0 / 500.0));
}

// What one read of the window's port delivered.
struct RecordedRead {
    std::optional<std::size_t> delivered;              // nothing: the read failed
    std::array<std::uint8_t, link::kFrameSize> head{}; // its first bytes, zero beyond them
    std::vector<std::uint8_t> bytes;                   // all of them, when asked for

    // Begins with a whole frame: the bytes the board sent start a read.
    bool startsWithFrame() const {
        return delivered && *delivered >= link::kFrameSize && head[0] == link::kStartMarker &&
               head[12] == link::kSecondMarker;
    }
};

// The platform's real port with a note of every read the window makes through it, so a test can
// tell what each tick was given, and a count of its openings. The notes' room is taken and touched
// up front, and whole reads are kept only when asked for: a long run must not grow the process
// while its memory is watched.
class RecordingPort final : public link::SerialPort {
public:
    static constexpr std::size_t kNotes = 4096;

    RecordingPort(std::unique_ptr<link::SerialPort> real, std::vector<RecordedRead>& reads,
                  std::size_t& opens, bool keepWholeReads)
        : m_real(std::move(real))
        , m_reads(reads)
        , m_opens(opens)
        , m_keepWholeReads(keepWholeReads) {
        m_reads.resize(kNotes);
        m_reads.clear();
    }

    bool open(const std::string& name) override {
        ++m_opens;
        return m_real->open(name);
    }
    bool isOpen() const override { return m_real->isOpen(); }
    std::optional<link::LineSettings> readLineSettings() override {
        return m_real->readLineSettings();
    }
    bool applyLineSettings(const link::LineSettings& settings) override {
        return m_real->applyLineSettings(settings);
    }
    std::optional<link::PortTimeouts> readTimeouts() override { return m_real->readTimeouts(); }
    bool applyTimeouts(const link::PortTimeouts& timeouts) override {
        return m_real->applyTimeouts(timeouts);
    }
    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        const auto delivered = m_real->read(into);
        if (m_reads.size() < kNotes) {
            RecordedRead& note = m_reads.emplace_back();
            note.delivered = delivered;
            if (delivered) {
                const auto got = into.first(*delivered);
                std::copy_n(got.begin(), std::min(got.size(), note.head.size()), note.head.begin());
                if (m_keepWholeReads) {
                    note.bytes.assign(got.begin(), got.end());
                }
            }
        }
        return delivered;
    }
    void close() override { m_real->close(); }

private:
    std::unique_ptr<link::SerialPort> m_real;
    std::vector<RecordedRead>& m_reads;
    std::size_t& m_opens;
    bool m_keepWholeReads = false;
};

// The board simulator as a child process behind a fixed name; ended by its PID when dropped.
class SimulatedBoard {
public:
    SimulatedBoard() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~SimulatedBoard() { unplugByForce(); }
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Starts it with these options and returns the terminal's path, empty when it did not start.
    // With a name, the simulator keeps that name pointing at its terminal.
    QString plugIn(const QStringList& options, const QString& name = {}) {
        QStringList arguments{"--seed", "7"};
        if (!name.isEmpty()) {
            arguments << "--link" << name;
        }
        m_process.start(VESTA_SIMULATOR, arguments + options);
        if (!m_process.waitForStarted(10000)) {
            return {};
        }
        const QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            m_process.waitForReadyRead(100);
        }
        return QString::fromLocal8Bit(m_process.readLine().trimmed());
    }

    bool running() const { return m_process.state() != QProcess::NotRunning; }

    void unplugByForce() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

private:
    QProcess m_process;
};

// Runs the window's event loop, with its own timers, for this long.
inline void runEventsFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds, checked every 20 ms; false at the deadline.
inline bool runEventsUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds deadline) {
    const QDeadlineTimer end(deadline);
    while (!condition()) {
        if (end.hasExpired()) {
            return false;
        }
        runEventsFor(std::chrono::milliseconds(20));
    }
    return true;
}

// CPU time this process has used so far, user and system, in seconds.
inline double processCpuSeconds() {
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    const QByteArray text = stat.readAll();
    // The command name is in parentheses and may hold blanks; the fields count from after it.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    if (fields.size() < 13) {
        return -1.0;
    }
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Resident size of this process in bytes, or -1 where the system does not tell.
inline long long residentBytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

// Passes every byte one terminal delivers on to another as it arrives, as a cable would; bytes
// the far side has no room for are lost, as on a real line. Stops for good when its source ends.
class LineRelay {
public:
    LineRelay(int from, int to)
        : m_from(from)
        , m_to(to)
        , m_notifier(from, QSocketNotifier::Read) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { pass(); });
    }

    std::size_t passed() const { return m_passed; }
    void stop() { m_notifier.setEnabled(false); }

private:
    void pass() {
        for (;;) {
            const ssize_t got = ::read(m_from, m_buffer.data(), m_buffer.size());
            if (got > 0) {
                const ssize_t put = ::write(m_to, m_buffer.data(), static_cast<std::size_t>(got));
                m_passed += put > 0 ? static_cast<std::size_t>(put) : 0;
                continue;
            }
            // A source that has ended stays readable for ever; listening on would spin.
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                stop();
            }
            return;
        }
    }

    int m_from;
    int m_to;
    QSocketNotifier m_notifier;
    std::array<std::uint8_t, 4096> m_buffer{};
    std::size_t m_passed = 0;
};

// A terminal end opened the way a program opens a serial port: raw, never waiting.
class RawTerminal {
public:
    explicit RawTerminal(const QString& path)
        : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios settings{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    ~RawTerminal() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A fresh window on the platform's real port, seen through a RecordingPort.
class FaultTest : public Form1Test {
protected:
    app::Form1& startRecorded(bool keepWholeReads = false) {
        form = std::make_unique<app::Form1>(
            std::make_unique<RecordingPort>(link::makeSystemSerialPort(), reads, opens,
                                            keepWholeReads),
            clock, messages, portNames);
        form->Form_Load();
        return *form;
    }

    int packets() const { return control<QLabel>(*form, "LNPCK")->text().toInt(); }

    std::vector<RecordedRead> reads;
    // Openings the window asked of its port: its attempts.
    std::size_t opens = 0;
};

} // namespace vesta::test
