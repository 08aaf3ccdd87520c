// A stand-in for the sensor board: a pseudo-terminal that streams SensorFrames.
//
// The first line on stdout is the path of the terminal end; nothing else is ever written there,
// so a script can read that one line and open the path. Everything else goes to stderr.

#include "link/board_format.h"
#include "link/sensor_frame.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numbers>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesta::tools {
namespace {

using Clock = std::chrono::steady_clock;
using vesta::link::kChannelCount;
using vesta::link::kFrameSize;

// 19200 baud with one start and one stop bit around each byte: 1920 bytes, 120 frames a second.
constexpr double kMaxRate = 19200.0 / 10.0 / kFrameSize;
// The gap between the two halves of a split frame, longer than the program's 300 ms poll.
constexpr auto kSplitPause = std::chrono::milliseconds(400);
// A split frame needs its pause plus one more poll before the next frame starts.
constexpr auto kSplitMinPeriod = std::chrono::milliseconds(800);
constexpr std::size_t kSplitFirstPart = 10;
// How long the last frames of a --count run wait for a reader before the terminal goes away.
constexpr auto kDrainGrace = std::chrono::seconds(2);
constexpr auto kHandOver = std::chrono::milliseconds(100);
constexpr auto kLateLimit = std::chrono::seconds(1);

enum class Mode { Normal, Split, WrongMarker, Double, Noise };

struct Options {
    double rate = 1.0;
    std::optional<std::uint64_t> count;
    std::string linkPath;
    Mode mode = Mode::Normal;
    std::optional<std::uint64_t> unplugAfter;
    std::optional<std::uint64_t> replugAfterMs;
    std::optional<std::uint64_t> seed;
    // Channel 1 to 5 whose reading is the frame's number instead of a temperature.
    std::optional<std::size_t> sequenceChannel;
};

constexpr std::string_view kUsage =
    "usage: vesta-board-sim [--rate N] [--count N] [--link PATH] [--seed N]\n"
    "                       [--mode normal|split|wrong-marker|double|noise]\n"
    "                       [--unplug-after N [--replug-after-ms M]]\n"
    "                       [--sequence-channel K]\n"
    "Prints the path of a pseudo-terminal on the first line of stdout, then streams\n"
    "16-byte sensor frames into it (N frames a second, 1 by default, at most 120).\n"
    "With --sequence-channel K (1 to 5), channel K reads the frame's number modulo 1024,\n"
    "so a reader can tell which frames it missed from the readings alone.\n";

template <typename T> std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Mode> parseMode(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, Mode>, 5> names{{
        {"normal", Mode::Normal},
        {"split", Mode::Split},
        {"wrong-marker", Mode::WrongMarker},
        {"double", Mode::Double},
        {"noise", Mode::Noise},
    }};
    for (const auto& [name, mode] : names) {
        if (name == text) {
            return mode;
        }
    }
    return std::nullopt;
}

struct ParseResult {
    std::optional<Options> options;
    std::string error;
    bool help = false;
};

ParseResult parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return {std::nullopt, {}, true};
        }
        std::string_view value;
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return {std::nullopt, "missing value after " + std::string(arg), false};
        }
        const auto bad = [&] {
            return ParseResult{std::nullopt,
                               "bad value for " + std::string(arg) + ": " + std::string(value),
                               false};
        };
        if (arg == "--rate") {
            auto rate = parseNumber<double>(value);
            if (!rate || !(*rate > 0.0) || *rate > kMaxRate) {
                return bad();
            }
            options.rate = *rate;
        } else if (arg == "--count" || arg == "--unplug-after") {
            auto frames = parseNumber<std::uint64_t>(value);
            if (!frames || *frames == 0) {
                return bad();
            }
            (arg == "--count" ? options.count : options.unplugAfter) = *frames;
        } else if (arg == "--replug-after-ms") {
            auto ms = parseNumber<std::uint64_t>(value);
            if (!ms) {
                return bad();
            }
            options.replugAfterMs = *ms;
        } else if (arg == "--seed") {
            auto seed = parseNumber<std::uint64_t>(value);
            if (!seed) {
                return bad();
            }
            options.seed = *seed;
        } else if (arg == "--sequence-channel") {
            auto channel = parseNumber<std::size_t>(value);
            if (!channel || *channel < 1 || *channel > kChannelCount) {
                return bad();
            }
            options.sequenceChannel = *channel;
        } else if (arg == "--link") {
            if (value.empty()) {
                return bad();
            }
            options.linkPath = std::string(value);
        } else if (arg == "--mode") {
            auto mode = parseMode(value);
            if (!mode) {
                return bad();
            }
            options.mode = *mode;
        } else {
            return {std::nullopt, "unknown option " + std::string(arg), false};
        }
    }
    if (options.replugAfterMs && (!options.unplugAfter || options.linkPath.empty())) {
        // Without a link nobody could find the new terminal after the replug.
        return {std::nullopt, "--replug-after-ms needs --unplug-after and --link", false};
    }
    return {options, {}, false};
}

// A generator of our own on top of the standard engine, so one seed gives the same stream with
// any standard library (the standard distributions are free to differ between them).
class Random {
public:
    explicit Random(std::uint64_t seed)
        : m_engine(seed) {}

    double uniform() { return static_cast<double>(m_engine() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    double normal() {
        const double u = 1.0 - uniform(); // (0, 1], so the logarithm is finite
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * uniform());
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(m_engine() >> 56); }

private:
    std::mt19937_64 m_engine;
};

// One lm35 on one channel: a room that warms and cools over minutes, a slow random wander on
// top, and the converter's last bit flickering between neighbouring counts.
class SensorChannel {
public:
    SensorChannel(Random& random, int channel)
        : m_base(21.0 + 1.5 * channel + random.uniform(-1.0, 1.0))
        , m_amplitude(random.uniform(0.8, 2.5))
        , m_period(random.uniform(240.0, 720.0))
        , m_phase(random.uniform(0.0, 2.0 * std::numbers::pi)) {}

    std::uint16_t reading(Random& random, double seconds, double step) {
        // The wander pulls back towards zero over a few minutes so the channel stays near room
        // temperature however long the run.
        constexpr double kPullBack = 300.0;
        constexpr double kWander = 0.02; // degrees per square root of a second
        m_wander += -m_wander * step / kPullBack + kWander * std::sqrt(step) * random.normal();
        const double celsius =
            m_base + m_amplitude * std::sin(2.0 * std::numbers::pi * seconds / m_period + m_phase) +
            m_wander;
        // An lm35 gives 10 mV a degree into the board's converter.
        constexpr double kSteps = vesta::link::kConverterSteps;
        constexpr double kCentivolts = 100.0 * vesta::link::kConverterVolts;
        const double counts = celsius * kSteps / kCentivolts + random.uniform(-0.5, 0.5);
        return static_cast<std::uint16_t>(
            std::clamp(std::nearbyint(counts), 0.0, double(vesta::link::kLargestCount)));
    }

private:
    double m_base;
    double m_amplitude;
    double m_period;
    double m_phase;
    double m_wander = 0.0;
};

class Board {
public:
    Board(std::uint64_t seed, double rate, std::optional<std::size_t> sequenceChannel)
        : m_random(seed)
        , m_noise(seed ^ 0x9e3779b97f4a7c15ULL)
        , m_sequenceChannel(sequenceChannel) {
        m_step = 1.0 / rate;
        for (int c = 0; c < static_cast<int>(m_channels.size()); ++c) {
            m_channels[static_cast<std::size_t>(c)].emplace(m_random, c);
        }
    }

    // Frame n of the stream, numbered n in its free bytes so that a reader can see where frames
    // were dropped.
    vesta::link::FrameBytes frame(std::uint64_t index, bool wrongMarker) {
        vesta::link::Readings readings{};
        const double seconds = static_cast<double>(index) * m_step;
        for (std::size_t c = 0; c < m_channels.size(); ++c) {
            // Every channel draws its random numbers, so the others read the same with or
            // without a sequence channel for the same seed.
            readings[c] = m_channels[c]->reading(m_random, seconds, m_step);
            if (m_sequenceChannel && *m_sequenceChannel == c + 1) {
                // The converter gives ten bits, so the number wraps at 1024.
                readings[c] = static_cast<std::uint16_t>(index % vesta::link::kConverterSteps);
            }
        }
        const auto second =
            static_cast<std::uint8_t>(vesta::link::kSecondMarker + (wrongMarker ? 1 : 0));
        return vesta::link::encodeFrame(readings, static_cast<std::uint32_t>(index),
                                        {vesta::link::kStartMarker, second});
    }

    std::array<std::uint8_t, kFrameSize> noise() {
        std::array<std::uint8_t, kFrameSize> bytes{};
        for (auto& b : bytes) {
            b = m_noise.byte();
        }
        return bytes;
    }

private:
    Random m_random;
    Random m_noise;
    std::optional<std::size_t> m_sequenceChannel;
    double m_step = 1.0;
    std::array<std::optional<SensorChannel>, kChannelCount> m_channels;
};

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The pseudo-terminal. We keep the terminal end open ourselves: it keeps the settings below and
// the line usable while no program has the port open, as a plugged-in adapter is.
struct Terminal {
    FileDescriptor master;
    FileDescriptor terminalEnd;
    std::string path;
};

std::optional<Terminal> openTerminal() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "vesta-board-sim: openpty: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    Terminal terminal{FileDescriptor(master), FileDescriptor(slave), {}};
    std::array<char, 256> name{};
    if (::ptsname_r(master, name.data(), name.size()) != 0) {
        std::fprintf(stderr, "vesta-board-sim: ptsname: %s\n", std::strerror(errno));
        return std::nullopt;
    }
    terminal.path = name.data();

    // Raw from the start, so nothing is echoed back or translated before the program configures
    // the port; 19200 8N1 so a program that reads the settings first sees the board's own.
    termios settings{};
    if (::tcgetattr(slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B19200);
        settings.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    // A full buffer must drop a frame, never stall the clock of the stream.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return terminal;
}

// The fixed name that points at the current terminal; replaced by a rename so a reader never
// sees it missing while it is moved to a new terminal.
class NameLink {
public:
    explicit NameLink(std::string path)
        : m_path(std::move(path)) {}
    NameLink(const NameLink&) = delete;
    NameLink& operator=(const NameLink&) = delete;
    ~NameLink() { remove(); }

    bool pointAt(const std::string& target) {
        if (m_path.empty()) {
            return true;
        }
        const std::string temporary = m_path + ".new-" + std::to_string(::getpid());
        ::unlink(temporary.c_str());
        if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
            ::rename(temporary.c_str(), m_path.c_str()) != 0) {
            std::fprintf(stderr, "vesta-board-sim: cannot link %s: %s\n", m_path.c_str(),
                         std::strerror(errno));
            ::unlink(temporary.c_str());
            return false;
        }
        m_target = target;
        return true;
    }

    // Only our own link goes: if someone pointed the name elsewhere meanwhile, it stays.
    void remove() {
        if (m_path.empty() || m_target.empty()) {
            return;
        }
        std::array<char, 4096> current{};
        const ssize_t n = ::readlink(m_path.c_str(), current.data(), current.size() - 1);
        if (n >= 0 && std::string_view(current.data(), static_cast<std::size_t>(n)) == m_target) {
            ::unlink(m_path.c_str());
        }
        m_target.clear();
    }

private:
    std::string m_path;
    std::string m_target;
};

// One write of the stream: a frame, half a frame, two frames or a block of noise.
struct Write {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
    std::uint64_t framesDone = 0;   // frames (or noise blocks) completed once this write is made
    bool continuesPrevious = false; // the second half of a split frame
};

// Turns the frame clock into the writes of the chosen mode.
class Stream {
public:
    Stream(const Options& options, std::uint64_t seed)
        : m_mode(options.mode)
        , m_board(seed, options.rate, options.sequenceChannel) {
        auto period = std::chrono::duration<double>(1.0 / options.rate);
        if (m_mode == Mode::Split && period < kSplitMinPeriod) {
            std::fprintf(stderr, "vesta-board-sim: split frames go at most every %lld ms\n",
                         static_cast<long long>(kSplitMinPeriod.count()));
            period = kSplitMinPeriod;
        }
        m_period = std::chrono::duration_cast<Clock::duration>(period);
    }

    void restartClock(Clock::time_point now) {
        m_start = now;
        m_slot = 0;
    }

    Write next() {
        if (m_secondHalf) {
            Write w = std::move(*m_secondHalf);
            m_secondHalf.reset();
            return w;
        }
        Write w;
        w.due = m_start + m_period * static_cast<long long>(m_slot);
        switch (m_mode) {
        case Mode::Normal:
        case Mode::WrongMarker: {
            const bool wrong = m_mode == Mode::WrongMarker && m_frames % 2 == 1;
            append(w.bytes, m_board.frame(m_frames++, wrong));
            ++m_slot;
            break;
        }
        case Mode::Double:
            append(w.bytes, m_board.frame(m_frames++, false));
            append(w.bytes, m_board.frame(m_frames++, false));
            m_slot += 2;
            break;
        case Mode::Split: {
            const auto frame = m_board.frame(m_frames++, false);
            w.bytes.assign(frame.begin(), frame.begin() + kSplitFirstPart);
            Write rest;
            rest.due = w.due + kSplitPause;
            rest.bytes.assign(frame.begin() + kSplitFirstPart, frame.end());
            rest.framesDone = m_frames;
            rest.continuesPrevious = true;
            m_secondHalf = std::move(rest);
            ++m_slot;
            w.framesDone = m_frames - 1;
            return w;
        }
        case Mode::Noise:
            append(w.bytes, m_board.noise());
            ++m_frames;
            ++m_slot;
            break;
        }
        w.framesDone = m_frames;
        return w;
    }

private:
    template <typename Bytes> static void append(std::vector<std::uint8_t>& out, const Bytes& in) {
        out.insert(out.end(), in.begin(), in.end());
    }

    Mode m_mode;
    Board m_board;
    Clock::duration m_period{};
    Clock::time_point m_start = Clock::now();
    std::uint64_t m_slot = 0;
    std::uint64_t m_frames = 0;
    std::optional<Write> m_secondHalf;
};

enum class Wait { Due, Stop };

class Simulator {
public:
    Simulator(const Options& options, std::uint64_t seed, int signals)
        : m_options(options)
        , m_stream(options, seed)
        , m_link(options.linkPath)
        , m_signals(signals) {}

    int run() {
        auto terminal = openTerminal();
        if (!terminal) {
            return 1;
        }
        m_terminal = std::move(*terminal);
        // The link first, so whoever reads the path line can rely on the link as well.
        if (!m_link.pointAt(m_terminal.path)) {
            return 1;
        }
        std::printf("%s\n", m_terminal.path.c_str());
        std::fflush(stdout);

        m_stream.restartClock(Clock::now());
        bool unplugged = false;
        for (;;) {
            Write w = m_stream.next();
            if (waitUntil(w.due) == Wait::Stop) {
                return 0;
            }
            const std::uint64_t frames = w.framesDone;
            if (Clock::now() - w.due > kLateLimit) {
                // Far behind the clock (the machine slept): carry on from now instead of
                // sending the missed frames in one burst.
                m_stream.restartClock(Clock::now());
            }
            send(std::move(w));
            if (m_options.count && frames >= *m_options.count) {
                lingerForReader();
                return 0;
            }
            if (!unplugged && m_options.unplugAfter && frames >= *m_options.unplugAfter) {
                unplugged = true;
                if (!unplugAndMaybeReplug()) {
                    return 0;
                }
            }
        }
    }

private:
    // Sleeps until `due`, draining whatever the program sends meanwhile; Stop on a signal.
    Wait waitUntil(Clock::time_point due) {
        for (;;) {
            const auto now = Clock::now();
            if (now >= due) {
                return Wait::Due;
            }
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - now);
            const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                                   static_cast<long>(left.count() % 1'000'000'000)};
            std::array<pollfd, 2> fds{
                {{m_signals, POLLIN, 0}, {m_terminal.master.get(), POLLIN, 0}}};
            const nfds_t count = m_terminal.master.valid() ? 2 : 1;
            if (::ppoll(fds.data(), count, &timeout, nullptr) < 0 && errno != EINTR) {
                return Wait::Stop;
            }
            if (fds[0].revents & POLLIN) {
                return Wait::Stop;
            }
            if (count == 2 && (fds[1].revents & POLLIN)) {
                drainInput();
            }
        }
    }

    // The board never listens; what the program writes is read and forgotten.
    void drainInput() {
        std::array<std::uint8_t, 1024> sink{};
        while (::read(m_terminal.master.get(), sink.data(), sink.size()) > 0) {
        }
    }

    // A frame goes out whole or not at all. A write the terminal took only in part is finished
    // first; while it is unfinished, new frames are dropped, as bytes nobody reads are lost on a
    // real adapter, but the stream never carries a torn frame.
    void send(Write w) {
        flushPending();
        if (!m_pending.empty()) {
            m_droppedLast = true;
            return;
        }
        if (w.continuesPrevious && m_droppedLast) {
            return;
        }
        m_pending = std::move(w.bytes);
        m_droppedLast = false;
        flushPending();
    }

    void flushPending() {
        while (!m_pending.empty()) {
            const ssize_t n = ::write(m_terminal.master.get(), m_pending.data(), m_pending.size());
            if (n <= 0) {
                return;
            }
            m_pending.erase(m_pending.begin(), m_pending.begin() + n);
        }
    }

    // The last frames of a counted run get a short while to be read before the terminal closes
    // (closing it throws away what is still queued).
    void lingerForReader() {
        const auto written = Clock::now();
        const auto deadline = written + kDrainGrace;
        while (Clock::now() < deadline) {
            flushPending();
            int queued = 0;
            // The terminal passes written bytes on to its reading side a moment later, so an
            // empty queue right after the write proves nothing.
            if (m_pending.empty() && Clock::now() - written >= kHandOver &&
                ::ioctl(m_terminal.terminalEnd.get(), TIOCINQ, &queued) == 0 && queued == 0) {
                return;
            }
            if (waitUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(20))) ==
                Wait::Stop) {
                return;
            }
        }
    }

    // As if the cable were pulled: the terminal goes, and the fixed name with it. Returns true
    // when a new terminal has been plugged in.
    bool unplugAndMaybeReplug() {
        m_link.remove();
        m_terminal = Terminal{};
        m_pending.clear();
        if (!m_options.replugAfterMs) {
            return false;
        }
        const auto replugAt = Clock::now() + std::chrono::milliseconds(*m_options.replugAfterMs);
        if (waitUntil(replugAt) == Wait::Stop) {
            return false;
        }
        auto terminal = openTerminal();
        if (!terminal) {
            return false;
        }
        m_terminal = std::move(*terminal);
        if (!m_link.pointAt(m_terminal.path)) {
            return false;
        }
        m_stream.restartClock(Clock::now());
        return true;
    }

    const Options& m_options;
    Stream m_stream;
    NameLink m_link;
    int m_signals = -1;
    Terminal m_terminal;
    std::vector<std::uint8_t> m_pending;
    bool m_droppedLast = false;
};

} // namespace
} // namespace vesta::tools

int main(int argc, char** argv) {
    using namespace vesta::tools;
    const ParseResult parsed = parseOptions(argc, argv);
    if (parsed.help) {
        std::fputs(kUsage.data(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "vesta-board-sim: %s\n%s", parsed.error.c_str(), kUsage.data());
        return 2;
    }
    const Options& options = *parsed.options;

    // The signals that end the run arrive through a descriptor, so the loop handles them where
    // it waits and the link is removed on the way out.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signals < 0) {
        std::fprintf(stderr, "vesta-board-sim: signalfd: %s\n", std::strerror(errno));
        return 1;
    }
    // Whoever reads our stdout may be gone by the time we print; that must not kill the run.
    ::signal(SIGPIPE, SIG_IGN);

    const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
    Simulator simulator(options, seed, signals);
    const int status = simulator.run();
    ::close(signals);
    return status;
}
