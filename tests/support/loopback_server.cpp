/*
 * Starts a server process for a test and reports success only once a TCP connection to its port
 * has gone through. The port comes either from the first line the process prints or from a free
 * one picked here and written into its arguments. Both ways store it in m_port before polling,
 * since the poll connects to that number.
 */
#include "tests/support/loopback_server.h"

#include <QDeadlineTimer>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesta::test {

namespace {

// Starting a Python interpreter on a loaded build machine can take seconds; give it plenty.
constexpr int kStartDeadlineMs = 20000;
constexpr int kPollIntervalMs = 20;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A blocking connect that is closed again without sending a byte, so the server sees an empty
// connection.
template <typename Address> bool acceptsAt(int family, const Address& address) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// On the IPv4 loopback, or on the IPv6 one for a server that listens there only.
bool accepts(std::uint16_t port) {
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(port);
    ipv6.sin6_addr = in6addr_loopback;
    return acceptsAt(AF_INET, loopback(port)) || acceptsAt(AF_INET6, ipv6);
}

} // namespace

// Binding to port 0 makes the kernel choose, and getsockname() reads the choice back. The socket
// is closed before returning, so the port is free but not reserved; 0 means failure.
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool LoopbackServer::launch(const QString& program, const QStringList& arguments) {
    // The servers log every request; nobody reads that, and an unread pipe would block them.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, arguments);
    return m_process.waitForStarted(kStartDeadlineMs);
}

bool LoopbackServer::startReportingPort(const QString& program, const QStringList& arguments) {
    if (!launch(program, arguments)) {
        return false;
    }
    const QDeadlineTimer deadline(kStartDeadlineMs);
    while (!m_process.canReadLine() && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running) {
        // Short waits let the loop recheck the deadline and notice a process that exits without
        // printing a full line.
        m_process.waitForReadyRead(kPollIntervalMs);
    }
    bool ok = false;
    // With no output the text is empty, the conversion fails and ok stays false.
    m_port = static_cast<std::uint16_t>(m_process.readLine().trimmed().toUInt(&ok));
    return ok && m_port != 0 && waitUntilAccepting();
}

bool LoopbackServer::startOnFreePort(const QString& program, const QStringList& arguments) {
    // Another process may take the port between our look and the server's bind; try again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freeLoopbackPort();
        QStringList withPort = arguments;
        // Works on a copy, so the next attempt still finds the placeholder: with port 8080,
        // "--port={port}" becomes "--port=8080".
        withPort.replaceInStrings("{port}", QString::number(m_port));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        if (m_port != 0 && launch(program, withPort) && waitUntilAccepting()) {
            return true;
        }
        // A QProcess that is still running refuses another start, so the failed server has to go
        // first.
        stop();
    }
    return false;
}

bool LoopbackServer::waitUntilAccepting() {
    const QDeadlineTimer deadline(kStartDeadlineMs);
    while (m_process.state() == QProcess::Running && !deadline.hasExpired()) {
        if (accepts(m_port)) {
            return true;
        }
        QThread::msleep(kPollIntervalMs);
    }
    return false;
}

void LoopbackServer::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        // Reaps the killed child and brings the state back to NotRunning.
        m_process.waitForFinished(kStartDeadlineMs);
    }
}

} // namespace vesta::test
