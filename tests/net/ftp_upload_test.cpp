#include "net/ftp_upload.h"
#include "tests/net/held_up_server.h"
#include "tests/net/net_test_support.h"
#include "tests/support/loopback_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <string>

namespace vesta::net {
namespace {

using test::entriesUnder;
using test::readFile;

constexpr const char* kUser = "sensor";
constexpr const char* kPassword = "s3cret-Pa55";

// An FTP server with one writable account on an empty root, and a working directory holding
// data.txt, so that the local name is the bare "data.txt" the message repeats.
class FtpUploadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The transfers honour the proxy settings of the environment; loopback must stay direct.
        qputenv("no_proxy", "127.0.0.1");
    }

    void SetUp() override {
        ASSERT_TRUE(m_root.isValid() && m_work.isValid());
        ASSERT_TRUE(m_server.startReportingPort("/usr/bin/python3",
                                                {VESTA_FTP_SERVER_SCRIPT, m_root.path(), kUser,
                                                 kPassword, m_work.filePath("journal")}));
        m_previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_work.path()));
        ASSERT_TRUE(test::writeFile("data.txt", m_sent));
    }

    void TearDown() override {
        QDir::setCurrent(m_previousDir);
        m_server.stop();
    }

    QTemporaryDir m_root;
    QTemporaryDir m_work;
    test::LoopbackServer m_server;
    QString m_previousDir;
    const QByteArray m_sent = test::awkwardBytes(300);
};

// The remote name reaches the server as given, characters that mean something in a URL included.
class FtpUploadStores : public FtpUploadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FtpUploadStores, TheBytesArriveUnchangedUnderTheRemoteName) {
    const std::string remote = GetParam();

    const UploadOutcome outcome =
        uploadFile("127.0.0.1", kUser, kPassword, m_server.port(), "data.txt", remote);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Stored);
    EXPECT_EQ(outcome.message, "File: data.txt uploaded successfully!");
    EXPECT_EQ(entriesUnder(m_root.path()), QStringList{QString::fromStdString(remote)});
    EXPECT_EQ(readFile(m_root.filePath(QString::fromStdString(remote))), m_sent);
}

INSTANTIATE_TEST_SUITE_P(RemoteNames, FtpUploadStores,
                         ::testing::Values("data.txt", "copy #2 of 100% ?;x=1&.bin"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Plain" : "UrlCharacters");
                         });

struct RefusedCase {
    const char* name;
    const char* password;
    bool serverListening;
    const char* localFileName;
    CURLcode reason;
};

// Test names carry the case; this keeps ctest from listing the struct's raw bytes as well.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class FtpUploadRefused : public FtpUploadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FtpUploadRefused, ShowsTheBareErrorAndStoresNothing) {
    const RefusedCase& c = GetParam();
    const std::uint16_t port = c.serverListening ? m_server.port() : test::freeLoopbackPort();

    const UploadOutcome outcome =
        uploadFile("127.0.0.1", kUser, c.password, port, c.localFileName, "data.txt");

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(outcome.code, c.reason) << curl_easy_strerror(static_cast<CURLcode>(outcome.code));
    EXPECT_EQ(entriesUnder(m_root.path()), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Failures, FtpUploadRefused,
                         ::testing::Values(RefusedCase{"WrongPassword", "wrong", true, "data.txt",
                                                       CURLE_LOGIN_DENIED},
                                           RefusedCase{"ServerNotListening", kPassword, false,
                                                       "data.txt", CURLE_COULDNT_CONNECT},
                                           RefusedCase{"LocalFileMissing", kPassword, true,
                                                       "absent.txt", CURLE_READ_ERROR}),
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

class FtpUploadLineBreak : public FtpUploadTest,
                           public ::testing::WithParamInterface<LineBreakCase> {};

// Each text travels in a command line of its own: a line break in one would have the server run
// what follows as a command, here one that deletes a file the account may delete.
TEST_P(FtpUploadLineBreak, IsRefusedBeforeTheServerHearsAnything) {
    const LineBreakCase& c = GetParam();
    ASSERT_TRUE(test::writeFile(m_root.filePath("victim.txt"), "keep me"));

    const UploadOutcome outcome = uploadFile("127.0.0.1", c.username, c.password, m_server.port(),
                                             "data.txt", c.remoteFileName);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(entriesUnder(m_root.path()), QStringList{"victim.txt"});
    const QString journal = m_work.filePath("journal");
    EXPECT_FALSE(QFile::exists(journal))
        << "the server was reached: " << readFile(journal).value_or("").toStdString();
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

// Limits short enough for a test, and a stall rate well above the two bytes a second the slow
// server sends.
constexpr TransferLimits kShortLimits{
    .connectTimeoutSeconds = 2, .stallBytesPerSecond = 100, .stallSeconds = 2};

class FtpUploadHeldUp : public FtpUploadTest, public ::testing::WithParamInterface<const char*> {};

// A server that never answers, or answers without end, ends the upload as a failure once the
// limits run out.
TEST_P(FtpUploadHeldUp, EndsAsAFailureWithinTheLimits) {
    test::HeldUpServer slow;
    ASSERT_TRUE(slow.start(GetParam()));
    QElapsedTimer clock;
    clock.start();

    const UploadOutcome outcome = uploadFile("127.0.0.1", kUser, kPassword, slow.port(), "data.txt",
                                             "data.txt", kShortLimits);

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "ERROR: ");
    EXPECT_EQ(outcome.code, CURLE_OPERATION_TIMEDOUT)
        << curl_easy_strerror(static_cast<CURLcode>(outcome.code));
    // Well before the default limits could have ended it.
    EXPECT_LT(clock.elapsed(), 30'000);
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpUploadHeldUp,
                         ::testing::Values("unanswered", "silent", "trickle-ftp"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

struct ServerKind {
    const char* name;
    QStringList options; // for ftp_server.py
    const char* host;    // what the upload is given
};

void PrintTo(const ServerKind& c, std::ostream* out) {
    *out << c.name;
}

class FtpUploadServerKinds : public FtpUploadTest,
                             public ::testing::WithParamInterface<ServerKind> {};

// A server on the IPv6 loopback, given as the bare address, and a server that connects back for
// the data half a second after the transfer command, well inside the default limits.
TEST_P(FtpUploadServerKinds, StoresTheFile) {
    const ServerKind& c = GetParam();
    test::LoopbackServer server;
    ASSERT_TRUE(server.startReportingPort("/usr/bin/python3",
                                          QStringList{VESTA_FTP_SERVER_SCRIPT} + c.options +
                                              QStringList{m_root.path(), kUser, kPassword}));

    const UploadOutcome outcome =
        uploadFile(c.host, kUser, kPassword, server.port(), "data.txt", "data.txt");

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Stored)
        << curl_easy_strerror(static_cast<CURLcode>(outcome.code));
    EXPECT_EQ(readFile(m_root.filePath("data.txt")), m_sent);
    server.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpUploadServerKinds,
    ::testing::Values(ServerKind{"Ipv6Loopback", {"--host", "::1"}, "::1"},
                      ServerKind{"DataConnectionHalfASecondLate", {"--late-data"}, "127.0.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesta::net
