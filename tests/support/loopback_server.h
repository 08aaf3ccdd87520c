#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace vesta::test {

// A loopback port that was free a moment ago and has nobody listening on it.
std::uint16_t freeLoopbackPort();

// A server process started by a test on 127.0.0.1 and killed when the object goes.
class LoopbackServer {
public:
    LoopbackServer() = default;
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer() { stop(); }

    // Starts a server that prints the port it listens on as its first line of output.
    bool startReportingPort(const QString& program, const QStringList& arguments);
    // Starts a server told to listen on a port picked here; its arguments get "{port}" replaced.
    bool startOnFreePort(const QString& program, const QStringList& arguments);
    void stop();

    std::uint16_t port() const { return m_port; }

private:
    bool launch(const QString& program, const QStringList& arguments);
    bool waitUntilAccepting();

    QProcess m_process;
    std::uint16_t m_port = 0;
};

} // namespace vesta::test
