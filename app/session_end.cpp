#include "app/session_end.h"

#include <QWidget>

#ifdef _WIN32
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <functional>
#include <windows.h>
#else
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vesta::app {

#ifdef _WIN32

namespace {

// The session ends once every program has agreed to the query, which Qt answers yes to: the
// window is closed then, before the message returns, since the process may not run past it.
// Closing at the query already would end the program though another one called the logoff off.
class EndSessionFilter final : public QAbstractNativeEventFilter {
public:
    explicit EndSessionFilter(std::function<void()> end)
        : m_end(std::move(end)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "windows_generic_MSG") {
            const MSG* msg = static_cast<const MSG*>(message);
            if (msg->message == WM_ENDSESSION && msg->wParam != FALSE) {
                m_end();
            }
        }
        // Qt sees it too: it answers for every window, and the rest of its shutdown follows.
        return false;
    }

private:
    std::function<void()> m_end;
};

} // namespace

struct SessionEnd::Platform {
    std::unique_ptr<EndSessionFilter> filter;
};

SessionEnd::SessionEnd(QWidget& window)
    : m_window(window)
    , m_platform(std::make_unique<Platform>()) {
    m_platform->filter = std::make_unique<EndSessionFilter>([this] { end(); });
    QCoreApplication::instance()->installNativeEventFilter(m_platform->filter.get());
}

SessionEnd::~SessionEnd() {
    QCoreApplication::instance()->removeNativeEventFilter(m_platform->filter.get());
}

#else

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's end the handler writes to: a handler may do little more than write(2), so the
// window hears of the signal from the pipe, on its own thread, between two events.
std::atomic<int> g_signalled{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free flag");

extern "C" void onEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a byte that will end the program.
    [[maybe_unused]] const ssize_t wrote = ::write(g_signalled.load(), &byte, 1);
    errno = saved;
}

} // namespace

struct SessionEnd::Platform {
    int pipe[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
    struct sigaction before[std::size(kEndSignals)] = {};
    bool replaced[std::size(kEndSignals)] = {};
};

SessionEnd::SessionEnd(QWidget& window)
    : m_window(window)
    , m_platform(std::make_unique<Platform>()) {
    Platform& p = *m_platform;
    if (::pipe2(p.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_signalled.store(p.pipe[1]);
    p.notifier = new QSocketNotifier(p.pipe[0], QSocketNotifier::Read, this);
    connect(p.notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(m_platform->pipe[0], bytes, sizeof bytes) > 0) {
        }
        end();
    });
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (::sigaction(kEndSignals[i], nullptr, &p.before[i]) != 0 ||
            p.before[i].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        // A second signal while the window closes changes nothing: the first already asked.
        action.sa_flags = SA_RESTART;
        p.replaced[i] = ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
}

SessionEnd::~SessionEnd() {
    Platform& p = *m_platform;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        if (p.replaced[i]) {
            ::sigaction(kEndSignals[i], &p.before[i], nullptr);
        }
    }
    g_signalled.store(-1);
    for (const int fd : p.pipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

#endif

void SessionEnd::end() {
    if (m_ending) {
        return;
    }
    m_ending = true;
    m_window.close();
}

} // namespace vesta::app
