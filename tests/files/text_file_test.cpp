#include "file_checks.h"
#include "files/text_file.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace vesta::files {
namespace {

using test::errnoText;
using test::fileBytes;

class AppendLineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(AppendLineTest, CreatesTheFileThenAppendsWithCrLf) {
    const QString log = path("Dati7-2-2012.txt");
    ASSERT_TRUE(appendLine(log, "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27"));
    EXPECT_EQ(fileBytes(log), "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27\r\n");
    const AppendResult second =
        appendLine(log, "126 | 29.80 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:28");
    EXPECT_TRUE(second.ok);
    EXPECT_TRUE(second.reason.isEmpty());
    EXPECT_EQ(fileBytes(log), "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27\r\n"
                              "126 | 29.80 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:28\r\n");
}

TEST_F(AppendLineTest, KeepsWhatAnEarlierRunWrote) {
    const QString journal = path("Dato7-2-2012.txt");
    test::writeBytes(journal, "45290 : 23.40\r\n");
    ASSERT_TRUE(appendLine(journal, "45296 : 23.50"));
    EXPECT_EQ(fileBytes(journal), "45290 : 23.40\r\n45296 : 23.50\r\n");
}

TEST_F(AppendLineTest, WritesTheLocaleEightBitBytesAndLineBreaksUnchanged) {
    const QString line = QString::fromUtf8("45296 : 23,50 \u00b0C caf\u00e9\r\nnext\nlast");
    const QString journal = path("Dato7-2-20122.txt");
    ASSERT_TRUE(appendLine(journal, line));
    EXPECT_EQ(fileBytes(journal), line.toLocal8Bit() + "\r\n");
}

struct FailureCase {
    const char* what;
    QString where;     // inside the test directory unless absolute
    int expectedErrno; // 0: only a reason is required, its words are Qt's own
};

TEST_F(AppendLineTest, FailuresComeBackWithTheirReason) {
    test::writeBytes(path("plain"), "x");
    QDir(m_dir.path()).mkdir("Dati7-2-2012.txt");
    const FailureCase cases[] = {
        {"missing directory", "Data/Dato7-2-2012.txt", ENOENT},
        {"parent is a regular file", "plain/Dato.txt", ENOTDIR},
        {"name taken by a directory", "Dati7-2-2012.txt", 0},
        {"full disk", "/dev/full", ENOSPC},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AppendResult result =
            appendLine(c.where.startsWith(u'/') ? c.where : path(c.where), "45296 : 23.50");
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(static_cast<bool>(result));
        EXPECT_FALSE(result.reason.isEmpty());
        if (c.expectedErrno != 0) {
            EXPECT_EQ(result.reason, errnoText(c.expectedErrno));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("Data")));
    EXPECT_EQ(fileBytes(path("plain")), "x");
}

#ifndef _WIN32
// Needs a small file system mounted for the test, which a Windows program cannot do.
// A full disk still takes bytes into the last page the file has begun, and no more: a line
// longer than what is left of that page is cut by the disk itself, part way through.
TEST_F(AppendLineTest, ALineTheFullDiskCutsIsLeftOutWholeAndTheNextOneStartsClean) {
    test::SmallDisk disk(path("disk"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const QString log = disk.filePath("Dati7-2-2012.txt");
    // An earlier run's lines, ending 30 bytes short of a page.
    const QByteArray earlier = QByteArray(page - 30 - 2, 'e') + "\r\n";
    test::writeBytes(log, earlier);
    ASSERT_EQ(QFileInfo(log).size(), page - 30);
    ASSERT_TRUE(disk.fill());

    const QString cut = "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27"; // 51 + CR LF
    const AppendResult refused = appendLine(log, cut);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, errnoText(ENOSPC));
    EXPECT_EQ(fileBytes(log), earlier) << "the 30 bytes that fitted were taken back";

    const QString shortLine = "45296 : 23.50"; // 13 + CR LF still fits
    ASSERT_TRUE(appendLine(log, shortLine));
    const AppendResult stillRefused = appendLine(log, cut);
    EXPECT_FALSE(stillRefused.ok);
    EXPECT_EQ(stillRefused.reason, errnoText(ENOSPC));

    ASSERT_TRUE(disk.makeRoom());
    ASSERT_TRUE(appendLine(log, cut));
    EXPECT_EQ(fileBytes(log),
              earlier + shortLine.toLocal8Bit() + "\r\n" + cut.toLocal8Bit() + "\r\n");
}
#endif

#ifndef _WIN32
// Windows keeps no write permission on a directory: its read-only mark does not stop new files.
TEST_F(AppendLineTest, ReadOnlyDirectoryRefusesANewFile) {
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777)));
    const QString readOnly = path("ro");
    AppendResult result;
    {
        test::UnprivilegedScope unprivileged;
        ASSERT_FALSE(unprivileged.failed());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("ro"));
        ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                        QFileDevice::ReadOther |
                                                        QFileDevice::ExeOther));
        result =
            appendLine(readOnly + "/Dati7-2-2012.txt", "1 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | t");
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, errnoText(EACCES));
    EXPECT_FALSE(QFileInfo::exists(readOnly + "/Dati7-2-2012.txt"));
}
#endif

TEST_F(AppendLineTest, NoDescriptorStaysOpenWhateverTheOutcome) {
    const int before = test::openDescriptorCount();
    if (before < 0)
        GTEST_SKIP() << "this system does not list open descriptors";
    // Appending to a device that cannot seek makes Qt warn each time; the warnings are not the
    // subject here.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QString log = path("Dati7-2-2012.txt");
    for (int i = 0; i < 200; ++i) {
        EXPECT_FALSE(appendLine("/dev/full", "write fails"));
        EXPECT_FALSE(appendLine(path("missing/x.txt"), "open fails"));
        EXPECT_TRUE(appendLine(log, "written"));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(test::openDescriptorCount(), before);
    EXPECT_EQ(fileBytes(log).count("written\r\n"), 200);
}

} // namespace
} // namespace vesta::files
