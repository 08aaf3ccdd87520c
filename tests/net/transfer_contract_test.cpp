// What every back end of the transfers does, against real servers on loopback.

#include "net/ftp_upload.h"
#include "net/url_download.h"
#include "tests/net/transfer_contract.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vesta::net {
namespace {

using namespace contract;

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
    return static_cast<bool>(out.flush());
}

// Everything under folder, hidden files, links and FIFOs included, relative to it.
std::vector<std::string> entriesUnder(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        found.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

using Names = std::vector<std::string>;

std::string withoutDashes(std::string name) {
    std::erase(name, '-');
    return name;
}

// Limits short enough for a test, and a stall rate well above the two bytes a second the slow
// servers send.
constexpr TransferLimits kShortLimits{
    .connectTimeoutSeconds = 2, .stallBytesPerSecond = 100, .stallSeconds = 2};

// The servers, and a working folder that is the current directory while the test runs and holds
// data.txt, so that the local name is the bare "data.txt" the message repeats.
class Transfer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { keepLoopbackDirect(); }

    void SetUp() override {
        ASSERT_EQ(m_servers.problem(), "");
        m_previous = fs::current_path();
        fs::current_path(m_servers.work());
        ASSERT_TRUE(writeFile("data.txt", m_sent));
    }
    void TearDown() override {
        if (!m_previous.empty()) {
            fs::current_path(m_previous);
        }
    }

    std::string url(const std::string& server, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(m_servers.port(server)) + path;
    }
    // An empty folder to download into.
    fs::path downloads() {
        const fs::path folder = m_servers.work() / "downloads";
        fs::create_directory(folder);
        return folder;
    }

    TestServers m_servers;
    fs::path m_previous;
    const std::string m_sent = awkwardBytes(300);
};

// The remote name reaches the server as given, characters that mean something in a URL included.
class FtpUploadStores : public Transfer, public ::testing::WithParamInterface<const char*> {};

TEST_P(FtpUploadStores, TheBytesArriveUnchangedUnderTheRemoteName) {
    const std::string remote = GetParam();

    const UploadOutcome outcome =
        uploadFile("127.0.0.1", kUser, kPassword, m_servers.port("ftp"), "data.txt", remote);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Stored) << describe(outcome.code);
    EXPECT_EQ(outcome.message, "File: data.txt uploaded successfully!");
    EXPECT_EQ(entriesUnder(m_servers.ftpRoot()), Names{remote});
    EXPECT_EQ(readFile(m_servers.ftpRoot() / remote), m_sent);
}

INSTANTIATE_TEST_SUITE_P(RemoteNames, FtpUploadStores,
                         ::testing::Values("data.txt", kUrlCharactersName), [](const auto& info) {
                             return std::string(info.index == 0 ? "Plain" : "UrlCharacters");
                         });

struct RefusedCase {
    const char* name;
    const char* password;
    const char* server;
    const char* localFileName;
    std::int32_t ExpectedCodes::*reason;
};

// Test names carry the case; this keeps ctest from listing the struct's raw bytes as well.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class FtpUploadRefused : public Transfer, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FtpUploadRefused, ShowsTheBareErrorAndStoresNothing) {
    const RefusedCase& c = GetParam();

    const UploadOutcome outcome = uploadFile("127.0.0.1", kUser, c.password,
                                             m_servers.port(c.server), c.localFileName, "data.txt");

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(outcome.code, kCodes.*c.reason) << describe(outcome.code);
    EXPECT_EQ(entriesUnder(m_servers.ftpRoot()), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FtpUploadRefused,
    ::testing::Values(RefusedCase{"WrongPassword", "wrong", "ftp", "data.txt",
                                  &ExpectedCodes::loginDenied},
                      RefusedCase{"ServerNotListening", kPassword, "closed", "data.txt",
                                  &ExpectedCodes::uploadCannotConnect},
                      RefusedCase{"LocalFileMissing", kPassword, "ftp", "absent.txt",
                                  &ExpectedCodes::localFileMissing}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineBreakCase {
    const char* name;
    std::string username;
    std::string password;
    std::string remoteFileName;
};

void PrintTo(const LineBreakCase& c, std::ostream* out) {
    *out << c.name;
}

class FtpUploadLineBreak : public Transfer, public ::testing::WithParamInterface<LineBreakCase> {};

// Each text travels in a command line of its own: a line break in one would have the server run
// what follows as a command, here one that deletes a file the account may delete.
TEST_P(FtpUploadLineBreak, IsRefusedBeforeTheServerHearsAnything) {
    const LineBreakCase& c = GetParam();
    const std::uint16_t port = m_servers.port("ftp");
    ASSERT_TRUE(writeFile(m_servers.ftpRoot() / "victim.txt", "keep me"));
    const std::optional<std::string> heardBefore = readFile(m_servers.journal());

    const UploadOutcome outcome =
        uploadFile("127.0.0.1", c.username, c.password, port, "data.txt", c.remoteFileName);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(entriesUnder(m_servers.ftpRoot()), Names{"victim.txt"});
    const std::optional<std::string> heard = readFile(m_servers.journal());
    EXPECT_EQ(heard, heardBefore) << "the server was reached: " << heard.value_or("");
}

const std::string kDelete = "\r\nDELE victim.txt";

INSTANTIATE_TEST_SUITE_P(
    Fields, FtpUploadLineBreak,
    ::testing::Values(LineBreakCase{"PasswordCrLf", kUser, kPassword + kDelete, "data.txt"},
                      LineBreakCase{"PasswordLf", kUser,
                                    std::string(kPassword) + "\nDELE victim.txt", "data.txt"},
                      LineBreakCase{"PasswordCr", kUser, std::string(kPassword) + "\r", "data.txt"},
                      LineBreakCase{"UserCrLf", kUser + kDelete, kPassword, "data.txt"},
                      LineBreakCase{"RemoteNameCrLf", kUser, kPassword, "data.txt" + kDelete}),
    [](const auto& info) { return std::string(info.param.name); });

class FtpUploadHeldUp : public Transfer, public ::testing::WithParamInterface<const char*> {};

// A server that never answers, or answers without end, ends the upload as a failure once the
// limits run out.
TEST_P(FtpUploadHeldUp, EndsAsAFailureWithinTheLimits) {
    if (const auto why = cannotShow(Behaviour::UploadLimits)) {
        GTEST_SKIP() << *why;
    }
    const std::uint16_t port = m_servers.port(GetParam());
    ASSERT_NE(port, 0);
    const auto start = std::chrono::steady_clock::now();

    const UploadOutcome outcome =
        uploadFile("127.0.0.1", kUser, kPassword, port, "data.txt", "data.txt", kShortLimits);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(outcome.code, kCodes.uploadTimedOut) << describe(outcome.code);
    // Well before the default limits could have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpUploadHeldUp,
                         ::testing::Values("unanswered", "silent", "trickle-ftp"),
                         [](const auto& info) { return withoutDashes(info.param); });

struct ServerKind {
    const char* name;
    const char* server;
    const char* host; // what the upload is given
};

void PrintTo(const ServerKind& c, std::ostream* out) {
    *out << c.name;
}

class FtpUploadServerKinds : public Transfer, public ::testing::WithParamInterface<ServerKind> {};

// A server on the IPv6 loopback, given as the bare address, and a server that connects back for
// the data half a second after the transfer command, well inside the default limits.
TEST_P(FtpUploadServerKinds, StoresTheFile) {
    const ServerKind& c = GetParam();
    if (const auto why = cannotShow(Behaviour::UploadToIpv6); why && c.host == std::string("::1")) {
        GTEST_SKIP() << *why;
    }
    const std::uint16_t port = m_servers.port(c.server);
    ASSERT_NE(port, 0);

    const UploadOutcome outcome =
        uploadFile(c.host, kUser, kPassword, port, "data.txt", "data.txt");

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Stored) << describe(outcome.code);
    EXPECT_EQ(readFile(m_servers.ftpRoot() / "data.txt"), m_sent);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpUploadServerKinds,
                         ::testing::Values(ServerKind{"Ipv6Loopback", "ftp-ipv6", "::1"},
                                           ServerKind{"DataConnectionHalfASecondLate", "ftp-late",
                                                      "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DownloadCase {
    const char* name;
    const char* server;
    const char* urlPath;
    const char* destination; // relative to an empty download folder
    const char* earlier;     // what the destination holds beforehand, nullptr: it does not exist
    const char* expectFrom;  // the served file whose bytes must land there, nullptr: a failure
    std::int32_t ExpectedCodes::*result; // nullptr: 0
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

class UrlDownload : public Transfer, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(UrlDownload, WritesTheWholeResourceOrNothing) {
    const DownloadCase& c = GetParam();
    const fs::path folder = downloads();
    const fs::path destination = folder / c.destination;
    if (c.earlier != nullptr) {
        ASSERT_TRUE(writeFile(destination, c.earlier));
    }

    const DownloadOutcome result = downloadUrl(url(c.server, c.urlPath), destination.string());

    EXPECT_EQ(result.raised, "");
    EXPECT_EQ(result.code, c.result != nullptr ? kCodes.*c.result : 0) << describe(result.code);
    const std::optional<std::string> expected =
        c.expectFrom != nullptr ? readFile(m_servers.served() / c.expectFrom)
        : c.earlier != nullptr  ? std::optional<std::string>(c.earlier)
                                : std::nullopt;
    EXPECT_EQ(readFile(destination), expected);
    // No temporary file is left beside the destination, and no folder is made for it.
    const Names left = expected ? Names{c.destination} : Names{};
    EXPECT_EQ(entriesUnder(folder), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlDownload,
    ::testing::Values(DownloadCase{"Succeeds", "http", "/payload.bin", "out.bin", nullptr,
                                   "payload.bin", nullptr},
                      DownloadCase{"ReplacesAnEarlierFile", "http", "/payload.bin", "out.bin",
                                   "earlier", "payload.bin", nullptr},
                      DownloadCase{"FollowsARedirect", "http", "/moved", "out.html", nullptr,
                                   "moved/index.html", nullptr},
                      DownloadCase{"DirectoryMissing", "http", "/payload.bin", "missing/out.bin",
                                   nullptr, nullptr, &ExpectedCodes::destinationFolderMissing},
                      DownloadCase{"NotFoundKeepsTheEarlierFile", "http", "/absent.bin", "out.bin",
                                   "earlier contents", nullptr, &ExpectedCodes::notFound},
                      DownloadCase{"ServerNotListening", "closed", "/payload.bin", "out.bin",
                                   nullptr, nullptr, &ExpectedCodes::downloadCannotConnect}),
    [](const auto& info) { return std::string(info.param.name); });

struct HeldUpCase {
    const char* mode;    // how the server holds the download up
    const char* earlier; // what the destination holds beforehand, nullptr: it does not exist
};

void PrintTo(const HeldUpCase& c, std::ostream* out) {
    *out << c.mode;
}

class UrlDownloadHeldUp : public Transfer, public ::testing::WithParamInterface<HeldUpCase> {};

// A server that never answers, or sends its resource two bytes a second, ends the download as a
// failure once the limits run out, and what arrived is thrown away.
TEST_P(UrlDownloadHeldUp, EndsAsAFailureAndWritesNothing) {
    if (const auto why = cannotShow(Behaviour::DownloadLimits)) {
        GTEST_SKIP() << *why;
    }
    const HeldUpCase& c = GetParam();
    const fs::path folder = downloads();
    const fs::path destination = folder / "out.bin";
    if (c.earlier != nullptr) {
        ASSERT_TRUE(writeFile(destination, c.earlier));
    }
    ASSERT_NE(m_servers.port(c.mode), 0);
    const auto start = std::chrono::steady_clock::now();

    const DownloadOutcome result =
        downloadUrl(url(c.mode, "/payload.bin"), destination.string(), kShortLimits);

    EXPECT_EQ(result.raised, "");
    EXPECT_EQ(result.code, kCodes.downloadTimedOut) << describe(result.code);
    // Well before the default limits could have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const Names left = c.earlier != nullptr ? Names{"out.bin"} : Names{};
    EXPECT_EQ(entriesUnder(folder), left);
    if (c.earlier != nullptr) {
        EXPECT_EQ(readFile(destination), std::string(c.earlier));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UrlDownloadHeldUp,
                         ::testing::Values(HeldUpCase{"trickle-http", nullptr},
                                           HeldUpCase{"trickle-http", "earlier contents"},
                                           HeldUpCase{"silent", nullptr},
                                           HeldUpCase{"unanswered", nullptr}),
                         [](const auto& info) {
                             return withoutDashes(info.param.mode) +
                                    (info.param.earlier != nullptr ? "KeepsTheEarlierFile" : "");
                         });

class UrlDownloadPlanted : public Transfer, public ::testing::WithParamInterface<Planted> {};

// A link or FIFO planted at the destination is refused and left as it was: the body goes neither
// into the file a link names nor in place of the FIFO.
TEST_P(UrlDownloadPlanted, IsRefusedAndLeftAsItWas) {
    const Planted what = GetParam();
    const fs::path folder = downloads();
    const fs::path destination = folder / "out.bin";
    const fs::path victim = m_servers.work() / "victim.txt";
    std::error_code error;
    switch (what) {
    case Planted::LinkToFile:
        ASSERT_TRUE(writeFile(victim, "keep me"));
        fs::create_symlink(victim, destination, error);
        break;
    case Planted::DanglingLink:
        fs::create_symlink(victim, destination, error);
        break;
    case Planted::Fifo:
        ASSERT_TRUE(makeFifo(destination));
        break;
    }
    if (error) {
        GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    }

    DownloadOutcome result;
    {
        std::optional<HangWatch> watch;
        if (what == Planted::Fifo) {
            watch.emplace(destination);
        }
        result = downloadUrl(url("http", "/payload.bin"), destination.string());
        EXPECT_FALSE(watch && watch->fired()) << "the download waited for a reader";
    }

    EXPECT_EQ(result.raised, "");
    EXPECT_EQ(result.code, kCodes.destinationRefused) << describe(result.code);
    const fs::file_status status = fs::symlink_status(destination);
    EXPECT_TRUE(what == Planted::Fifo ? fs::is_fifo(status) : fs::is_symlink(status));
    if (what == Planted::LinkToFile) {
        EXPECT_EQ(readFile(victim), std::string("keep me"));
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
    }
    EXPECT_EQ(entriesUnder(folder), Names{"out.bin"});
}

INSTANTIATE_TEST_SUITE_P(Destinations, UrlDownloadPlanted, ::testing::ValuesIn(plantable()),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

using UrlDownloadServer = Transfer;

// The IPv6 loopback, its address in brackets as a URL writes it.
TEST_F(UrlDownloadServer, FetchesFromAnIpv6Literal) {
    const std::uint16_t port = m_servers.port("http-ipv6");
    ASSERT_NE(port, 0);
    const fs::path destination = downloads() / "out.bin";

    const DownloadOutcome result =
        downloadUrl("http://[::1]:" + std::to_string(port) + "/payload.bin", destination.string());

    EXPECT_EQ(result.code, 0) << describe(result.code);
    EXPECT_EQ(readFile(destination), readFile(m_servers.served() / "payload.bin"));
}

// A web server may send the download on to another web server, never to a local file.
TEST_F(UrlDownloadServer, ARedirectToALocalFileIsRefused) {
    const fs::path folder = downloads();

    const DownloadOutcome result =
        downloadUrl(url("redirect-file", "/reading.txt"), (folder / "out.bin").string());

    EXPECT_EQ(result.code, kCodes.redirectToFileRefused) << describe(result.code);
    EXPECT_EQ(entriesUnder(folder), Names{});
}

// A reading fetched again is the server's latest, not a copy kept from the first time.
TEST_F(UrlDownloadServer, ARepeatedDownloadGetsTheNewBytes) {
    const fs::path served = m_servers.served() / "changing.txt";
    const fs::path destination = m_servers.work() / "changing.txt";
    for (const std::string content : {"first reading", "second reading, longer"}) {
        ASSERT_TRUE(writeFile(served, content));
        const DownloadOutcome result =
            downloadUrl(url("http", "/changing.txt"), destination.string());
        EXPECT_EQ(result.code, 0) << describe(result.code);
        EXPECT_EQ(readFile(destination), content);
    }
    fs::remove(served);
}

// The limits a download gets when none are given still end a trickle of two bytes a second:
// after a minute, well before the megabyte it promises would arrive.
TEST_F(UrlDownloadServer, TheDefaultLimitsEndATrickle) {
    if (const auto why = cannotShow(Behaviour::DownloadLimits)) {
        GTEST_SKIP() << *why;
    }
    const fs::path folder = downloads();
    ASSERT_NE(m_servers.port("trickle-http"), 0);
    const auto start = std::chrono::steady_clock::now();

    const DownloadOutcome result =
        downloadUrl(url("trickle-http", "/payload.bin"), (folder / "out.bin").string());

    EXPECT_EQ(result.code, kCodes.downloadTimedOut) << describe(result.code);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(150));
    EXPECT_EQ(entriesUnder(folder), Names{});
}

} // namespace
} // namespace vesta::net
