#include "core/acquisition.h"
#include "link/serial_port.h"
#include "tests/support/borrowed_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/still_clock.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesta::link {
namespace {

using core::Indicator;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Generous: a pseudo-terminal hands bytes over within microseconds, but a loaded machine may
// be slow to schedule us.
constexpr auto kDeadline = 10s;

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Reads until `wanted` bytes have come or the deadline passes.
Bytes readUntil(SerialPort& port, std::size_t wanted) {
    Bytes received;
    std::array<std::uint8_t, 1024> chunk{};
    const auto giveUp = Clock::now() + kDeadline;
    while (received.size() < wanted && Clock::now() < giveUp) {
        const auto got = port.read(chunk);
        if (!got) {
            break;
        }
        received.insert(received.end(), chunk.begin(), chunk.begin() + static_cast<long>(*got));
        if (*got == 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
    return received;
}

// Runs `body` in a child process, for what must not happen to the test process itself (a
// session of its own, a controlling terminal), and returns what it answered; "the child died"
// when it did not finish.
std::string inChild(const std::function<std::string()>& body) {
    int answer[2];
    if (::pipe(answer) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(answer[0]);
        ::close(answer[1]);
        return "no child";
    }
    if (child == 0) {
        ::close(answer[0]);
        const std::string text = body();
        const ssize_t wrote = ::write(answer[1], text.data(), text.size());
        ::_exit(wrote == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(answer[0], buffer, sizeof buffer)) != 0) {
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(answer[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child died";
}

// Every field of a terminal's settings, so that two can be compared and a difference shown.
std::string settingsText(const termios& t) {
    std::string text =
        "iflag " + std::to_string(t.c_iflag) + " oflag " + std::to_string(t.c_oflag) + " cflag " +
        std::to_string(t.c_cflag) + " lflag " + std::to_string(t.c_lflag) + " ispeed " +
        std::to_string(cfgetispeed(&t)) + " ospeed " + std::to_string(cfgetospeed(&t)) + " cc";
    for (const cc_t c : t.c_cc) {
        text += " " + std::to_string(c);
    }
    return text;
}

class PosixSerialPortPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.isOpen()) << "openpty failed"; }

    // The whole opening attempt, as the window makes it.
    bool openConfigured(SerialPort& target) {
        return attemptOn(target, pty.slavePath()) == Indicator::Open;
    }
    // An attempt on a port the test holds; the indicator it leaves.
    static Indicator attemptOn(SerialPort& target, const std::string& name) {
        const test::StillClock clock;
        core::Acquisition opening(test::borrow(target), clock);
        return opening.attempt(name).indicator;
    }
    Indicator indicator() const { return acquisition.linkState().indicator; }
    // The poll that finds the device gone, and lets the port go as a lost one.
    bool lostOnNextPoll() { return acquisition.receive({}).linkChanged; }

    // The terminal's settings as the board's end sees them: the pair's master.
    std::string settingsSeenByTheBoard() const {
        termios attributes{};
        if (::tcgetattr(pty.masterFd(), &attributes) != 0) {
            return std::string("unreadable: ") + std::strerror(errno);
        }
        return settingsText(attributes);
    }

    termios slaveAttributes() const {
        termios attributes{};
        EXPECT_EQ(::tcgetattr(pty.slaveFd(), &attributes), 0);
        return attributes;
    }

    test::PtyPair pty;
    std::unique_ptr<SerialPort> port = makeSystemSerialPort();
    test::StillClock clock;
    // The program's connection steps over the test's port.
    core::Acquisition acquisition{test::borrow(*port), clock};
};

TEST_F(PosixSerialPortPty, OpensByPathAndAppliesTheBoardLineRaw) {
    // Settings the program does not change must survive the configuration.
    termios before = slaveAttributes();
    before.c_iflag |= IXOFF;
    before.c_cflag |= HUPCL;
    before.c_cc[VKILL] = 0x07;
    ASSERT_EQ(::tcsetattr(pty.slaveFd(), TCSANOW, &before), 0);

    ASSERT_TRUE(openConfigured(*port));

    const termios after = slaveAttributes();
    EXPECT_EQ(cfgetospeed(&after), B19200);
    EXPECT_EQ(cfgetispeed(&after), B19200);
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(after.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | BRKINT | PARMRK), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_cc[VMIN], 0);
    EXPECT_EQ(after.c_cc[VTIME], 0);

    EXPECT_NE(after.c_iflag & IXOFF, 0u);
    EXPECT_NE(after.c_cflag & HUPCL, 0u);
    EXPECT_EQ(after.c_cc[VKILL], 0x07);

    const auto line = port->readLineSettings();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->baudRate, 19200u);
    EXPECT_EQ(line->byteSize, 8);
    EXPECT_EQ(line->parity, 0);
    EXPECT_EQ(line->stopBits, 0);
    const auto timeouts = port->readTimeouts();
    ASSERT_TRUE(timeouts.has_value());
    EXPECT_EQ(timeouts->readInterval, kMaxDword);
    EXPECT_EQ(timeouts->readTotalMultiplier, 0u);
    EXPECT_EQ(timeouts->readTotalConstant, 0u);
}

TEST_F(PosixSerialPortPty, LineSettingsReadBackAsApplied) {
    ASSERT_TRUE(port->open(pty.slavePath()));
    ASSERT_TRUE(port->applyLineSettings({9600, 8, 0, 2}));
    const auto line = port->readLineSettings();
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->baudRate, 9600u);
    EXPECT_EQ(line->byteSize, 8);
    EXPECT_EQ(line->parity, 0);
    EXPECT_EQ(line->stopBits, 2);
}

TEST_F(PosixSerialPortPty, ALineTheDriverWillNotTakeIsAFailure) {
    ASSERT_TRUE(port->open(pty.slavePath()));
    // A pseudo-terminal always carries eight bits without parity, whatever it is asked.
    EXPECT_FALSE(port->applyLineSettings({9600, 7, 2, 0}));
    EXPECT_FALSE(port->applyLineSettings({12345, 8, 0, 0}));
    EXPECT_FALSE(port->applyLineSettings({19200, 9, 0, 0}));
    EXPECT_FALSE(port->applyLineSettings({19200, 8, 7, 0}));
    EXPECT_FALSE(port->applyLineSettings({19200, 8, 0, 1}));
}

TEST_F(PosixSerialPortPty, WriteTimeoutsAreCarriedThrough) {
    ASSERT_TRUE(port->open(pty.slavePath()));
    ASSERT_TRUE(port->applyTimeouts({kMaxDword, 0, 0, 123, 4567}));
    const auto timeouts = port->readTimeouts();
    ASSERT_TRUE(timeouts.has_value());
    EXPECT_EQ(timeouts->writeTotalMultiplier, 123u);
    EXPECT_EQ(timeouts->writeTotalConstant, 4567u);
}

TEST_F(PosixSerialPortPty, EveryByteArrivesUnchanged) {
    ASSERT_TRUE(openConfigured(*port));
    // Every byte value, then the ones a cooked terminal would act on, in a row: CR, LF, NUL,
    // the start marker 22 (literal-next), interrupt, end-of-file, XON/XOFF, erase.
    Bytes sent;
    for (int value = 0; value < 256; ++value) {
        sent.push_back(static_cast<std::uint8_t>(value));
    }
    for (std::uint8_t value : {0x0D, 0x0A, 0x00, 0x0D, 0x0D, 0x0A, 0x0A, 0x16, 0x16, 0x03, 0x04,
                               0x11, 0x13, 0x7F, 0xFF, 0x00, 0xFF, 0x1C, 0x1A}) {
        sent.push_back(value);
    }
    ASSERT_TRUE(pty.write(sent));
    EXPECT_EQ(readUntil(*port, sent.size()), sent);
}

TEST_F(PosixSerialPortPty, AReadOnAnEmptyLineReturnsNothingAtOnce) {
    ASSERT_TRUE(openConfigured(*port));
    std::array<std::uint8_t, 1024> chunk{};
    const auto started = Clock::now();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(port->read(chunk), std::optional<std::size_t>(0));
    }
    // Far more than a hundred reads that do not wait can take; a single waiting read would
    // pass it.
    EXPECT_LT(Clock::now() - started, 2s);
}

TEST_F(PosixSerialPortPty, AReadTakesNoMoreThanOffered) {
    ASSERT_TRUE(openConfigured(*port));
    ASSERT_TRUE(pty.write(std::string_view("0123456789")));
    std::array<std::uint8_t, 4> small{};
    Bytes received;
    const auto giveUp = Clock::now() + kDeadline;
    while (received.size() < 10 && Clock::now() < giveUp) {
        const auto got = port->read(small);
        ASSERT_TRUE(got.has_value());
        ASSERT_LE(*got, small.size());
        received.insert(received.end(), small.begin(), small.begin() + static_cast<long>(*got));
    }
    EXPECT_EQ(std::string(received.begin(), received.end()), "0123456789");
}

TEST_F(PosixSerialPortPty, ASecondOpenFailsWhileThePortIsHeld) {
    ASSERT_TRUE(port->open(pty.slavePath()));
    EXPECT_FALSE(port->open(pty.slavePath())) << "the same object opened twice";

    auto other = makeSystemSerialPort();
    EXPECT_FALSE(other->open(pty.slavePath()));
    EXPECT_FALSE(other->isOpen());

    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(other->open(pty.slavePath()));
}

TEST_F(PosixSerialPortPty, ASecondOpeningAttemptLeavesTheFirstPortWorking) {
    ASSERT_TRUE(openConfigured(*port));
    auto other = makeSystemSerialPort();
    EXPECT_EQ(attemptOn(*other, pty.slavePath()), Indicator::Trying);

    ASSERT_TRUE(pty.write(std::string_view("\x16hello")));
    const Bytes received = readUntil(*port, 6);
    EXPECT_EQ(std::string(received.begin(), received.end()), "\x16hello");
}

TEST_F(PosixSerialPortPty, NamesThatAreNotTheDeviceFail) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string folder = directory.path().toStdString();
    const std::vector<std::string> names{
        "",
        "   ",
        folder + "/no-such-device",
        folder,
        " " + pty.slavePath(),
        pty.slavePath() + " ",
        pty.slavePath() + std::string(1, '\0'),
    };
    const std::size_t descriptors = openDescriptors();
    for (const auto& name : names) {
        EXPECT_FALSE(port->open(name)) << "'" << name << "'";
        EXPECT_FALSE(port->isOpen());
    }
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(PosixSerialPortPty, ARegularFileOpensButFailsAtTheSettings) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath("not-a-port");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x16\x00\x21", 3));
    }
    const std::string name = path.toStdString();

    ASSERT_TRUE(port->open(name));
    EXPECT_FALSE(port->readLineSettings().has_value());
    EXPECT_FALSE(port->readTimeouts().has_value());
    EXPECT_FALSE(port->applyLineSettings({19200, 8, 0, 0}));
    port->close();

    // The opening attempt gives up and lets the file go.
    const std::size_t descriptors = openDescriptors();
    acquisition.attempt(name);
    EXPECT_EQ(indicator(), Indicator::Trying);
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(PosixSerialPortPty, AHungUpLineIsGoneFromTheFirstReadWithoutWaiting) {
    ASSERT_TRUE(openConfigured(*port));
    ASSERT_TRUE(pty.write(std::string_view("\x16\x01")));
    ASSERT_EQ(readUntil(*port, 2).size(), 2u);

    // The terminal end stays open on our side (the pair keeps one), so only the hang-up tells:
    // the descriptor reads 0 bytes from now on, as a quiet line does.
    pty.closeMaster();
    std::array<std::uint8_t, 1024> chunk{};
    const auto started = Clock::now();
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(port->read(chunk).has_value()) << "read " << i;
    }
    EXPECT_LT(Clock::now() - started, 2s);
    // Telling is not releasing: that is the caller's to do.
    EXPECT_TRUE(port->isOpen());

    acquisition.close();
    EXPECT_FALSE(port->isOpen());

    test::PtyPair replugged;
    ASSERT_TRUE(replugged.isOpen());
    acquisition.open(replugged.slavePath());
    ASSERT_EQ(indicator(), Indicator::Open);
    ASSERT_TRUE(replugged.write(std::string_view("\x16\x02\x0D\x0A")));
    EXPECT_EQ(readUntil(*port, 4), (Bytes{0x16, 0x02, 0x0D, 0x0A}));
}

// A hang-up that leaves the node in place, as a modem line's or a USB adapter's driver hangs
// up a line it cannot carry on: the name still leads to the device, so only the hang-up tells.
TEST_F(PosixSerialPortPty, AHangUpThatLeavesTheNodeIsGone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hanging up a terminal (TIOCVHANGUP) takes root";
    }
    ASSERT_TRUE(openConfigured(*port));
    ASSERT_TRUE(pty.write(std::string_view("\x16\x01")));
    ASSERT_EQ(readUntil(*port, 2).size(), 2u);
    struct stat before {};
    ASSERT_EQ(::stat(pty.slavePath().c_str(), &before), 0);

    ASSERT_EQ(::ioctl(pty.slaveFd(), TIOCVHANGUP), 0) << std::strerror(errno);
    struct stat after {};
    ASSERT_EQ(::stat(pty.slavePath().c_str(), &after), 0) << "the node went with the hang-up";
    ASSERT_EQ(after.st_rdev, before.st_rdev);

    std::array<std::uint8_t, 1024> chunk{};
    EXPECT_FALSE(port->read(chunk).has_value()) << "the hung-up line reads as a quiet one";
    EXPECT_TRUE(lostOnNextPoll());
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(indicator(), Indicator::Trying);

    // The node leads to a terminal that can be opened again, and the board's bytes come.
    ASSERT_TRUE(openConfigured(*port));
    ASSERT_TRUE(pty.write(std::string_view("\x16\x02")));
    EXPECT_EQ(readUntil(*port, 2), (Bytes{0x16, 0x02}));
}

// A read that fails with EIO while the name still leads to the device. The kernel gives EIO
// to a read of a controlling terminal from a process group in the background that ignores
// SIGTTIN, so a child that has the port open makes the line its controlling terminal and hands
// the foreground to another group of its session.
TEST_F(PosixSerialPortPty, AReadThatFailsWithEioIsGone) {
    const std::string answer = inChild([this]() -> std::string {
        if (!openConfigured(*port)) {
            return "the port did not open";
        }
        if (::setsid() < 0 || ::ioctl(pty.slaveFd(), TIOCSCTTY, 0) != 0) {
            return std::string("no controlling terminal: ") + std::strerror(errno);
        }
        std::signal(SIGTTIN, SIG_IGN);
        int hold[2];
        if (::pipe(hold) != 0) {
            return "no pipe";
        }
        const pid_t foreground = ::fork();
        if (foreground == 0) {
            // Waits in its own group until the pipe closes with the child.
            ::setpgid(0, 0);
            ::close(hold[1]);
            char byte = 0;
            while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(hold[0]);
        std::string result;
        if (foreground < 0 || ::setpgid(foreground, foreground) != 0 ||
            ::tcsetpgrp(pty.slaveFd(), foreground) != 0) {
            result = std::string("no foreground group: ") + std::strerror(errno);
        } else {
            std::array<std::uint8_t, 1024> chunk{};
            struct stat node {};
            errno = 0;
            const ssize_t direct = ::read(pty.slaveFd(), chunk.data(), chunk.size());
            if (direct >= 0 || errno != EIO) {
                result = std::string("a read of the line did not fail with EIO: ") +
                         std::to_string(direct) + " " + std::strerror(errno);
            } else if (::stat(pty.slavePath().c_str(), &node) != 0) {
                result = "the node went";
            } else {
                result = port->read(chunk).has_value() ? "read as a live line" : "gone";
            }
        }
        ::close(hold[1]);
        if (foreground > 0) {
            ::waitpid(foreground, nullptr, 0);
        }
        return result;
    });
    EXPECT_EQ(answer, "gone");
}

// The terminal the program runs in is no port: opened and set raw, it would lose its echo and
// Ctrl-C for the user who started the program. A child in a session of its own is given the
// terminal, as its controlling terminal or only as its standard input, and tries every name
// that leads to it; another terminal opens all the same.
enum class OwnTerminal { Controlling, StandardInput };

std::string nameOf(OwnTerminal given) {
    return given == OwnTerminal::Controlling ? "Controlling" : "StandardInput";
}

std::ostream& operator<<(std::ostream& out, OwnTerminal given) {
    return out << nameOf(given);
}

class PosixSerialPortOwnTerminal : public PosixSerialPortPty,
                                   public ::testing::WithParamInterface<OwnTerminal> {};

TEST_P(PosixSerialPortOwnTerminal, IsRefusedByEveryNameAndLeftAsItWas) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string link = directory.filePath("ttyOWN").toStdString();
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    test::PtyPair board;
    ASSERT_TRUE(board.isOpen());
    const std::string settings = settingsSeenByTheBoard();

    std::vector<std::string> names{pty.slavePath(), link};
    if (GetParam() == OwnTerminal::Controlling) {
        names.push_back("/dev/tty");
    }
    const std::string answer = inChild([&]() -> std::string {
        if (::setsid() < 0) {
            return "no session";
        }
        if (GetParam() == OwnTerminal::Controlling) {
            if (::ioctl(pty.slaveFd(), TIOCSCTTY, 0) != 0) {
                return std::string("no controlling terminal: ") + std::strerror(errno);
            }
        } else if (::dup2(pty.slaveFd(), STDIN_FILENO) != STDIN_FILENO) {
            return "no standard input";
        }
        std::string result;
        for (const std::string& name : names) {
            attemptOn(*port, name);
            result += name + (port->isOpen() ? " opened; " : " refused; ");
            port->close();
        }
        attemptOn(*port, board.slavePath());
        result += std::string("another terminal ") + (port->isOpen() ? "opened" : "refused");
        return result;
    });

    std::string expected;
    for (const std::string& name : names) {
        expected += name + " refused; ";
    }
    EXPECT_EQ(answer, expected + "another terminal opened");
    EXPECT_EQ(settingsSeenByTheBoard(), settings);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(pty.slaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the terminal was left marked for exclusive use";
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixSerialPortOwnTerminal,
                         ::testing::Values(OwnTerminal::Controlling, OwnTerminal::StandardInput),
                         [](const auto& info) { return nameOf(info.param); });

// A terminal that another session works in, with a foreground group (the terminal the program
// was started from with setsid and its standard streams elsewhere, or a login's): no port,
// though it is not the program's own. Once that session is gone it opens.
TEST_F(PosixSerialPortPty, AnotherSessionsTerminalIsRefused) {
    const std::string settings = settingsSeenByTheBoard();
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t session = ::fork();
    ASSERT_GE(session, 0);
    if (session == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const char answer = ::setsid() >= 0 && ::ioctl(pty.slaveFd(), TIOCSCTTY, 0) == 0 &&
                                    ::tcgetpgrp(pty.slaveFd()) == ::getpgrp()
                                ? 'y'
                                : 'n';
        if (::write(ready[1], &answer, 1) != 1) {
            ::_exit(1);
        }
        char byte = 0;
        while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char answer = 0;
    while (::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y') << "the child did not make the terminal its own";
    const bool openedWhileHeld = openConfigured(*port);
    port->close();
    ::close(release[1]);
    int status = 0;
    while (::waitpid(session, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_FALSE(openedWhileHeld);
    EXPECT_EQ(settingsSeenByTheBoard(), settings);
    EXPECT_TRUE(openConfigured(*port)) << "the terminal of a session that has ended";
}

// However the port is let go, the line gets back the settings it had before the opening, as
// the board's end of it sees them: a terminal left raw has no echo and no Ctrl-C.
enum class LetGo { Close, Loss, Quit };

std::string nameOf(LetGo way) {
    switch (way) {
    case LetGo::Close:
        return "Close";
    case LetGo::Loss:
        return "Loss";
    case LetGo::Quit:
        break;
    }
    return "Quit";
}

std::ostream& operator<<(std::ostream& out, LetGo way) {
    return out << nameOf(way);
}

class PosixSerialPortLetGo : public PosixSerialPortPty,
                             public ::testing::WithParamInterface<LetGo> {};

TEST_P(PosixSerialPortLetGo, TheLineGetsItsSettingsBack) {
    // A cooked terminal at another speed, so that speed, flags and characters all must come back.
    termios cooked = slaveAttributes();
    cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 3;
    ASSERT_EQ(cfsetspeed(&cooked, B9600), 0);
    ASSERT_EQ(::tcsetattr(pty.slaveFd(), TCSANOW, &cooked), 0);
    const std::string before = settingsSeenByTheBoard();

    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string name = directory.filePath("ttyBOARD").toStdString();
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), name.c_str()), 0);
    acquisition.attempt(name);
    ASSERT_EQ(indicator(), Indicator::Open);
    ASSERT_NE(settingsSeenByTheBoard(), before) << "the opening changed nothing to give back";

    switch (GetParam()) {
    case LetGo::Close:
        acquisition.close();
        break;
    case LetGo::Loss: {
        // The board's name goes while its terminal lives on: the next read tells, and the
        // port is let go as a lost one.
        ASSERT_EQ(::unlink(name.c_str()), 0);
        std::array<std::uint8_t, 16> chunk{};
        ASSERT_FALSE(port->read(chunk).has_value());
        ASSERT_TRUE(lostOnNextPoll());
        break;
    }
    case LetGo::Quit:
        port.reset();
        break;
    }
    EXPECT_EQ(settingsSeenByTheBoard(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixSerialPortLetGo,
                         ::testing::Values(LetGo::Close, LetGo::Loss, LetGo::Quit),
                         [](const auto& info) { return nameOf(info.param); });

// The name the port was opened by, a link as /dev/serial/by-id/ names are, changed under the
// open port while the device it first led to stays alive, on a quiet line and on a line that
// brings bytes to every read.
enum class NameChange { None, Removed, Repointed };

struct NameCase {
    const char* label;
    NameChange change;
    bool streaming;
};

std::ostream& operator<<(std::ostream& out, const NameCase& row) {
    return out << row.label;
}

class PosixSerialPortName : public PosixSerialPortPty,
                            public ::testing::WithParamInterface<NameCase> {
protected:
    // Sends a byte and waits until the terminal end holds it, so the next read is sure to get it.
    bool sendOne() {
        const std::uint8_t byte = 0x16;
        return pty.writeAndSettle({&byte, 1});
    }
};

TEST_P(PosixSerialPortName, TheDeviceIsGoneOnceTheNameLeadsElsewhere) {
    const NameCase& row = GetParam();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string name = directory.filePath("ttyBOARD").toStdString();
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), name.c_str()), 0);
    acquisition.attempt(name);
    ASSERT_EQ(indicator(), Indicator::Open);

    test::PtyPair other;
    ASSERT_TRUE(other.isOpen());
    if (row.change != NameChange::None) {
        ASSERT_EQ(::unlink(name.c_str()), 0);
    }
    if (row.change == NameChange::Repointed) {
        ASSERT_EQ(::symlink(other.slavePath().c_str(), name.c_str()), 0);
    }

    // A quiet line looks at the name on every read; a streaming one on every tenth (about
    // three seconds of 300 ms ticks).
    const int within = row.streaming ? 10 : 1;
    std::array<std::uint8_t, 1024> chunk{};
    int reads = 0;
    std::optional<std::size_t> got;
    do {
        if (row.streaming) {
            ASSERT_TRUE(sendOne());
        }
        got = port->read(chunk);
        ++reads;
        if (got) {
            EXPECT_EQ(*got, row.streaming ? 1u : 0u) << "read " << reads;
        }
    } while (got && reads < 50);

    if (row.change == NameChange::None) {
        EXPECT_TRUE(got.has_value()) << "a live line was reported gone at read " << reads;
    } else {
        EXPECT_FALSE(got.has_value()) << "the old device is still read after 50 reads";
        EXPECT_LE(reads, within);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PosixSerialPortName,
    ::testing::Values(NameCase{"QuietLineNameKept", NameChange::None, false},
                      NameCase{"StreamingNameKept", NameChange::None, true},
                      NameCase{"QuietLineNameRemoved", NameChange::Removed, false},
                      NameCase{"StreamingNameRemoved", NameChange::Removed, true},
                      NameCase{"QuietLineNameRepointed", NameChange::Repointed, false},
                      NameCase{"StreamingNameRepointed", NameChange::Repointed, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PosixSerialPortPty, ManyOpeningsAndClosingsLeakNoDescriptor) {
    auto rival = makeSystemSerialPort();
    const std::size_t descriptors = openDescriptors();
    for (int cycle = 0; cycle < 1000; ++cycle) {
        acquisition.open(pty.slavePath());
        ASSERT_EQ(indicator(), Indicator::Open) << "cycle " << cycle;
        ASSERT_FALSE(rival->open(pty.slavePath())) << "cycle " << cycle;
        acquisition.close();
        ASSERT_FALSE(port->isOpen());
    }
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(PosixSerialPortPty, ClosingWhatIsNotOpenIsHarmless) {
    port->close();
    EXPECT_FALSE(port->isOpen());
    std::array<std::uint8_t, 16> chunk{};
    EXPECT_FALSE(port->read(chunk).has_value());
    EXPECT_FALSE(port->readLineSettings().has_value());
}

} // namespace
} // namespace vesta::link
