// The transfers' tests on WinINet and URL monikers under Wine, against servers on the build
// machine's loopback that win32_servers.py started before these tests (the folder it fills is
// VESTA_NET_FOLDER). They are shared, so these tests run one at a time.

// Keeps windows.h from bringing the old sockets header in before winsock2.h.
#define WIN32_LEAN_AND_MEAN

#include "tests/net/transfer_contract.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <urlmon.h>
#include <windows.h>
#include <wininet.h>
#include <winsock2.h>

namespace vesta::net::contract {

namespace {

fs::path serverFolder() {
    const char* folder = std::getenv("VESTA_NET_FOLDER");
    return folder != nullptr ? fs::path(folder) : fs::path();
}

std::uint16_t startedPort(const std::string& name) {
    std::ifstream in(serverFolder() / "ports");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "=", 0) == 0) {
            return static_cast<std::uint16_t>(std::stoi(line.substr(name.size() + 1)));
        }
    }
    return 0;
}

// Wine's own loader exports this; Windows does not.
bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A loopback port whose connections are never answered: it listens but takes no connection,
// and the connections the system queues for it are already made, so the handshake of every
// later one is dropped, as by a host that has gone silent.
class UnansweredPort {
public:
    UnansweredPort() {
        WSADATA data;
        m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (m_listener == INVALID_SOCKET ||
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const SOCKET filler = ::socket(AF_INET, SOCK_STREAM, 0);
            u_long nonBlocking = 1;
            ::ioctlsocket(filler, FIONBIO, &nonBlocking);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
        ::Sleep(200);
        m_port = ntohs(address.sin_port);
    }
    ~UnansweredPort() {
        for (const SOCKET s : m_fillers) {
            ::closesocket(s);
        }
        if (m_listener != INVALID_SOCKET) {
            ::closesocket(m_listener);
        }
        if (m_started) {
            ::WSACleanup();
        }
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    bool m_started = false;
    SOCKET m_listener = INVALID_SOCKET;
    std::vector<SOCKET> m_fillers;
    std::uint16_t m_port = 0;
};

} // namespace

struct TestServers::State {
    std::string problem;
    fs::path work;
    std::optional<UnansweredPort> unanswered;
};

TestServers::TestServers()
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    if (serverFolder().empty()) {
        s.problem = "VESTA_NET_FOLDER is not set";
        return;
    }
    if (startedPort("ftp") == 0) {
        s.problem = "the servers are not running";
        return;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ftpRoot())) {
        fs::remove_all(entry.path(), error);
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    s.work = serverFolder() / "work" / test->test_suite_name() / test->name();
    fs::remove_all(s.work, error);
    if (!fs::create_directories(s.work, error)) {
        s.problem = "no working folder: " + error.message();
    }
}

TestServers::~TestServers() = default;

std::string TestServers::problem() const {
    return m_state->problem;
}

std::uint16_t TestServers::port(const std::string& name) {
    if (name == "unanswered") {
        if (!m_state->unanswered) {
            m_state->unanswered.emplace();
        }
        return m_state->unanswered->port();
    }
    return startedPort(name);
}

fs::path TestServers::ftpRoot() const {
    return serverFolder() / "ftp-root";
}
fs::path TestServers::served() const {
    return serverFolder() / "served";
}
fs::path TestServers::journal() const {
    return serverFolder() / "ftp-journal";
}
fs::path TestServers::work() const {
    return m_state->work;
}

// The transfers take the system's configured proxy, and Wine's prefix has none.
void keepLoopbackDirect() {}

const ExpectedCodes kCodes{
    .loginDenied = ERROR_INTERNET_LOGIN_FAILURE,
    .uploadCannotConnect = ERROR_INTERNET_CANNOT_CONNECT,
    .localFileMissing = ERROR_FILE_NOT_FOUND,
    .uploadTimedOut = ERROR_INTERNET_TIMEOUT,
    .destinationFolderMissing = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
    .notFound = INET_E_DOWNLOAD_FAILURE,
    .downloadCannotConnect = INET_E_DOWNLOAD_FAILURE,
    .destinationRefused = E_ACCESSDENIED,
    .redirectToFileRefused = INET_E_DOWNLOAD_FAILURE,
    .downloadTimedOut = E_ABORT,
};

std::string describe(std::int32_t code) {
    std::ostringstream text;
    text << "0x" << std::hex << static_cast<std::uint32_t>(code);
    return text.str();
}

std::optional<std::string> cannotShow(Behaviour behaviour) {
    if (!underWine()) {
        return std::nullopt;
    }
    switch (behaviour) {
    case Behaviour::UploadLimits:
        return "Wine's WinINet does not apply INTERNET_OPTION_CONNECT_TIMEOUT or the send and "
               "receive time-outs to FTP: an unanswered connection and a trickling greeting held "
               "the upload past two minutes, a silent server for a minute, whatever the limits";
    case Behaviour::DownloadLimits:
        return "Wine's URLDownloadToFileA reports no progress while a body trickles in and "
               "dispatches none of the thread's messages while it waits, so the download's watch "
               "is never called to look";
    case Behaviour::UploadToIpv6:
        return "Wine's WinINet takes no bare IPv6 address for FTP: InternetConnectA to ::1 ends "
               "the upload with ERROR_INTERNET_NAME_NOT_RESOLVED";
    }
    return std::nullopt;
}

// A Windows file name holds no '?'.
const char* const kUrlCharactersName = "copy #2 of 100% ;x=1&.bin";

std::vector<Planted> plantable() {
    return {Planted::LinkToFile, Planted::DanglingLink};
}

bool makeFifo(const fs::path&) {
    return false;
}

// Windows has no FIFOs to watch.
struct HangWatch::State {};
HangWatch::HangWatch(const fs::path&)
    : m_state(std::make_unique<State>()) {}
HangWatch::~HangWatch() = default;
bool HangWatch::fired() const {
    return false;
}

} // namespace vesta::net::contract
