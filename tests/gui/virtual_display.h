#pragma once

// What the real-window tests share: an X server of their own, and finding the program's window
// on its screen.

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vesta::test {

// An Xvfb server on a display number it picks itself, stopped with the object.
class VirtualDisplay {
public:
    // screen is Xvfb's "WIDTHxHEIGHTxDEPTH".
    bool start(const char* screen = "1280x800x24") {
        int ready[2];
        if (::pipe(ready) != 0) {
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            ::execl(VESTA_XVFB, VESTA_XVFB, "-displayfd", fd.c_str(), "-screen", "0", screen,
                    "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes the display number and the newline in two writes, and dies if the newline
        // finds the pipe closed: so read up to the newline, never just the first write.
        std::string number;
        bool whole = false;
        for (char c = 0;;) {
            const ssize_t got = ::read(ready[0], &c, 1);
            if (got == 1 && c == '\n') {
                whole = true;
                break;
            }
            if (got == 1) {
                number.push_back(c);
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(ready[0]);
        if (!whole || number.empty()) {
            return false;
        }
        m_display = ':';
        m_display += number;
        return true;
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A test program's main(): its tests run with a display of their own, through which the program
// under test and the test's own screenshots go.
inline int runTestsOnAVirtualDisplay(int argc, char** argv, const char* screen = "1280x800x24") {
    ::testing::InitGoogleTest(&argc, argv);
    VirtualDisplay display;
    if (!display.start(screen)) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

// The program's window on a bare X server: there is no window manager, so no frame, and the
// desktop is black; the window is the bounding box of everything that is not.
inline std::optional<QRect> findWindow(const QImage& screen) {
    const QRgb desktop = qRgb(0, 0, 0);
    int left = screen.width();
    int top = screen.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (screen.pixel(x, y) != desktop) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace vesta::test
