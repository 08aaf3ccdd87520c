// The floor the program is measured against: the least a Qt Widgets window of the same size can
// cost. Without arguments it only shows itself; with --poll PATH it also opens PATH as a serial
// port and does one read that never waits every 300 ms, the way the program polls its board.
// With --show-count as well, its label shows how many bytes it has read after each read that
// brought some: the least a window that shows what it reads can cost.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kPollPeriodMs = 300;
constexpr std::size_t kReadSize = 1024;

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
    ssize_t poll() { return ::read(m_fd, m_buffer.data(), m_buffer.size()); }

private:
    int m_fd = -1;
    std::array<unsigned char, kReadSize> m_buffer{};
};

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
            const ssize_t n = poller.poll();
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
