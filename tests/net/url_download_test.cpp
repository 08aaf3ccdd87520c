#include "net/url_download.h"
#include "tests/net/held_up_server.h"
#include "tests/net/net_test_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/planted_names.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace vesta::net {
namespace {

using test::entriesUnder;
using test::readFile;

struct DownloadCase {
    const char* name;
    const char* urlPath;     // nullptr: ask a port where nobody listens
    const char* destination; // relative to an empty download directory
    const char* earlier;     // what the destination holds beforehand, nullptr: it does not exist
    const char* expectFrom;  // the served file whose bytes must land there, nullptr: a failure
    CURLcode result;
};

void PrintTo(const DownloadCase& c, std::ostream* out) {
    *out << c.name;
}

// An HTTP server over a directory with a binary payload and a redirect, and an empty directory to
// download into.
class UrlDownloadServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The transfers honour the proxy settings of the environment; loopback must stay direct.
        qputenv("no_proxy", "127.0.0.1");
    }

    void SetUp() override {
        ASSERT_TRUE(m_served.isValid() && m_downloads.isValid());
        ASSERT_TRUE(test::writeFile(m_served.filePath("payload.bin"), test::awkwardBytes(1000)));
        // Asking for the directory without its slash is answered with a redirect to it.
        ASSERT_TRUE(QDir(m_served.path()).mkdir("moved"));
        ASSERT_TRUE(test::writeFile(m_served.filePath("moved/index.html"), "<p>moved here</p>"));
        ASSERT_TRUE(m_server.startOnFreePort("/usr/bin/python3",
                                             {"-m", "http.server", "--bind", "127.0.0.1", "{port}",
                                              "--directory", m_served.path()}));
    }

    void TearDown() override { m_server.stop(); }

    QTemporaryDir m_served;
    QTemporaryDir m_downloads;
    test::LoopbackServer m_server;
};

class UrlDownload : public UrlDownloadServer, public ::testing::WithParamInterface<DownloadCase> {};

using UrlDownloadPlanted = UrlDownloadServer;

TEST_P(UrlDownload, WritesTheWholeResourceOrNothing) {
    const DownloadCase& c = GetParam();
    const QString destination = m_downloads.filePath(c.destination);
    if (c.earlier != nullptr) {
        ASSERT_TRUE(test::writeFile(destination, c.earlier));
    }
    const std::uint16_t port = c.urlPath != nullptr ? m_server.port() : test::freeLoopbackPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) +
                            (c.urlPath != nullptr ? c.urlPath : "/payload.bin");

    const DownloadOutcome result = downloadUrl(url, destination.toStdString());

    EXPECT_EQ(result.raised, "");
    EXPECT_EQ(result.code, c.result) << curl_easy_strerror(static_cast<CURLcode>(result.code));
    const std::optional<QByteArray> expected =
        c.expectFrom != nullptr ? readFile(m_served.filePath(c.expectFrom))
        : c.earlier != nullptr  ? std::optional<QByteArray>(c.earlier)
                                : std::nullopt;
    EXPECT_EQ(readFile(destination), expected);
    // No temporary file is left beside the destination, and no directory is made for it.
    const QStringList left = expected ? QStringList{c.destination} : QStringList{};
    EXPECT_EQ(entriesUnder(m_downloads.path()), left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlDownload,
    ::testing::Values(DownloadCase{"Succeeds", "/payload.bin", "out.bin", nullptr, "payload.bin",
                                   CURLE_OK},
                      DownloadCase{"ReplacesAnEarlierFile", "/payload.bin", "out.bin", "earlier",
                                   "payload.bin", CURLE_OK},
                      DownloadCase{"FollowsARedirect", "/moved", "out.html", nullptr,
                                   "moved/index.html", CURLE_OK},
                      DownloadCase{"DirectoryMissing", "/payload.bin", "missing/out.bin", nullptr,
                                   nullptr, CURLE_WRITE_ERROR},
                      DownloadCase{"NotFoundKeepsTheEarlierFile", "/absent.bin", "out.bin",
                                   "earlier contents", nullptr, CURLE_HTTP_RETURNED_ERROR},
                      DownloadCase{"ServerNotListening", nullptr, "out.bin", nullptr, nullptr,
                                   CURLE_COULDNT_CONNECT}),
    [](const auto& info) { return std::string(info.param.name); });

struct HeldUpCase {
    const char* mode;    // how the slow server treats the connection
    const char* earlier; // what the destination holds beforehand, nullptr: it does not exist
};

void PrintTo(const HeldUpCase& c, std::ostream* out) {
    *out << c.mode;
}

class UrlDownloadHeldUp : public ::testing::TestWithParam<HeldUpCase> {
protected:
    static void SetUpTestSuite() { qputenv("no_proxy", "127.0.0.1"); }
    QTemporaryDir m_downloads;
};

// A server that never answers, or sends its resource two bytes a second, ends the download as a
// failure once the limits run out, and what arrived is thrown away.
TEST_P(UrlDownloadHeldUp, EndsAsAFailureAndWritesNothing) {
    const HeldUpCase& c = GetParam();
    ASSERT_TRUE(m_downloads.isValid());
    const QString destination = m_downloads.filePath("out.bin");
    if (c.earlier != nullptr) {
        ASSERT_TRUE(test::writeFile(destination, c.earlier));
    }
    test::HeldUpServer slow;
    ASSERT_TRUE(slow.start(c.mode));
    const std::string url = "http://127.0.0.1:" + std::to_string(slow.port()) + "/payload.bin";
    // Short enough for a test, and a stall rate well above the two bytes a second sent.
    const TransferLimits limits{
        .connectTimeoutSeconds = 2, .stallBytesPerSecond = 100, .stallSeconds = 2};
    QElapsedTimer clock;
    clock.start();

    const DownloadOutcome result = downloadUrl(url, destination.toStdString(), limits);

    EXPECT_EQ(result.raised, "");
    EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT)
        << curl_easy_strerror(static_cast<CURLcode>(result.code));
    // Well before the default limits could have ended it.
    EXPECT_LT(clock.elapsed(), 30'000);
    const QStringList left = c.earlier != nullptr ? QStringList{"out.bin"} : QStringList{};
    EXPECT_EQ(entriesUnder(m_downloads.path()), left);
    if (c.earlier != nullptr) {
        EXPECT_EQ(readFile(destination), QByteArray(c.earlier));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UrlDownloadHeldUp,
                         ::testing::Values(HeldUpCase{"trickle-http", nullptr},
                                           HeldUpCase{"trickle-http", "earlier contents"},
                                           HeldUpCase{"silent", nullptr},
                                           HeldUpCase{"unanswered", nullptr}),
                         [](const auto& info) {
                             std::string name = info.param.mode;
                             std::erase(name, '-');
                             return name +
                                    (info.param.earlier != nullptr ? "KeepsTheEarlierFile" : "");
                         });

// A link or FIFO planted at the destination is refused and left as it was: the body goes neither
// into the file a link names nor in place of the FIFO.
TEST_F(UrlDownloadPlanted, IsRefusedAndLeftAsItWas) {
    for (const test::Planted what :
         {test::Planted::LinkToFile, test::Planted::DanglingLink, test::Planted::Fifo}) {
        SCOPED_TRACE(test::describe(what));
        QTemporaryDir downloads;
        ASSERT_TRUE(downloads.isValid());
        const QString destination = downloads.filePath("out.bin");
        const QString victim = m_served.filePath(QStringLiteral("victim%1.txt").arg(int(what)));
        ASSERT_TRUE(test::plant(what, destination, victim, "keep me"));
        const std::string url =
            "http://127.0.0.1:" + std::to_string(m_server.port()) + "/payload.bin";

        DownloadOutcome result;
        {
            const test::FifoWatchdog watchdog(QFile::encodeName(destination).toStdString(),
                                              std::chrono::seconds(5));
            result = downloadUrl(url, destination.toStdString());
            EXPECT_FALSE(watchdog.fired()) << "the download waited for a reader";
        }
        EXPECT_EQ(result.raised, "");
        EXPECT_EQ(result.code, CURLE_WRITE_ERROR)
            << curl_easy_strerror(static_cast<CURLcode>(result.code));
        EXPECT_TRUE(test::stillPlanted(what, destination));
        if (what == test::Planted::LinkToFile) {
            EXPECT_EQ(readFile(victim), QByteArray("keep me"));
        } else {
            EXPECT_FALSE(QFile::exists(victim));
        }
        EXPECT_EQ(
            QDir(downloads.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .join(' ')
                .toStdString(),
            "out.bin");
    }
}

// The IPv6 loopback, its address in brackets as a URL writes it.
TEST_F(UrlDownloadServer, FetchesFromAnIpv6Literal) {
    test::LoopbackServer server;
    ASSERT_TRUE(
        server.startOnFreePort("/usr/bin/python3", {"-m", "http.server", "--bind", "::1", "{port}",
                                                    "--directory", m_served.path()}));
    const QString destination = m_downloads.filePath("out.bin");

    const DownloadOutcome result =
        downloadUrl("http://[::1]:" + std::to_string(server.port()) + "/payload.bin",
                    destination.toStdString());

    EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(static_cast<CURLcode>(result.code));
    EXPECT_EQ(readFile(destination), readFile(m_served.filePath("payload.bin")));
    server.stop();
}

// A web server may send the download on to another web server, never to a local file.
TEST_F(UrlDownloadServer, ARedirectToALocalFileIsRefused) {
    test::HeldUpServer redirecting;
    ASSERT_TRUE(redirecting.start("redirect-file"));
    const QString destination = m_downloads.filePath("out.bin");

    const DownloadOutcome result =
        downloadUrl("http://127.0.0.1:" + std::to_string(redirecting.port()) + "/reading.txt",
                    destination.toStdString());

    EXPECT_EQ(result.code, CURLE_UNSUPPORTED_PROTOCOL)
        << curl_easy_strerror(static_cast<CURLcode>(result.code));
    EXPECT_EQ(entriesUnder(m_downloads.path()), QStringList{});
}

// The limits a download gets when none are given still end a trickle of two bytes a second:
// after a minute, well before the megabyte it promises would arrive.
TEST_F(UrlDownloadServer, TheDefaultLimitsEndATrickle) {
    test::HeldUpServer slow;
    ASSERT_TRUE(slow.start("trickle-http"));
    QElapsedTimer clock;
    clock.start();

    const DownloadOutcome result =
        downloadUrl("http://127.0.0.1:" + std::to_string(slow.port()) + "/payload.bin",
                    m_downloads.filePath("out.bin").toStdString());

    EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT)
        << curl_easy_strerror(static_cast<CURLcode>(result.code));
    EXPECT_LT(clock.elapsed(), 150'000);
    EXPECT_EQ(entriesUnder(m_downloads.path()), QStringList{});
}

} // namespace
} // namespace vesta::net
