#include "file_checks.h"
#include "files/text_file.h"
#include "tests/support/small_disk.h"
#ifndef _WIN32
#include "tests/support/failing_flush.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/planted_names.h"
#endif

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

const QString kNotRegular = QStringLiteral("Not a regular file");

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
    QString where;  // inside the test directory unless absolute
    QString reason; // empty: only a reason is required, its words are the system's own
};

TEST_F(AppendLineTest, FailuresComeBackWithTheirReason) {
    test::writeBytes(path("plain"), "x");
    QDir(m_dir.path()).mkdir("Dati7-2-2012.txt");
    const FailureCase cases[] = {
        {"missing directory", "Data/Dato7-2-2012.txt", errnoText(ENOENT)},
        {"parent is a regular file", "plain/Dato.txt", errnoText(ENOTDIR)},
        {"name taken by a directory", "Dati7-2-2012.txt", errnoText(EISDIR)},
        {"a device, the full one", "/dev/full", kNotRegular},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AppendResult result =
            appendLine(c.where.startsWith(u'/') ? c.where : path(c.where), "45296 : 23.50");
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(static_cast<bool>(result));
        EXPECT_FALSE(result.reason.isEmpty());
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(result.reason, c.reason);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("Data")));
    EXPECT_EQ(fileBytes(path("plain")), "x");
}

#ifndef _WIN32
// POSIX only: a FIFO, links, a flush refused through the C library, a small file system mounted
// for the test.
// A FIFO at the log's name would hold the caller until something read it, and a link would send
// the line into whatever it names: both are refused at once and left as they were.
TEST_F(AppendLineTest, APlantedFifoOrLinkIsRefusedAtOnceAndLeftAsItWas) {
    for (const test::Planted what :
         {test::Planted::Fifo, test::Planted::LinkToFile, test::Planted::DanglingLink}) {
        SCOPED_TRACE(test::describe(what));
        const QString log = path(QStringLiteral("Dati%1-2-2012.txt").arg(int(what)));
        const QString target = path(QStringLiteral("elsewhere%1.txt").arg(int(what)));
        ASSERT_TRUE(test::plant(what, log, target, "someone else's\r\n"));
        AppendResult result;
        {
            const test::FifoWatchdog watchdog(QFile::encodeName(log).toStdString(),
                                              std::chrono::seconds(5));
            result = appendLine(log, "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27");
            EXPECT_FALSE(watchdog.fired()) << "the line waited for a reader";
        }
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, kNotRegular);
        EXPECT_TRUE(test::stillPlanted(what, log));
        if (what == test::Planted::LinkToFile) {
            EXPECT_EQ(fileBytes(target), "someone else's\r\n");
        }
        if (what == test::Planted::DanglingLink) {
            EXPECT_FALSE(QFileInfo::exists(target));
        }
    }
}

// A disk that loses the line on its way down answers the flush with an error: the line is not
// on the disk, so it is not counted as written.
TEST_F(AppendLineTest, AFlushTheDiskRefusesIsAFailure) {
    const QString log = path("Dati7-2-2012.txt");
    AppendResult result;
    {
        const test::FailingFlush failing(EIO);
        result = appendLine(log, "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27");
        EXPECT_GT(failing.refused(), 0);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, errnoText(EIO));
    EXPECT_TRUE(appendLine(log, "126 | 29.80 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:28"));
}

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
