// The transfers' tests on libcurl: each test starts the servers it asks for on loopback itself,
// over temporary folders of its own, and they go with it.

#include "tests/net/held_up_server.h"
#include "tests/net/transfer_contract.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/loopback_server.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace vesta::net::contract {

namespace {

const QString kPython = "/usr/bin/python3";

fs::path pathOf(const QTemporaryDir& dir) {
    return fs::path(dir.path().toStdString());
}

// The flush comes before the check because a full disk may only show once the buffered bytes are
// written out. A path that could not be opened gives false too, as the stream has already failed
// by then.
bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

} // namespace

// Members are destroyed in reverse order, so the servers declared after the folders end before the
// folders they work in are removed. Keep that order when adding members.
struct TestServers::State {
    QTemporaryDir root;
    QTemporaryDir served;
    QTemporaryDir work;
    QTemporaryDir logs;
    bool servedWritten = false;
    std::map<std::string, std::unique_ptr<test::LoopbackServer>> servers;
    std::map<std::string, std::unique_ptr<test::HeldUpServer>> heldUp;
    // Zero means that no port has been picked yet.
    std::uint16_t closed = 0;

    // Returns the new server's port, or 0 when it does not start. Only a started server enters a
    // map, so after a failure the next port() call with that name tries again.
    std::uint16_t start(const std::string& name) {
        const QStringList account{root.path(), kUser, kPassword};
        auto server = std::make_unique<test::LoopbackServer>();
        bool started = false;
        if (name == "ftp") {
            started =
                server->startReportingPort(kPython, QStringList{VESTA_FTP_SERVER_SCRIPT} + account +
                                                        QStringList{logs.filePath("journal")});
        } else if (name == "ftp-ipv6") {
            started = server->startReportingPort(
                kPython, QStringList{VESTA_FTP_SERVER_SCRIPT, "--host", "::1"} + account);
        } else if (name == "ftp-late") {
            started = server->startReportingPort(
                kPython, QStringList{VESTA_FTP_SERVER_SCRIPT, "--late-data"} + account);
        } else if (name == "http" || name == "http-ipv6") {
            started = server->startOnFreePort(kPython, {"-m", "http.server", "--bind",
                                                        name == "http" ? "127.0.0.1" : "::1",
                                                        "{port}", "--directory", served.path()});
        } else {
            // Any name not matched above, a mistyped one included, is handed to HeldUpServer as it
            // stands.
            auto slow = std::make_unique<test::HeldUpServer>();
            if (!slow->start(QString::fromStdString(name))) {
                return 0;
            }
            // Read before the move, which leaves the pointer null.
            const std::uint16_t port = slow->port();
            heldUp[name] = std::move(slow);
            return port;
        }
        if (!started) {
            return 0;
        }
        const std::uint16_t port = server->port();
        servers[name] = std::move(server);
        return port;
    }
};

// Only prepares the folders; each server waits for the first port() call that names it. A folder
// or file that cannot be made leaves servedWritten false, which problem() reports.
TestServers::TestServers()
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    if (s.root.isValid() && s.served.isValid() && s.work.isValid() && s.logs.isValid()) {
        const fs::path served = pathOf(s.served);
        // The chain stops at the first failure, and the folder has to exist before its index page.
        // Python's http.server answers a request for /moved with a redirect to /moved/, which then
        // gives the page.
        s.servedWritten = writeFile(served / "payload.bin", awkwardBytes(1000)) &&
                          fs::create_directory(served / "moved") &&
                          writeFile(served / "moved" / "index.html", "<p>moved here</p>");
    }
}

TestServers::~TestServers() = default;

// Covers the folders only; a server that failed to start shows as port 0 instead.
std::string TestServers::problem() const {
    return m_state->servedWritten ? "" : "the temporary folders could not be made";
}

// Asking again for a name gives the same port. "closed" starts no server: it picks a free port
// once and remembers it, so connections there find no listener of ours.
std::uint16_t TestServers::port(const std::string& name) {
    State& s = *m_state;
    if (name == "closed") {
        if (s.closed == 0) {
            s.closed = test::freeLoopbackPort();
        }
        return s.closed;
    }
    if (const auto found = s.servers.find(name); found != s.servers.end()) {
        return found->second->port();
    }
    if (const auto found = s.heldUp.find(name); found != s.heldUp.end()) {
        return found->second->port();
    }
    return s.start(name);
}

fs::path TestServers::ftpRoot() const {
    return pathOf(m_state->root);
}
fs::path TestServers::served() const {
    return pathOf(m_state->served);
}
fs::path TestServers::journal() const {
    return fs::path(m_state->logs.filePath("journal").toStdString());
}
fs::path TestServers::work() const {
    return pathOf(m_state->work);
}

void keepLoopbackDirect() {
    ::setenv("no_proxy", "127.0.0.1", 1);
}

// libcurl reports CURLE_HTTP_RETURNED_ERROR only for transfers with CURLOPT_FAILONERROR set;
// without it a 404 counts as a success.
const ExpectedCodes kCodes{
    .loginDenied = CURLE_LOGIN_DENIED,
    .uploadCannotConnect = CURLE_COULDNT_CONNECT,
    .localFileMissing = CURLE_READ_ERROR,
    .uploadTimedOut = CURLE_OPERATION_TIMEDOUT,
    .destinationFolderMissing = CURLE_WRITE_ERROR,
    .notFound = CURLE_HTTP_RETURNED_ERROR,
    .downloadCannotConnect = CURLE_COULDNT_CONNECT,
    .destinationRefused = CURLE_WRITE_ERROR,
    .redirectToFileRefused = CURLE_UNSUPPORTED_PROTOCOL,
    .downloadTimedOut = CURLE_OPERATION_TIMEDOUT,
};

std::string describe(std::int32_t code) {
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

std::optional<std::string> cannotShow(Behaviour) {
    return std::nullopt;
}

// Each mark has a meaning in a URL: put in unescaped, the name would end at the '#', leaving "copy
// " as the path.
const char* const kUrlCharactersName = "copy #2 of 100% ?;x=1&.bin";

std::vector<Planted> plantable() {
    return {Planted::LinkToFile, Planted::DanglingLink, Planted::Fifo};
}

// False also when the name already exists, since mkfifo never replaces anything.
bool makeFifo(const fs::path& name) {
    return ::mkfifo(name.c_str(), 0666) == 0;
}

// Opening a FIFO blocks until its other end is opened as well, so code that opens one by mistake
// could hang the test; the watchdog is given five seconds.
struct HangWatch::State {
    explicit State(const fs::path& fifo)
        : watchdog(fifo.string(), std::chrono::seconds(5)) {}
    test::FifoWatchdog watchdog;
};

HangWatch::HangWatch(const fs::path& fifo)
    : m_state(std::make_unique<State>(fifo)) {}
HangWatch::~HangWatch() = default;
bool HangWatch::fired() const {
    return m_state->watchdog.fired();
}

} // namespace vesta::net::contract
