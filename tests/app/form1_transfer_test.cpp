/*
 * Drives the window's upload and download over the loopback interface and checks the messages
 * recorded for the user. The first test uploads to a local FTP server process, compares the stored
 * file byte by byte, then repeats with a wrong password. The second aims both transfers at a port
 * where no server was started. Messages add up within a test, so each size check counts every one
 * since its start.
 */
#include "tests/app/form1_fixture.h"
#include "tests/support/loopback_server.h"

#include <QFile>

namespace vesta::test {
namespace {

// The window's two transfer operations, as a caller uses them: one message per upload, none
// for a download.
class Form1Transfer : public Form1Test {
protected:
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(Form1Transfer, AnUploadThatArrivesIsToldOnce) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    LoopbackServer server;
    ASSERT_TRUE(server.startReportingPort("/usr/bin/python3",
                                          {VESTA_FTP_SERVER_SCRIPT, root.path(), "lab", "s3cret"}));
    // The length is explicit because the text holds a NUL: without it the array would end after
    // "34\n", at 7 bytes instead of 11.
    const QByteArray bytes("12\r\n34\n\0end", 11);
    writeFile(workPath("data.txt"), bytes);
    app::Form1& f = start();

    f.UploadFile("127.0.0.1", "lab", "s3cret", server.port(), "data.txt", "data.txt");
    // Fatal, since the lines below index the first entry.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "File: data.txt uploaded successfully!");
    EXPECT_EQ(messages.shown[0].title, "Vestalumen");
    EXPECT_EQ(messages.shown[0].icon, app::MessageBox::Icon::None);
    QFile stored(root.filePath("data.txt"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes);

    f.UploadFile("127.0.0.1", "lab", "wrong", server.port(), "data.txt", "again.txt");
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "ERROR: ");
    EXPECT_FALSE(messages.shown[1].text.contains("wrong")) << "the password is never shown";
}

TEST_F(Form1Transfer, NobodyListeningGivesOneErrorAndANonZeroDownload) {
    const std::uint16_t port = freeLoopbackPort();
    writeFile(workPath("data.txt"), "x");
    app::Form1& f = start();
    f.UploadFile("127.0.0.1", "lab", "s3cret", port, "data.txt", "data.txt");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "ERROR: ");

    const QString url = QStringLiteral("http://127.0.0.1:%1/reading.txt").arg(port);
    const net::DownloadOutcome download = f.DownloadUrl(url, workPath("reading.txt"));
    // Failure must come back as a non-zero code, not as a raised error.
    EXPECT_FALSE(download.wasRaised()) << download.raised;
    EXPECT_NE(download.code, 0);
    EXPECT_FALSE(QFile::exists(workPath("reading.txt")));
    EXPECT_EQ(messages.shown.size(), 1u) << "a download shows nothing";
}

} // namespace
} // namespace vesta::test
