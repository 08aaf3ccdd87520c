/*
 * Opens a pseudo-terminal pair and feeds bytes into its master end, for a program to read at the
 * slave's path. The constructor stores the descriptors and the path only after every needed step
 * has worked. From then on m_master alone tells whether the pair can be used: it is -1 after a
 * failed opening and after closeMaster.
 */
#include "tests/support/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace vesta::test {

PtyPair::PtyPair() {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return;
    }
    char path[PATH_MAX] = {};
    if (::ttyname_r(slave, path, sizeof path) != 0) {
        ::close(master);
        ::close(slave);
        return;
    }
    // Child processes a test may start must not keep the terminal alive.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slave = slave;
    m_slavePath = path;
}

PtyPair::~PtyPair() {
    closeMaster();
    if (m_slave >= 0) {
        ::close(m_slave);
    }
}

bool PtyPair::write(std::span<const std::uint8_t> bytes) {
    if (m_master < 0) {
        return false;
    }
    // One call may take only part of the bytes: if 10 of 16 go through, the next turn starts at
    // offset 10.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool PtyPair::write(std::string_view bytes) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool PtyPair::writeAndSettle(std::span<const std::uint8_t> bytes) {
    // Bytes already waiting count as well: with 4 queued and 16 written, the wait is for 20.
    // Nobody may read the slave meanwhile, or the count stays short.
    int before = 0;
    ::ioctl(m_slave, FIONREAD, &before);
    if (!write(bytes)) {
        return false;
    }
    const int wanted = before + static_cast<int>(bytes.size());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < giveUp) {
        int queued = 0;
        if (::ioctl(m_slave, FIONREAD, &queued) == 0 && queued >= wanted) {
            return true;
        }
        // Usually there on the first or second look; no sleep, which would cost a benchmark
        // that waits here a millisecond each time.
        std::this_thread::yield();
    }
    return false;
}

void PtyPair::closeMaster() {
    if (m_master >= 0) {
        ::close(m_master);
        // Makes a second call do nothing, such as the destructor's after a test has pulled the
        // plug itself.
        m_master = -1;
    }
}

} // namespace vesta::test
