// The board simulator, run as the real program and read through its pseudo-terminal.

#include "link/sensor_frame.h"
#include "tests/link/frame_bytes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesta::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vesta::link::kFrameSize;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kStartDeadline = 5s;

// The time left for poll, which takes a negative timeout as a wait without end, so the result
// stops at 0. Fractions are cut off: with 0.4 ms left, poll gets 0 and only takes a look.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// One run of the simulator. The destructor ends it by its PID if the test has not.
class Simulator {
public:
    // The pipe is made before the fork so that both processes have it: the child writes its stdout
    // into out[1], the parent reads out[0]. If the pipe cannot be made, m_pid and m_stdout stay at
    // -1, and the destructor leaves both alone.
    explicit Simulator(std::vector<std::string> args) {
        int out[2];
        // Close-on-exec takes both pipe ends away from the child at the exec. The copy that dup2
        // puts at stdout does not inherit the flag and stays open.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // The pointers lead into program and args, which live until execv replaces the
            // process; execv finds the end of the list by the null pointer. If it fails, _exit
            // leaves at once, without running the test program's own exit handlers in the forked
            // copy.
            std::vector<char*> argv;
            std::string program = VESTA_BOARD_SIM_PATH;
            argv.push_back(program.data());
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // With the parent's write end closed, a read finds the end of the pipe once the simulator
        // has closed its stdout or exited. restOfStdout depends on that.
        m_stdout = out[0];
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    ~Simulator() {
        // A status already collected means that the child is reaped and its PID may belong to
        // another process by now, so no signal is sent. Otherwise SIGTERM comes first, which lets
        // the simulator clean up, and SIGKILL follows if it has not ended after 3 s.
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGTERM);
            if (!waitForExit(Clock::now() + 3s)) {
                ::kill(m_pid, SIGKILL);
                waitForExit(Clock::now() + 3s);
            }
        }
        if (m_stdout >= 0) {
            ::close(m_stdout);
        }
    }

    pid_t pid() const { return m_pid; }

    // The first line of stdout: the path of the terminal end.
    std::optional<std::string> firstLine() { return readStdout('\n'); }

    // Everything else the simulator wrote on stdout until it closed it.
    std::string restOfStdout() { return readStdout(std::nullopt).value_or(std::string()); }

    // The exit status once the process has ended by itself, within the deadline.
    std::optional<int> waitForExit(Clock::time_point deadline) {
        // A collected status is kept and given again by later calls, as waitpid would fail for a
        // child already reaped. The process is looked at before the clock, so a deadline of now
        // means exactly one look.
        while (!m_status) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_status = status;
                break;
            }
            if (Clock::now() >= deadline) {
                return std::nullopt;
            }
            ::poll(nullptr, 0, 10);
        }
        return m_status;
    }

private:
    // Reads byte by byte, so nothing behind the wanted newline is taken and restOfStdout still
    // finds it. With a stop character, the end of the pipe coming first is a failure; without one,
    // that end is what the call waits for, and the text so far is the result. If the time runs
    // out, there is no result in either case.
    std::optional<std::string> readStdout(std::optional<char> until) {
        std::string text;
        const auto deadline = Clock::now() + kStartDeadline;
        while (Clock::now() < deadline) {
            pollfd p{m_stdout, POLLIN, 0};
            if (::poll(&p, 1, msLeft(deadline)) <= 0) {
                break;
            }
            char c = 0;
            if (::read(m_stdout, &c, 1) != 1) {
                return until ? std::nullopt : std::optional(text);
            }
            if (until && c == *until) {
                return text;
            }
            text.push_back(c);
        }
        return std::nullopt;
    }

    pid_t m_pid = -1;
    int m_stdout = -1;
    // The raw value from waitpid, to be taken apart with WIFEXITED and WEXITSTATUS; empty until
    // the child has been reaped.
    std::optional<int> m_status;
};

// The terminal end, opened the way a program opens a serial port.
class Port {
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. O_NONBLOCK makes
    // a read without data return EAGAIN, so the deadlines in read() hold.
    explicit Port(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        // Raw mode turns off echo, line buffering and the translation of characters. Without it,
        // binary frames could be changed on the way or held back until a newline byte came.
        termios settings{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // What one read call delivered and when it returned. Tests that care how the simulator groups
    // its writes need these kept apart; readAtLeast joins them.
    struct Chunk {
        Bytes bytes;
        Clock::time_point at;
    };

    // The next read that delivers bytes; nothing at the deadline or when the line has gone
    // (then `hungUp` tells).
    std::optional<Chunk> read(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, and the loop's own look at the
            // clock decides when to give up.
            if (::poll(&p, 1, msLeft(deadline)) <= 0) {
                continue;
            }
            std::array<std::uint8_t, 4096> buffer{};
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n > 0) {
                return Chunk{Bytes(buffer.begin(), buffer.begin() + n), Clock::now()};
            }
            // After the other end has closed, a read gives 0 or fails, and both count as a
            // hang-up. EAGAIN only means that there was nothing to read after all, so the loop
            // goes on.
            if (n == 0 || errno != EAGAIN) {
                m_hungUp = true;
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // At least `size` bytes, read as they come.
    Bytes readAtLeast(std::size_t size, Clock::time_point deadline) {
        Bytes all;
        // The last chunk is kept whole, so the result may be longer than asked and may end inside
        // a frame. At the deadline or a hang-up it is shorter, which is why the tests check the
        // size before they index into it.
        while (all.size() < size) {
            auto chunk = read(deadline);
            if (!chunk) {
                break;
            }
            all.insert(all.end(), chunk->bytes.begin(), chunk->bytes.end());
        }
        return all;
    }

    // True once a read reports the end of the line, within the deadline.
    bool waitForHangUp(Clock::time_point deadline) {
        // Bytes still arriving before the hang-up are read and thrown away, since the end of the
        // line shows only once they have been taken.
        while (!m_hungUp && Clock::now() < deadline) {
            read(deadline);
        }
        return m_hungUp;
    }

    bool hungUp() const { return m_hungUp; }

private:
    int m_fd = -1;
    bool m_hungUp = false;
};

// The raw bytes of one frame: markers at offsets 0 and 12, and between them, from offset 2 to 11,
// five readings of two bytes each.
struct Frame {
    std::array<std::uint8_t, kFrameSize> bytes{};

    bool markersRight() const {
        return bytes[0] == vesta::link::kStartMarker && bytes[12] == vesta::link::kSecondMarker;
    }
    // Low byte first: channel 3 lies at offsets 6 and 7, so the bytes 2 and 1 there read as 2 +
    // 256 = 258.
    int reading(std::size_t channel) const { // channel 1..5
        return bytes[2 * channel] + 256 * bytes[2 * channel + 1];
    }
    // The simulator numbers its frames in the free bytes at the end.
    std::uint32_t counter() const { return vesta::test::frameNumber(bytes); }
};

// Cuts by position alone and does not search for markers, so the stream must begin at the start of
// a frame. An incomplete frame at the end is left out: with frames of 16 bytes, 40 bytes give two
// frames and the last 8 are ignored.
std::vector<Frame> framesOf(const Bytes& stream) {
    std::vector<Frame> frames;
    for (std::size_t at = 0; at + kFrameSize <= stream.size(); at += kFrameSize) {
        Frame f;
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), kFrameSize, f.bytes.begin());
        frames.push_back(f);
    }
    return frames;
}

// A started simulator with its terminal end open.
struct Running {
    // Members go in reverse order, so the port is closed before the simulator is told to end.
    std::unique_ptr<Simulator> simulator;
    std::unique_ptr<Port> port;
    std::string path;
};

// The path comes from the simulator's first line, so the port can only be opened after that line
// has been read. ASSERT cannot be used in a function that returns a value; failures are recorded
// with EXPECT, and a Port object is returned in any case for the caller to check with isOpen.
Running start(std::vector<std::string> args) {
    Running r;
    r.simulator = std::make_unique<Simulator>(std::move(args));
    auto line = r.simulator->firstLine();
    EXPECT_TRUE(line.has_value()) << "no terminal path on stdout";
    r.path = line.value_or(std::string());
    r.port = std::make_unique<Port>(r.path);
    EXPECT_TRUE(r.port->isOpen()) << r.path << ": " << std::strerror(errno);
    return r;
}

// A fresh directory for one test, so that the fixed link name inside it cannot clash with another
// run. It goes with everything in it, including a link that a failed test left behind.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes its choice over the six X's, so it needs a string it may change.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vesta-sim-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The condition is asked before the clock, so it gets at least one look even if the deadline has
// already passed.
bool waitFor(const auto& condition, Clock::time_point deadline) {
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        ::poll(nullptr, 0, 5);
    }
    return true;
}

// symlink_status looks at the link itself, so a link whose terminal is gone still counts as there.
// A missing name gives false, without an exception.
bool linkExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec));
}

TEST(BoardSimulator, StreamsWholeFramesOfRoomTemperatureReadingsThatDriftSlowly) {
    auto r = start({"--rate", "60", "--seed", "11"});
    ASSERT_TRUE(r.port->isOpen());
    const auto frames = framesOf(r.port->readAtLeast(120 * kFrameSize, Clock::now() + 10s));
    ASSERT_GE(frames.size(), 120u);

    std::set<int> seen;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_TRUE(frames[i].markersRight());
        // Reading starts with the first frame, so position and number agree as long as no frame is
        // lost.
        EXPECT_EQ(frames[i].counter(), i);
        for (std::size_t c = 1; c <= vesta::link::kChannelCount; ++c) {
            const int r = frames[i].reading(c);
            // An lm35 between 10 and 40 degrees: 20 to 82 counts.
            EXPECT_GE(r, 20);
            EXPECT_LE(r, 82);
            // Channel and reading packed into one number: channel 3 at 51 counts becomes 30051, so
            // equal readings on two channels stay apart. If no reading ever moved, the set would
            // hold just one entry for each channel.
            seen.insert(static_cast<int>(c) * 10000 + r);
            if (i > 0) {
                EXPECT_LE(std::abs(r - frames[i - 1].reading(c)), 3) << "channel " << c;
            }
        }
    }
    // Not frozen: over two seconds the readings take more than one value per channel.
    EXPECT_GT(seen.size(), vesta::link::kChannelCount);
}

TEST(BoardSimulator, TheSameSeedGivesTheSameStream) {
    // Each call runs a simulator of its own, which ends when the lambda returns, so the three
    // streams have no state in common.
    const auto stream = [](const std::string& seed) {
        auto r = start({"--rate", "100", "--seed", seed});
        return r.port->readAtLeast(50 * kFrameSize, Clock::now() + 10s);
    };
    const Bytes first = stream("5");
    const Bytes again = stream("5");
    const Bytes other = stream("6");
    ASSERT_GE(first.size(), 50 * kFrameSize);
    ASSERT_GE(again.size(), 50 * kFrameSize);
    ASSERT_GE(other.size(), 50 * kFrameSize);
    // readAtLeast may return more than 50 frames, and a different number each time, so only the
    // part that all three surely have is compared.
    const auto head = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 50 * kFrameSize); };
    EXPECT_EQ(head(first), head(again));
    EXPECT_NE(head(first), head(other));
}

TEST(BoardSimulator, ASequenceChannelCarriesTheFrameNumberAndWrapsAtTenBits) {
    // Past 1024 frames at the full rate, so the wrap is seen: a little under nine seconds.
    constexpr std::size_t kFrames = 1030;
    // Both runs use the same seed and rate and differ only in the option, so a difference on
    // another channel could only come from the option.
    auto numbered = start({"--rate", "120", "--seed", "5", "--sequence-channel", "3"});
    auto plain = start({"--rate", "120", "--seed", "5"});
    ASSERT_TRUE(numbered.port->isOpen());
    ASSERT_TRUE(plain.port->isOpen());
    const auto frames =
        framesOf(numbered.port->readAtLeast(kFrames * kFrameSize, Clock::now() + 20s));
    // The plain run has been filling its terminal unread while the long read went on. Its oldest
    // 64 frames are still at the front, so this read hardly has to wait.
    const auto reference = framesOf(plain.port->readAtLeast(64 * kFrameSize, Clock::now() + 5s));
    ASSERT_GE(frames.size(), kFrames);
    ASSERT_GE(reference.size(), 64u);

    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_TRUE(frames[i].markersRight());
        ASSERT_EQ(frames[i].counter(), i) << "a frame was dropped; the check below needs all";
        // Ten bits hold 0 to 1023: frame 1023 reads 1023, frame 1024 reads 0 and frame 1029 reads
        // 5.
        EXPECT_EQ(frames[i].reading(3), static_cast<int>(i % 1024));
    }
    EXPECT_EQ(frames[1024].reading(3), 0);
    // The other channels read what the same seed gives without the option.
    for (std::size_t i = 0; i < reference.size(); ++i) {
        for (std::size_t c : {1u, 2u, 4u, 5u}) {
            EXPECT_EQ(frames[i].reading(c), reference[i].reading(c)) << "frame " << i;
        }
    }
}

// One run and what it may deliver: the simulator gets `args`, the test reads for `window`, and the
// number of whole frames must lie between the two bounds, both included. At 120 a second, 3 s
// would bring about 360 frames, and 60 to 400 are accepted.
struct RateCase {
    const char* name;
    std::vector<std::string> args;
    std::chrono::milliseconds window;
    std::size_t atLeast;
    std::size_t atMost;
};

// gtest finds this function by the argument's type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardSimulatorRate : public ::testing::TestWithParam<RateCase> {};

// Counts, not timings: the bounds are far apart so a busy machine does not fail them.
TEST_P(BoardSimulatorRate, SendsAboutTheChosenNumberOfFrames) {
    const RateCase& c = GetParam();
    auto r = start(c.args);
    ASSERT_TRUE(r.port->isOpen());
    const auto deadline = Clock::now() + c.window;
    Bytes all;
    // One deadline serves all the reads, so the loop as a whole lasts one window, however many
    // chunks arrive.
    while (auto chunk = r.port->read(deadline)) {
        all.insert(all.end(), chunk->bytes.begin(), chunk->bytes.end());
    }
    const auto frames = framesOf(all);
    EXPECT_GE(frames.size(), c.atLeast);
    EXPECT_LE(frames.size(), c.atMost);
    for (const auto& f : frames) {
        EXPECT_TRUE(f.markersRight());
    }
}

// At 0.5 a second the frames are two seconds apart, so 2.5 s can hold one or two of them. The case
// without arguments pins the simulator's default rate. The function at the end makes the name of
// each case a part of its test's name.
INSTANTIATE_TEST_SUITE_P(Rates, BoardSimulatorRate,
                         ::testing::Values(RateCase{"FullLine", {"--rate", "120"}, 3000ms, 60, 400},
                                           RateCase{"Default", {}, 2500ms, 2, 4},
                                           RateCase{"Slow", {"--rate", "0.5"}, 2500ms, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BoardSimulator, SplitModeDeliversAFrameInTwoReadsAPollApart) {
    auto r = start({"--mode", "split", "--seed", "3"});
    ASSERT_TRUE(r.port->isOpen());
    std::vector<Port::Chunk> chunks;
    const auto deadline = Clock::now() + 6s;
    bool found = false;
    // Goes through neighbouring pairs of reads until one of 10 bytes is followed by one of 6. The
    // first reads may be grouped otherwise, as bytes may have piled up before the test began to
    // read.
    while (!found) {
        auto chunk = r.port->read(deadline);
        ASSERT_TRUE(chunk.has_value()) << "no 10 + 6 split seen";
        chunks.push_back(std::move(*chunk));
        if (chunks.size() < 2) {
            continue;
        }
        // These references into the vector hold for the rest of this turn only: the next push_back
        // may move its elements.
        const auto& head = chunks[chunks.size() - 2];
        const auto& tail = chunks.back();
        if (head.bytes.size() == 10 && tail.bytes.size() == 6) {
            found = true;
            EXPECT_EQ(head.bytes[0], vesta::link::kStartMarker);
            EXPECT_EQ(tail.bytes[2], vesta::link::kSecondMarker); // offset 12 of the frame
            // Both times were taken as the reads returned, so this is the pause as a reading
            // program meets it.
            const auto gap = tail.at - head.at;
            EXPECT_GT(gap, 200ms);
            EXPECT_LT(gap, 1000ms);
        }
    }
}

TEST(BoardSimulator, WrongMarkerModeSpoilsEveryOtherFrame) {
    auto r = start({"--mode", "wrong-marker", "--rate", "20"});
    ASSERT_TRUE(r.port->isOpen());
    const auto frames = framesOf(r.port->readAtLeast(8 * kFrameSize, Clock::now() + 5s));
    ASSERT_GE(frames.size(), 8u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(frames[i].bytes[0], vesta::link::kStartMarker);
        EXPECT_EQ(frames[i].counter(), i);
        // Compares two truth values, so it fails both for a right marker in an odd frame and for a
        // wrong one in an even frame. Frames 0, 2, 4 must be right and 1, 3, 5 spoiled, while the
        // start marker and the number stay right in all of them.
        EXPECT_EQ(frames[i].bytes[12] == vesta::link::kSecondMarker, i % 2 == 0);
    }
}

TEST(BoardSimulator, DoubleModeWritesTwoFramesAtOnce) {
    auto r = start({"--mode", "double", "--rate", "8"});
    ASSERT_TRUE(r.port->isOpen());
    const auto deadline = Clock::now() + 5s;
    int pairs = 0;
    while (pairs < 3) {
        auto chunk = r.port->read(deadline);
        ASSERT_TRUE(chunk.has_value()) << "only " << pairs << " reads of two frames";
        // A read may have caught more than one write while the test was starting.
        ASSERT_EQ(chunk->bytes.size() % (2 * kFrameSize), 0u);
        const auto frames = framesOf(chunk->bytes);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_TRUE(frames[i].markersRight());
            if (i > 0) {
                // Holds inside one read only; nothing is compared from one read to the next.
                EXPECT_EQ(frames[i].counter(), frames[i - 1].counter() + 1);
            }
        }
        // Only a read of exactly two frames shows that they were written together. One of four,
        // say, passes the checks above but does not count towards the three pairs.
        if (frames.size() == 2) {
            ++pairs;
        }
    }
}

TEST(BoardSimulator, NoiseModeSendsRandomBytesAtTheFrameByteRate) {
    auto r = start({"--mode", "noise", "--rate", "40", "--seed", "9"});
    ASSERT_TRUE(r.port->isOpen());
    const Bytes noise = r.port->readAtLeast(40 * kFrameSize, Clock::now() + 5s);
    ASSERT_GE(noise.size(), 40 * kFrameSize);
    // With 16-byte frames this is at least 640 bytes. That many random ones show about 235 of the
    // 256 values on average, so 128 leaves a wide margin, while a short repeated pattern would
    // fail.
    EXPECT_GT(std::set<std::uint8_t>(noise.begin(), noise.end()).size(), 128u);
    const auto blocks = framesOf(noise);
    // Random bytes match both markers about once in 65,536 blocks. One such accident among some 40
    // blocks is let through, two are not.
    EXPECT_LT(std::count_if(blocks.begin(), blocks.end(),
                            [](const Frame& f) { return f.markersRight(); }),
              2);
}

TEST(BoardSimulator, CountStopsAfterThatManyFramesAndLetsThemBeRead) {
    auto r = start({"--count", "5", "--rate", "20"});
    ASSERT_TRUE(r.port->isOpen());
    Bytes all;
    const auto deadline = Clock::now() + 5s;
    // Reads on until the line ends rather than stopping after five frames, so that a sixth one
    // would be caught by the exact size below.
    while (auto chunk = r.port->read(deadline)) {
        all.insert(all.end(), chunk->bytes.begin(), chunk->bytes.end());
    }
    // A timeout ends the loop as well; this tells the two apart.
    EXPECT_TRUE(r.port->hungUp());
    ASSERT_EQ(all.size(), 5 * kFrameSize);
    const auto frames = framesOf(all);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].markersRight());
        EXPECT_EQ(frames[i].counter(), i);
    }
    const auto status = r.simulator->waitForExit(Clock::now() + 5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(BoardSimulator, UnplugEndsTheLineRemovesTheLinkAndExits) {
    TempDir dir;
    const auto link = dir.path() / "ttyBoard";
    auto r = start({"--rate", "10", "--unplug-after", "3", "--link", link.string()});
    ASSERT_TRUE(r.port->isOpen());
    // read_symlink gives the link's own text, which must be the very path printed on stdout.
    EXPECT_EQ(std::filesystem::read_symlink(link), r.path);

    ASSERT_TRUE(r.port->read(Clock::now() + 5s).has_value()) << "no frame before the unplug";
    EXPECT_TRUE(r.port->waitForHangUp(Clock::now() + 5s));
    // After the line is gone, reads keep failing or reporting its end; no more bytes come.
    std::array<std::uint8_t, 64> buffer{};
    // The port does not block, so this returns at once; 0 for the end of the line and -1 for an
    // error both pass.
    EXPECT_LE(::read(r.port->fd(), buffer.data(), buffer.size()), 0);

    const auto status = r.simulator->waitForExit(Clock::now() + 5s);
    ASSERT_TRUE(status.has_value()) << "the simulator kept running after the unplug";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(linkExists(link));
    // The process has ended, so the pipe is at its end and this does not wait. The path line read
    // by start() must have been the only output.
    EXPECT_EQ(r.simulator->restOfStdout(), "");
}

TEST(BoardSimulator, ReplugBringsTheSameNameBack) {
    TempDir dir;
    const auto link = dir.path() / "ttyBoard";
    auto r = start({"--rate", "10", "--unplug-after", "3", "--replug-after-ms", "800", "--link",
                    link.string()});
    ASSERT_TRUE(r.port->isOpen());
    ASSERT_TRUE(r.port->waitForHangUp(Clock::now() + 5s));
    // The link has to be seen gone before it is seen back, otherwise the old link would pass for
    // the new one. It stays away for 800 ms, and waitFor looks about every 5 ms.
    EXPECT_TRUE(waitFor([&] { return !linkExists(link); }, Clock::now() + 2s))
        << "the link stayed while unplugged";
    ASSERT_TRUE(waitFor([&] { return linkExists(link); }, Clock::now() + 5s))
        << "the link did not come back";

    // The first port stays hung up after the replug, so the link's name has to be opened anew to
    // reach the new terminal.
    Port again(link.string());
    ASSERT_TRUE(again.isOpen()) << std::strerror(errno);
    const auto frames = framesOf(again.readAtLeast(2 * kFrameSize, Clock::now() + 5s));
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(frames[0].markersRight());
    EXPECT_GE(frames[0].counter(), 3u); // the board carries on where it stopped
    // With a deadline of now this is a single look, and no status means that the simulator still
    // runs.
    EXPECT_EQ(r.simulator->waitForExit(Clock::now()), std::nullopt) << "it should stream on";
}

// The parameter is the number of the signal to send.
class BoardSimulatorSignal : public ::testing::TestWithParam<int> {};

TEST_P(BoardSimulatorSignal, EndsCleanlyAndRemovesTheLink) {
    TempDir dir;
    const auto link = dir.path() / "ttyBoard";
    auto r = start({"--rate", "50", "--link", link.string()});
    ASSERT_TRUE(r.port->isOpen());
    // A frame and the link are waited for first, so the signal meets a simulator in full stream
    // that has something to clean up.
    ASSERT_TRUE(r.port->read(Clock::now() + 5s).has_value());
    ASSERT_TRUE(linkExists(link));

    ::kill(r.simulator->pid(), GetParam());
    const auto status = r.simulator->waitForExit(Clock::now() + 5s);
    ASSERT_TRUE(status.has_value());
    // A process killed by a signal has WIFEXITED false, so this passes only if the simulator
    // caught the signal and ended by itself with 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(linkExists(link));
}

INSTANTIATE_TEST_SUITE_P(Signals, BoardSimulatorSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Interrupt");
                         });

TEST(BoardSimulator, ALinkLeftByAnEarlierRunIsReplaced) {
    TempDir dir;
    const auto link = dir.path() / "ttyBoard";
    // This link leads nowhere, yet its name is taken: making a new link there fails unless the old
    // one is removed first.
    std::filesystem::create_symlink("/dev/nonexistent-board", link);
    auto r = start({"--link", link.string()});
    ASSERT_TRUE(r.port->isOpen());
    EXPECT_EQ(std::filesystem::read_symlink(link), r.path);
}

// Nobody reads: once the terminal's buffer is full, whole frames are dropped and the stream
// goes on with later frames, never with a torn one.
TEST(BoardSimulator, AFullBufferDropsWholeFrames) {
    auto r = start({"--rate", "120"});
    ASSERT_TRUE(r.port->isOpen());
    // A pseudo-terminal holds a little under 17 KB, about 9 s of the full rate; leave it unread
    // for longer than that. The wait is the set-up; the check is the stream below.
    EXPECT_EQ(r.simulator->waitForExit(Clock::now() + 12s), std::nullopt);

    // Asks for far more than the terminal holds, so the read goes on until its 3 s are over. It
    // takes the backlog first and then frames sent after room was made, and the jump in the
    // numbers lies between the two.
    const Bytes all = r.port->readAtLeast(4000 * kFrameSize, Clock::now() + 3s);
    // A torn frame would leave a remainder here, or shift the markers of the frames behind it and
    // fail the check in the loop.
    ASSERT_EQ(all.size() % kFrameSize, 0u);
    const auto backlog = framesOf(all);
    ASSERT_FALSE(backlog.empty());
    bool gap = false;
    for (std::size_t i = 0; i < backlog.size(); ++i) {
        ASSERT_TRUE(backlog[i].markersRight()) << "frame " << i;
        // A step of more than one is a place where frames were dropped, for example from 1060 to
        // 1440. The numbers must still rise there, as a repeated or older frame would mean a
        // muddled stream.
        if (i > 0 && backlog[i].counter() != backlog[i - 1].counter() + 1) {
            EXPECT_GT(backlog[i].counter(), backlog[i - 1].counter());
            gap = true;
        }
    }
    EXPECT_TRUE(gap) << "no frame was dropped in " << backlog.size();

    // The reader caught up: fresh frames follow whole.
    const auto fresh = framesOf(r.port->readAtLeast(10 * kFrameSize, Clock::now() + 5s));
    ASSERT_GE(fresh.size(), 10u);
    EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](auto& f) { return f.markersRight(); }));
}

// What the program writes to the board is read and forgotten, so its writes never jam.
TEST(BoardSimulator, BytesSentToTheBoardAreSwallowed) {
    auto r = start({"--rate", "20"});
    ASSERT_TRUE(r.port->isOpen());
    // Much more than the terminal's buffer takes, so the whole of it can be sent only if the
    // simulator keeps reading.
    const Bytes junk(64 * 1024, 0x55);
    std::size_t sent = 0;
    const auto deadline = Clock::now() + 5s;
    while (sent < junk.size() && Clock::now() < deadline) {
        // A write that does not block takes only what fits, so poll waits for room and `sent`
        // moves on by what was really taken. A failed write is tried again until the deadline.
        pollfd p{r.port->fd(), POLLOUT, 0};
        if (::poll(&p, 1, msLeft(deadline)) > 0) {
            const ssize_t n = ::write(r.port->fd(), junk.data() + sent, junk.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            }
        }
    }
    EXPECT_EQ(sent, junk.size());
    // Nothing was read while the junk went out, so these may be older frames that waited in the
    // terminal; they must be whole all the same.
    const auto frames = framesOf(r.port->readAtLeast(4 * kFrameSize, Clock::now() + 5s));
    ASSERT_GE(frames.size(), 4u);
    EXPECT_TRUE(frames.back().markersRight());
}

// "--rate", "0" becomes rate_0: test names allow letters, digits and underscores only.
std::string argumentsName(const std::vector<std::string>& args) {
    std::string name;
    for (const auto& a : args) {
        if (!name.empty()) {
            name.push_back('_');
        }
        // Dashes and dots fall away, so "--replug-after-ms", "100" becomes replugafterms_100. Two
        // lists that differ only in such characters would get the same name, and gtest wants the
        // names in a suite to be unique.
        for (char c : a) {
            // isalnum is defined only for values of unsigned char and EOF, and a plain char may be
            // negative.
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name.push_back(c);
            }
        }
    }
    return name;
}

// The parameter is a whole command line, without the program's name.
class BoardSimulatorUsage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BoardSimulatorUsage, RefusesBadOptionsWithoutOpeningATerminal) {
    // start() would not do here: it expects a path on stdout and opens it, while this run must not
    // offer one.
    Simulator simulator(GetParam());
    EXPECT_EQ(simulator.restOfStdout(), "");
    const auto status = simulator.waitForExit(Clock::now() + 5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    // The code 2 also tells a refusal from 127, with which the forked child ends if the program
    // could not be run at all.
    EXPECT_EQ(WEXITSTATUS(*status), 2);
}

// Some values lie just outside a range: 121 where 120 is still accepted, channels 0 and 6 around 1
// to 5. Others are not numbers, lack their value or name an unknown mode or option. A replug is
// refused both alone and with an unplug but no link, as the returning terminal needs a name to be
// found by.
INSTANTIATE_TEST_SUITE_P(BadOptions, BoardSimulatorUsage,
                         ::testing::Values(std::vector<std::string>{"--rate", "0"},
                                           std::vector<std::string>{"--rate", "121"},
                                           std::vector<std::string>{"--rate", "fast"},
                                           std::vector<std::string>{"--count", "0"},
                                           std::vector<std::string>{"--mode", "loud"},
                                           std::vector<std::string>{"--seed"},
                                           std::vector<std::string>{"--replug-after-ms", "100"},
                                           std::vector<std::string>{"--unplug-after", "2",
                                                                    "--replug-after-ms", "100"},
                                           std::vector<std::string>{"--sequence-channel", "0"},
                                           std::vector<std::string>{"--sequence-channel", "6"},
                                           std::vector<std::string>{"--sequence-channel", "two"},
                                           std::vector<std::string>{"--colour", "red"}),
                         [](const auto& info) { return argumentsName(info.param); });

} // namespace
} // namespace vesta::test
