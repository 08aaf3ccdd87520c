// The Windows transfers under Wine, against servers on the build machine's loopback that
// win32_servers.py started before these tests (the folder it fills is VESTA_NET_FOLDER).

// Keeps windows.h from bringing the old sockets header in before winsock2.h.
#define WIN32_LEAN_AND_MEAN

#include "net/ftp_upload.h"
#include "net/url_download.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <urlmon.h>
#include <vector>
#include <windows.h>
#include <wininet.h>
#include <winsock2.h>

namespace vesta::net {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "sensor";
constexpr const char* kPassword = "s3cret-Pa55";

// An unset variable gives an empty path, which SetUp() turns into a failed assertion.
fs::path serverFolder() {
    const char* folder = std::getenv("VESTA_NET_FOLDER");
    return folder != nullptr ? fs::path(folder) : fs::path();
}

// Binary mode keeps Windows from turning CR LF into LF, which would hide a changed byte. A file
// that can't be opened gives nullopt and an empty one gives "", so comparing two results also
// tells a missing file from an empty one.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream buffers, so a failed write may show only at the flush; testing the state after it
    // catches both.
    return static_cast<bool>(out.flush());
}

// Folders are listed as well as files, so a stray folder fails a comparison too. Paths are
// relative with forward slashes, and sorted because the iterator's order is unspecified.
std::vector<std::string> entriesUnder(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        found.push_back(fs::relative(entry.path(), folder).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Looks the name up in the "ports" file, which holds one name=port line per server. Returns 0 when
// the file or the name is absent, and SetUp() takes 0 for servers that are not running.
std::uint16_t serverPort(const std::string& name) {
    std::ifstream in(serverFolder() / "ports");
    std::string line;
    while (std::getline(in, line)) {
        // The name must start the line and be followed by "=": for "ftp", the line
        // "trickle-ftp=2122" does not match at position 0, while "ftp=2121" does and substr(4)
        // leaves "2121".
        if (line.rfind(name + "=", 0) == 0) {
            return static_cast<std::uint16_t>(std::stoi(line.substr(name.size() + 1)));
        }
    }
    return 0;
}

// Wine's own loader exports this; Windows does not.
bool underWine() {
    // GetModuleHandleA() adds no reference to the module, so there is nothing to free afterwards.
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Failed HRESULTs are negative as 32-bit integers; printed this way, a mismatch shows the familiar
// form. E_ABORT, -2147467260, reads "0x80004004", and S_OK reads "0x0".
std::string hex(std::int32_t code) {
    std::ostringstream text;
    text << "0x" << std::hex << static_cast<std::uint32_t>(code);
    return text.str();
}

// A loopback port whose connections are never answered: it listens but takes no connection,
// and the connections the system queues for it are already made, so the handshake of every
// later one is dropped, as by a host that has gone silent.
class UnansweredPort {
public:
    UnansweredPort() {
        WSADATA data;
        // Winsock must be started before the first socket call. The result is kept because
        // WSACleanup() may only balance a start that succeeded.
        m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // The port stays 0 in the zeroed address, so bind() picks a free one; getsockname() then
        // writes the chosen port back into address, which the fillers connect to.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // Any failure leaves m_port at 0, which the tests assert against before they start a
        // transfer. The destructor still releases whatever was made up to here.
        if (m_listener == INVALID_SOCKET ||
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        // These connections take up the listener's queue, which a backlog of 0 keeps as short as
        // the system allows. They are non-blocking because a connect() that finds the queue full
        // would otherwise hold up the constructor itself.
        for (int i = 0; i < 2; ++i) {
            const SOCKET filler = ::socket(AF_INET, SOCK_STREAM, 0);
            u_long nonBlocking = 1;
            ::ioctlsocket(filler, FIONBIO, &nonBlocking);
            ::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            // The fillers stay open for the object's whole life, since closing them could let a
            // later connection through.
            m_fillers.push_back(filler);
        }
        ::Sleep(200);
        // Published last, after the pause that gives the fillers time to connect, so a nonzero
        // port means the queue has been set up.
        m_port = ntohs(address.sin_port);
    }
    // The sockets are closed before WSACleanup(), after which Winsock calls would fail.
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
    // A copy would close the same sockets and call WSACleanup() a second time.
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    bool m_started = false;
    SOCKET m_listener = INVALID_SOCKET;
    std::vector<SOCKET> m_fillers;
    std::uint16_t m_port = 0;
};

// Short enough for a test, and a stall rate well above the two bytes a second the slow servers
// send.
constexpr TransferLimits kShortLimits{
    .connectTimeoutSeconds = 2, .stallBytesPerSecond = 100, .stallSeconds = 2};

// The port of a server that holds a transfer up as mode says.
std::uint16_t heldUpPort(const std::string& mode, std::optional<UnansweredPort>& unanswered) {
    // The object is built in the caller's optional so that its sockets outlive this call; were it
    // local, the port would be closed again before the transfer began. For other modes the
    // optional stays empty.
    if (mode == "unanswered") {
        unanswered.emplace();
        return unanswered->port();
    }
    return serverPort(mode);
}

// A working folder of its own holding data.txt, the current directory while the test runs, and
// the FTP server's root emptied.
class Win32Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(serverFolder().empty()) << "VESTA_NET_FOLDER is not set";
        ASSERT_NE(serverPort("ftp"), 0) << "the servers are not running";
        // Only the contents go, the root folder itself stays for the running server. Emptying it
        // before a test rather than after also clears what an aborted run left behind.
        for (const auto& entry : fs::directory_iterator(m_root)) {
            fs::remove_all(entry.path());
        }
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterized test's name has a slash in it, as in
        // "WritesTheWholeResourceOrNothing/Succeeds", so this can be two levels deep and needs
        // create_directories().
        m_work = serverFolder() / "work" / test->name();
        // create_directories() returns true only when it made something, so a folder left by an
        // earlier run would fail the assertion below.
        fs::remove_all(m_work);
        ASSERT_TRUE(fs::create_directories(m_work));
        // Taken before the change of directory, for TearDown() to go back to. The tests depend on
        // the change: they pass "data.txt" to uploadFile() as a bare name.
        m_previous = fs::current_path();
        fs::current_path(m_work);
        ASSERT_TRUE(writeFile("data.txt", m_sent));
    }
    // Windows does not delete a process's current directory, so staying in m_work would make a
    // repeat of the test fail at its remove_all().
    void TearDown() override { fs::current_path(m_previous); }

    const fs::path m_root = serverFolder() / "ftp-root";
    const fs::path m_served = serverFolder() / "served";
    fs::path m_work;
    fs::path m_previous;
    // The bytes SetUp() writes to data.txt, and what an upload must leave on the server.
    const std::string m_sent = *readFile(serverFolder() / "served" / "payload.bin");
};

using Win32Upload = Win32Transfer;

TEST_F(Win32Upload, TheBytesArriveUnchangedUnderTheRemoteName) {
    // In the second name the space, '#', '%', ';' and '&' could be cut off or decoded if it were
    // handled as a URL; it must reach the server letter for letter.
    for (const std::string remote : {"data.txt", "copy #2 of 100% ;x=1&.bin"}) {
        const UploadOutcome outcome =
            uploadFile("127.0.0.1", kUser, kPassword, serverPort("ftp"), "data.txt", remote);

        EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Stored) << remote;
        // The message names the local file, so it is the same for both remote names.
        EXPECT_EQ(outcome.message, "File: data.txt uploaded successfully!");
        EXPECT_EQ(readFile(m_root / remote), m_sent) << remote;
    }
    // Both uploads share one root, so exactly two entries show that neither left an extra file or
    // replaced the other.
    EXPECT_EQ(entriesUnder(m_root),
              (std::vector<std::string>{"copy #2 of 100% ;x=1&.bin", "data.txt"}));
}

// One way for an upload to fail. The user and the remote name are the same in each case, so the
// fields here are all that can cause the refusal.
struct RefusedCase {
    const char* name;
    const char* password;
    const char* server; // a port name of win32_servers.py
    const char* localFileName;
    DWORD reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedCase; without it a failure would print the struct as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class Win32UploadRefused : public Win32Transfer,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Win32UploadRefused, ShowsTheBareErrorAndStoresNothing) {
    const RefusedCase& c = GetParam();

    const UploadOutcome outcome = uploadFile("127.0.0.1", kUser, c.password, serverPort(c.server),
                                             c.localFileName, "data.txt");

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(outcome.code, static_cast<std::int32_t>(c.reason)) << outcome.code;
    // SetUp() emptied the root, so one entry here would mean a refused upload had still created
    // its file on the server.
    EXPECT_EQ(entriesUnder(m_root), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Failures, Win32UploadRefused,
                         ::testing::Values(RefusedCase{"WrongPassword", "wrong", "ftp", "data.txt",
                                                       ERROR_INTERNET_LOGIN_FAILURE},
                                           RefusedCase{"ServerNotListening", kPassword, "closed",
                                                       "data.txt", ERROR_INTERNET_CANNOT_CONNECT},
                                           RefusedCase{"LocalFileMissing", kPassword, "ftp",
                                                       "absent.txt", ERROR_FILE_NOT_FOUND}),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts are std::string, unlike those of RefusedCase, because they are put together at run
// time from kDelete.
struct LineBreakCase {
    const char* name;
    std::string username;
    std::string password;
    std::string remoteFileName;
};

void PrintTo(const LineBreakCase& c, std::ostream* out) {
    *out << c.name;
}

class Win32UploadLineBreak : public Win32Transfer,
                             public ::testing::WithParamInterface<LineBreakCase> {};

// A line break would end the command its text travels in and have the server run the rest, here
// a command that deletes a file the account may delete.
TEST_P(Win32UploadLineBreak, IsRefusedBeforeTheServerHearsAnything) {
    const LineBreakCase& c = GetParam();
    // The file the smuggled command names has to exist, or its survival would prove nothing.
    ASSERT_TRUE(writeFile(m_root / "victim.txt", "keep me"));
    const fs::path journal = serverFolder() / "ftp-journal";
    // The journal may already hold entries from earlier tests, so it is compared with its state
    // before the upload rather than with an empty text. A journal that does not exist yet counts
    // as empty.
    const std::string heardBefore = readFile(journal).value_or("");

    const UploadOutcome outcome = uploadFile("127.0.0.1", c.username, c.password, serverPort("ftp"),
                                             "data.txt", c.remoteFileName);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    // Two things at once: victim.txt was not deleted, and data.txt was not stored.
    EXPECT_EQ(entriesUnder(m_root), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(readFile(journal).value_or(""), heardBefore) << "the server was reached";
}

// FTP commands end at CR LF. After the user name this would send "USER sensor" as one line and
// "DELE victim.txt" as the next. Being a std::string, it can be joined to the const char*
// constants with +.
const std::string kDelete = "\r\nDELE victim.txt";

// Each of the three texts that go to the server carries a break once, and the password also has a
// lone LF and a lone CR, so a check for the CR LF pair alone would not pass.
INSTANTIATE_TEST_SUITE_P(
    Fields, Win32UploadLineBreak,
    ::testing::Values(LineBreakCase{"PasswordCrLf", kUser, kPassword + kDelete, "data.txt"},
                      LineBreakCase{"PasswordLf", kUser,
                                    std::string(kPassword) + "\nDELE victim.txt", "data.txt"},
                      LineBreakCase{"PasswordCr", kUser, std::string(kPassword) + "\r", "data.txt"},
                      LineBreakCase{"UserCrLf", kUser + kDelete, kPassword, "data.txt"},
                      LineBreakCase{"RemoteNameCrLf", kUser, kPassword, "data.txt" + kDelete}),
    [](const auto& info) { return std::string(info.param.name); });

class Win32UploadHeldUp : public Win32Transfer,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(Win32UploadHeldUp, EndsAsAFailureWithinTheLimits) {
    if (underWine()) {
        GTEST_SKIP() << "Wine's WinINet does not apply INTERNET_OPTION_CONNECT_TIMEOUT or the "
                        "send and receive time-outs to FTP: an unanswered connection and a "
                        "trickling greeting held the upload past two minutes, a silent server "
                        "for a minute, whatever the limits";
    }
    // Declared in the test body so that the silent port stays up until the upload has returned.
    std::optional<UnansweredPort> unanswered;
    const std::uint16_t port = heldUpPort(GetParam(), unanswered);
    ASSERT_NE(port, 0);
    // Taken after heldUpPort(), whose UnansweredPort sleeps while it is set up, so that only the
    // upload is timed.
    const auto start = std::chrono::steady_clock::now();

    const UploadOutcome outcome =
        uploadFile("127.0.0.1", kUser, kPassword, port, "data.txt", "data.txt", kShortLimits);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(outcome.code, ERROR_INTERNET_TIMEOUT) << outcome.code;
    // Well before the default limits could have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Servers, Win32UploadHeldUp,
                         ::testing::Values("unanswered", "silent", "trickle-ftp"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "trickle-ftp" becomes "trickleftp".
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// One download and what must be on disk after it. earlier and expectFrom together decide the
// expected contents: expectFrom wins, then earlier, and with neither there must be no file.
struct DownloadCase {
    const char* name;
    const char* server; // a port name of win32_servers.py
    const char* urlPath;
    const char* destination; // relative to an empty download folder
    const char* earlier;     // what the destination holds beforehand, nullptr: it does not exist
    const char* expectFrom;  // the served file whose bytes must land there, nullptr: a failure
    HRESULT result;
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

class Win32Download : public Win32Transfer, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(Win32Download, WritesTheWholeResourceOrNothing) {
    const DownloadCase& c = GetParam();
    const fs::path downloads = m_work / "downloads";
    // A folder apart from data.txt, so that the listing at the end shows only what the download
    // and the case itself put there.
    ASSERT_TRUE(fs::create_directory(downloads));
    const fs::path destination = downloads / c.destination;
    if (c.earlier != nullptr) {
        ASSERT_TRUE(writeFile(destination, c.earlier));
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(serverPort(c.server)) + c.urlPath;

    const DownloadOutcome outcome = downloadUrl(url, destination.string());

    EXPECT_EQ(outcome.raised, "");
    // Compared as hex text so that a failure prints codes that can be looked up.
    EXPECT_EQ(hex(outcome.code), hex(c.result));
    // ReplacesAnEarlierFile expects the bytes of payload.bin, NotFoundKeepsTheEarlierFile expects
    // "earlier contents", and DirectoryMissing expects nullopt, which is also what readFile()
    // gives for a file that is not there.
    const std::optional<std::string> expected =
        c.expectFrom != nullptr ? readFile(m_served / c.expectFrom)
        : c.earlier != nullptr  ? std::optional<std::string>(c.earlier)
                                : std::nullopt;
    EXPECT_EQ(readFile(destination), expected);
    // No temporary file is left beside the destination, and no folder is made for it.
    const std::vector<std::string> left =
        expected ? std::vector<std::string>{c.destination} : std::vector<std::string>{};
    // For DirectoryMissing the list must be empty; a "missing" folder made on the way would appear
    // in it as an entry of its own.
    EXPECT_EQ(entriesUnder(downloads), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32Download,
    ::testing::Values(DownloadCase{"Succeeds", "http", "/payload.bin", "out.bin", nullptr,
                                   "payload.bin", S_OK},
                      DownloadCase{"ReplacesAnEarlierFile", "http", "/payload.bin", "out.bin",
                                   "earlier", "payload.bin", S_OK},
                      DownloadCase{"FollowsARedirect", "http", "/moved", "out.html", nullptr,
                                   "moved/index.html", S_OK},
                      DownloadCase{"DirectoryMissing", "http", "/payload.bin", "missing/out.bin",
                                   nullptr, nullptr, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
                      DownloadCase{"NotFoundKeepsTheEarlierFile", "http", "/absent.bin", "out.bin",
                                   "earlier contents", nullptr, INET_E_DOWNLOAD_FAILURE},
                      DownloadCase{"ServerNotListening", "closed", "/payload.bin", "out.bin",
                                   nullptr, nullptr, INET_E_DOWNLOAD_FAILURE}),
    [](const auto& info) { return std::string(info.param.name); });

// A reading fetched again is the server's latest, not a copy the system kept from the first time.
TEST_F(Win32Transfer, ARepeatedDownloadGetsTheNewBytes) {
    const fs::path served = m_served / "changing.txt";
    const std::string url =
        "http://127.0.0.1:" + std::to_string(serverPort("http")) + "/changing.txt";
    const fs::path destination = m_work / "changing.txt";
    for (const std::string content : {"first reading", "second reading, longer"}) {
        ASSERT_TRUE(writeFile(served, content));
        const DownloadOutcome outcome = downloadUrl(url, destination.string());
        EXPECT_EQ(hex(outcome.code), hex(S_OK));
        EXPECT_EQ(readFile(destination), content);
    }
    fs::remove(served);
}

// A link at the destination is refused and left as it was; the file it names keeps its bytes.
TEST_F(Win32Transfer, ALinkAtTheDownloadsDestinationIsRefused) {
    const fs::path victim = m_work / "victim.txt";
    const fs::path destination = m_work / "out.bin";
    ASSERT_TRUE(writeFile(victim, "keep me"));
    std::error_code error;
    fs::create_symlink(victim, destination, error);
    if (error) {
        GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    }
    const std::string url =
        "http://127.0.0.1:" + std::to_string(serverPort("http")) + "/payload.bin";

    const DownloadOutcome outcome = downloadUrl(url, destination.string());

    EXPECT_EQ(hex(outcome.code), hex(E_ACCESSDENIED));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(destination)));
    EXPECT_EQ(readFile(victim), std::string("keep me"));
}

// earlier is what the destination holds beforehand; with nullptr there is no such file, and none
// may appear.
struct HeldUpCase {
    const char* mode;
    const char* earlier;
};

void PrintTo(const HeldUpCase& c, std::ostream* out) {
    *out << c.mode;
}

class Win32DownloadHeldUp : public Win32Transfer,
                            public ::testing::WithParamInterface<HeldUpCase> {};

TEST_P(Win32DownloadHeldUp, EndsAsAFailureAndWritesNothing) {
    if (underWine()) {
        GTEST_SKIP() << "Wine's URLDownloadToFileA reports no progress while a body trickles "
                        "in and dispatches none of the thread's messages while it waits, so the "
                        "download's watch is never called to look";
    }
    const HeldUpCase& c = GetParam();
    const fs::path downloads = m_work / "downloads";
    ASSERT_TRUE(fs::create_directory(downloads));
    const fs::path destination = downloads / "out.bin";
    if (c.earlier != nullptr) {
        ASSERT_TRUE(writeFile(destination, c.earlier));
    }
    std::optional<UnansweredPort> unanswered;
    const std::uint16_t port = heldUpPort(c.mode, unanswered);
    ASSERT_NE(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/payload.bin";
    const auto start = std::chrono::steady_clock::now();

    const DownloadOutcome outcome = downloadUrl(url, destination.string(), kShortLimits);

    EXPECT_EQ(outcome.raised, "");
    // A download given up on ends with E_ABORT however it was held up, which sets it apart from
    // the INET_E_DOWNLOAD_FAILURE of a server that refuses the connection.
    EXPECT_EQ(hex(outcome.code), hex(E_ABORT));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::vector<std::string> left =
        c.earlier != nullptr ? std::vector<std::string>{"out.bin"} : std::vector<std::string>{};
    // A partial or temporary file would show here, even one under another name.
    EXPECT_EQ(entriesUnder(downloads), left);
    if (c.earlier != nullptr) {
        // The listing proves only that out.bin exists; this proves that no part of the trickled
        // body went into it.
        EXPECT_EQ(readFile(destination), std::string(c.earlier));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Win32DownloadHeldUp,
                         ::testing::Values(HeldUpCase{"trickle-http", nullptr},
                                           HeldUpCase{"trickle-http", "earlier contents"},
                                           HeldUpCase{"silent", nullptr},
                                           HeldUpCase{"unanswered", nullptr}),
                         [](const auto& info) {
                             // The hyphen goes for the same reason as in the upload names. The
                             // suffix keeps the two "trickle-http" cases apart, since names within
                             // a suite must be unique.
                             std::string name = info.param.mode;
                             std::erase(name, '-');
                             return name +
                                    (info.param.earlier != nullptr ? "KeepsTheEarlierFile" : "");
                         });

} // namespace
} // namespace vesta::net
