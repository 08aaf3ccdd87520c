// Ended by a signal (a logout, a shutdown, Ctrl-C), the real program lets its port go as the
// close box does: the line gets back the settings it had, with no exclusive mark left on it.

#include "link/serial_port.h"
#include "tests/support/pty_pair.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>

namespace vesta::test {
namespace {

struct EndSignal {
    int number;
    const char* name;
};

void PrintTo(const EndSignal& s, std::ostream* out) {
    *out << s.name;
}

// The terminal's settings as the board's end sees them, every field.
std::string lineSettings(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        return "unreadable";
    }
    std::string text = std::to_string(t.c_iflag) + " " + std::to_string(t.c_oflag) + " " +
                       std::to_string(t.c_cflag) + " " + std::to_string(t.c_lflag) + " " +
                       std::to_string(cfgetispeed(&t)) + " " + std::to_string(cfgetospeed(&t));
    for (const cc_t c : t.c_cc) {
        text += " " + std::to_string(c);
    }
    return text;
}

// The real program on a pseudo-terminal in use as a terminal (9600 baud, cooked, with echo),
// named by a stored port name of its own, in a working folder of its own.
class ProgramOnLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.isOpen());
        termios cooked{};
        ASSERT_EQ(::tcgetattr(pty.slaveFd(), &cooked), 0);
        cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
        cooked.c_iflag |= ICRNL;
        cooked.c_oflag |= OPOST;
        ASSERT_EQ(cfsetspeed(&cooked, B9600), 0);
        ASSERT_EQ(::tcsetattr(pty.slaveFd(), TCSANOW, &cooked), 0);
        before = lineSettings(pty.masterFd());
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir(work.path()).mkpath("config/VestaLink"));
        QFile settings(work.filePath("config/VestaLink/VestaLink.conf"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray("[VestaLink]\nPORTA=") + pty.slavePath().c_str() + "\n");
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    // Starts the program and waits until it has opened the port: its first attempt comes about
    // 2 s after the start.
    void startAndOpen() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(work.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(VESTA_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted(10000));
        QDeadlineTimer opened(60000);
        while (lineSettings(pty.masterFd()) == before && !opened.hasExpired() &&
               program.state() == QProcess::Running) {
            QThread::msleep(20);
        }
        ASSERT_NE(lineSettings(pty.masterFd()), before) << "the program never opened the port";
    }

    void send(int signal) { ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0); }

    // The program has ended by its window and let the line go as it found it.
    void expectLetGo() {
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(lineSettings(pty.masterFd()), before);
        int exclusive = 0;
        ASSERT_EQ(::ioctl(pty.slaveFd(), TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0) << "the line was left marked for exclusive use";
        const auto next = link::makeSystemSerialPort();
        EXPECT_TRUE(next->open(pty.slavePath())) << "another holder cannot open the line";
    }

    PtyPair pty;
    std::string before;
    QTemporaryDir work;
    QProcess program;
};

class EndedBySignal : public ProgramOnLine, public ::testing::WithParamInterface<EndSignal> {};

TEST_P(EndedBySignal, TheProgramLetsThePortGoWithItsSettings) {
    startAndOpen();
    send(GetParam().number);
    expectLetGo();
}

// Started with the hang-up ignored (nohup), the program outlives the terminal it was started
// from, as asked; a SIGTERM still ends it through its window.
TEST_F(ProgramOnLine, AHangUpIgnoredAtTheStartStaysIgnored) {
    program.setChildProcessModifier([] { std::signal(SIGHUP, SIG_IGN); });
    startAndOpen();
    send(SIGHUP);
    EXPECT_FALSE(program.waitForFinished(3000)) << "the ignored hang-up ended the program";
    EXPECT_NE(lineSettings(pty.masterFd()), before) << "the port was let go";
    send(SIGTERM);
    expectLetGo();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(EndSignal{SIGTERM, "SIGTERM"},
                                           EndSignal{SIGHUP, "SIGHUP"},
                                           EndSignal{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesta::test
