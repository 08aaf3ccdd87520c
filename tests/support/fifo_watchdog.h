#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vesta::test {

// Turns a hang on a FIFO into a failure: if the program has not got past the FIFO by the
// deadline, the watchdog opens it for reading, which lets a writer that waits for a reader go
// on, and drains what comes until it is dropped. fired() then tells the test it had to.
class FifoWatchdog {
public:
    FifoWatchdog(std::string fifo, std::chrono::milliseconds deadline)
        : m_fifo(std::move(fifo))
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
        const int reader = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

    std::string m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace vesta::test
