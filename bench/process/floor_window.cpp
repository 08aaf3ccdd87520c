// The floor the program is measured against: the least a Qt Widgets window of the same size can
// cost. Without arguments it only shows itself; with --poll PATH it also opens PATH as a serial
// port and does one read that never waits every 300 ms, the way the program polls its board.
// With --show-count as well, its label shows how many bytes it has read after each read that
// brought some: the least a window that shows what it reads can cost. Built for Windows too,
// where PATH is a COM name and the port is opened and read with the calls the program makes.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <array>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr int kPollPeriodMs = 300;
constexpr std::size_t kReadSize = 1024;

#ifdef _WIN32

// 19200 8N1 with reads that return at once with whatever is there.
class Poller {
public:
    Poller() = default;
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;
    ~Poller() {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }

    bool open(const std::string& name) {
        const std::string path = R"(\\.\)" + name;
        m_handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "floor_window: cannot open %s: error %lu\n", path.c_str(),
                         ::GetLastError());
            return false;
        }
        DCB settings{};
        settings.DCBlength = sizeof settings;
        bool configured = ::GetCommState(m_handle, &settings) != 0;
        if (configured) {
            settings.BaudRate = CBR_19200;
            settings.ByteSize = 8;
            settings.Parity = NOPARITY;
            settings.StopBits = ONESTOPBIT;
            settings.fBinary = TRUE;
            COMMTIMEOUTS timeouts{};
            timeouts.ReadIntervalTimeout = MAXDWORD;
            configured = ::SetCommState(m_handle, &settings) != 0 &&
                         ::SetCommTimeouts(m_handle, &timeouts) != 0;
        }
        if (!configured) {
            std::fprintf(stderr, "floor_window: cannot configure %s: error %lu\n", path.c_str(),
                         ::GetLastError());
            return false;
        }
        return true;
    }

    long poll() {
        DWORD read = 0;
        if (::ReadFile(m_handle, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &read,
                       nullptr) == 0) {
            return -1;
        }
        return static_cast<long>(read);
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::array<unsigned char, kReadSize> m_buffer{};
};

#else

// Raw 19200 8N1 with reads that return at once, as the program sets its port.
bool configure(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return false;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return ::cfsetispeed(&settings, B19200) == 0 && ::cfsetospeed(&settings, B19200) == 0 &&
           ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

class Poller {
public:
    Poller() = default;
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;
    ~Poller() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool open(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0) {
            std::fprintf(stderr, "floor_window: cannot open %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return false;
        }
        if (!configure(m_fd)) {
            std::fprintf(stderr, "floor_window: cannot configure %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return false;
        }
        return true;
    }

    // A failed read (nothing there, or the device gone) is simply tried again next tick.
    // Returns the bytes read.
    long poll() { return static_cast<long>(::read(m_fd, m_buffer.data(), m_buffer.size())); }

private:
    int m_fd = -1;
    std::array<unsigned char, kReadSize> m_buffer{};
};

#endif

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);

    std::string pollPath;
    bool showCount = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--poll" && i + 1 < argc) {
            pollPath = argv[++i];
        } else if (arg == "--show-count") {
            showCount = true;
        } else {
            std::fprintf(stderr, "usage: floor_window [--poll PATH [--show-count]]\n");
            return 2;
        }
    }

    QMainWindow window;
    window.setWindowTitle("floor");
    QAction* action = window.menuBar()->addAction("&Info");
    QObject::connect(action, &QAction::triggered, &window, [] {});
    auto* central = new QWidget;
    central->setFixedSize(906, 284);
    auto* label = new QLabel("0.00", central);
    label->move(16, 16);
    window.setCentralWidget(central);

    Poller poller;
    QTimer timer;
    long long total = 0;
    if (!pollPath.empty()) {
        if (!poller.open(pollPath)) {
            return 1;
        }
        timer.setInterval(kPollPeriodMs);
        QObject::connect(&timer, &QTimer::timeout, &window, [&poller, &total, label, showCount] {
            const long n = poller.poll();
            if (showCount && n > 0) {
                total += n;
                label->setText(QString::number(total));
            }
        });
        timer.start();
    }

    window.show();
    return application.exec();
}
