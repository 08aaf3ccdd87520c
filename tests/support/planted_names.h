#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vesta::test {

// What a hostile user may leave at a name the program writes to.
enum class Planted { Fifo, LinkToFile, DanglingLink };

inline const char* describe(Planted what) {
    switch (what) {
    case Planted::Fifo:
        return "a FIFO";
    case Planted::LinkToFile:
        return "a link to a file";
    case Planted::DanglingLink:
        return "a link to nothing";
    }
    return "?";
}

inline QByteArray nameBytes(const QString& path) {
    return QFile::encodeName(path);
}

// Puts it at `name`; a link points at `target`, which a link to a file gets with `content`.
inline bool plant(Planted what, const QString& name, const QString& target,
                  const QByteArray& content) {
    switch (what) {
    case Planted::Fifo:
        return ::mkfifo(nameBytes(name).constData(), 0666) == 0;
    case Planted::LinkToFile: {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        return ::symlink(nameBytes(target).constData(), nameBytes(name).constData()) == 0;
    }
    case Planted::DanglingLink:
        return ::symlink(nameBytes(target).constData(), nameBytes(name).constData()) == 0;
    }
    return false;
}

// Whether `name` still holds what was planted there (not replaced, not turned into a file).
inline bool stillPlanted(Planted what, const QString& name) {
    struct stat status {};
    if (::lstat(nameBytes(name).constData(), &status) != 0)
        return false;
    return what == Planted::Fifo ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode);
}

// Turns a hang on a FIFO into a failure: if the program has not got past the FIFO by the
// deadline, the watchdog opens it for reading, which lets a writer that waits for a reader go
// on, and drains what comes until it is dropped. fired() then tells the test it had to.
class FifoWatchdog {
public:
    FifoWatchdog(const QString& fifo, std::chrono::milliseconds deadline)
        : m_fifo(nameBytes(fifo))
        , m_thread([this, deadline] { watch(deadline); }) {}
    ~FifoWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool fired() const { return m_fired.load(); }

private:
    void watch(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, deadline, [this] { return m_stop; }))
            return;
        m_fired = true;
        const int reader = ::open(m_fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0)
            return;
        char sink[65536];
        while (!m_stop) {
            lock.unlock();
            pollfd wait{reader, POLLIN, 0};
            // Without a writer the FIFO reads as ended at once; wait a little then.
            if (::poll(&wait, 1, 50) <= 0 || ::read(reader, sink, sizeof sink) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
        ::close(reader);
    }

    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace vesta::test
