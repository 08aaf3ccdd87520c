#pragma once

// Servers that hold a transfer up, for the tests of its time limits.

#include "tests/support/loopback_server.h"

#include <QString>
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vesta::test {

// A loopback port whose connections are never answered: it listens, but takes no connection,
// and the one connection the system queues for it is already made, so the system drops the
// handshake of every later one, as a host that has gone silent would.
class UnansweredPort {
public:
    UnansweredPort() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        // More fillers than the queue holds: the ones beyond it simply wait, unanswered too.
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
        m_port = ntohs(address.sin_port);
    }
    ~UnansweredPort() {
        for (const int fd : m_fillers) {
            ::close(fd);
        }
        ::close(m_listener);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    // 0 when the port could not be set up.
    std::uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    std::uint16_t m_port = 0;
};

// A server that holds transfers up: "unanswered" never answers a connection, every other mode is
// one of the slow server's (slow_server.py).
class HeldUpServer {
public:
    bool start(const QString& mode) {
        if (mode == "unanswered") {
            m_unanswered.emplace();
            return m_unanswered->port() != 0;
        }
        return m_slow.startReportingPort("/usr/bin/python3", {VESTA_SLOW_SERVER_SCRIPT, mode});
    }
    std::uint16_t port() const { return m_unanswered ? m_unanswered->port() : m_slow.port(); }

private:
    LoopbackServer m_slow;
    std::optional<UnansweredPort> m_unanswered;
};

} // namespace vesta::test
