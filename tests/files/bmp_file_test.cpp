#include "file_checks.h"
#include "files/bmp_file.h"
#include "tests/support/small_disk.h"
#ifndef _WIN32
#include "tests/support/failing_flush.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/planted_names.h"
#endif

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace vesta::files {
namespace {

using test::errnoText;
using test::fileBytes;

const QString kNotRegular = QStringLiteral("Not a regular file");

// A chart-sized picture whose every pixel differs from its neighbours, so a swapped channel,
// a flipped row order or a shifted column shows.
QImage patterned(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 7 + seed) & 0xff, (y * 13 + seed) & 0xff, (x + y) & 0xff));
    return image;
}

bool samePixels(const QImage& a, const QImage& b) {
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class SaveBmpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(SaveBmpTest, WritesABitmapThatReadsBackPixelForPixel) {
    const QImage chart = patterned(677, 277, 0);
    const QString file = path("Grafico7-2-2012.bmp");
    const SaveResult result = saveBmp(chart, file);
    ASSERT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_TRUE(fileBytes(file).startsWith("BM"));
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), "bmp");
    const QImage back = reader.read();
    EXPECT_TRUE(samePixels(back, chart));
}

TEST_F(SaveBmpTest, ReplacesAnExistingFileEntirely) {
    const QString file = path("Grafico7-2-2012.bmp");
    ASSERT_TRUE(saveBmp(patterned(677, 277, 1), file));
    const QImage later = patterned(10, 8, 2);
    ASSERT_TRUE(saveBmp(later, file));
    EXPECT_TRUE(samePixels(QImage(file), later));

    // Nothing of the larger first picture is left behind the second.
    const QString fresh = path("fresh.bmp");
    ASSERT_TRUE(saveBmp(later, fresh));
    EXPECT_EQ(fileBytes(file), fileBytes(fresh));
}

struct FailureCase {
    const char* what;
    QString where;     // inside the test directory unless absolute
    int expectedErrno; // 0: only a reason is required
};

TEST_F(SaveBmpTest, FailuresComeBackWithTheirReason) {
    test::writeBytes(path("plain"), "x");
    QDir(m_dir.path()).mkdir("Grafico7-2-2012.bmp");
    const FailureCase cases[] = {
        {"missing Data directory", "Data/Grafico7-2-2012.bmp", ENOENT},
        {"parent is a regular file", "plain/Grafico.bmp", ENOTDIR},
        {"name taken by a directory", "Grafico7-2-2012.bmp", EISDIR},
    };
    const QImage chart = patterned(677, 277, 0);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveResult result = saveBmp(chart, path(c.where));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.isEmpty());
        if (c.expectedErrno != 0) {
            EXPECT_EQ(result.reason, errnoText(c.expectedErrno));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("Data")));
    EXPECT_EQ(fileBytes(path("plain")), "x");
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"Grafico7-2-2012.bmp", "plain"}))
        << "nothing was made beside them";
}

// The disk refuses either the first byte of the new picture or, with room for one picture but
// not two, a byte well inside it. Either way the day's earlier snapshot must survive whole. The
// new picture is written beside the earlier one, so it needs room of its own even where it would
// have fitted in the earlier one's place.
TEST_F(SaveBmpTest, AFullDiskKeepsTheEarlierFileAsItWasAndLeavesNothingBeside) {
    const QImage chart = patterned(677, 277, 6);
    const qint64 pictureBytes = [&] {
        const QString probe = path("probe.bmp");
        EXPECT_TRUE(saveBmp(chart, probe));
        return QFileInfo(probe).size();
    }();
    struct Case {
        const char* what;
        QImage earlier;
        QImage later;
        qint64 diskBytes;
        bool fillFirst;
    };
    const Case cases[] = {
        {"disk full, the new picture larger than the earlier", patterned(10, 8, 7),
         patterned(677, 277, 7), 4 * pictureBytes, true},
        {"disk full, two pictures of one size", chart, patterned(677, 277, 8), 4 * pictureBytes,
         true},
        {"disk full, a picture small enough for a write buffer", chart, patterned(10, 8, 9),
         4 * pictureBytes, true},
        {"the disk fills half way through the picture", chart, patterned(677, 277, 10),
         pictureBytes * 3 / 2, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SmallDisk disk(path(QStringLiteral("disk%1").arg(round++)), c.diskBytes);
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        const QString file = disk.filePath("Grafico7-2-2012.bmp");
        ASSERT_TRUE(saveBmp(c.earlier, file));
        const QByteArray before = fileBytes(file);
        if (c.fillFirst) {
            ASSERT_TRUE(disk.fill());
        } else {
            ASSERT_LT(disk.freeBytes(), fileBytes(file).size()) << "room for the whole picture";
        }

        const SaveResult result = saveBmp(c.later, file);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, errnoText(ENOSPC));
        EXPECT_EQ(fileBytes(file), before);
        QStringList expected{"Grafico7-2-2012.bmp"};
        if (c.fillFirst)
            expected.append(test::SmallDisk::kFiller);
        EXPECT_EQ(
            QDir(disk.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                           QDir::Name),
            expected);

        // With room again, the next save replaces it. (The disk of one picture never has room
        // for the new one beside the old.)
        if (c.fillFirst) {
            ASSERT_TRUE(disk.makeRoom());
            ASSERT_TRUE(saveBmp(c.later, file));
            EXPECT_TRUE(samePixels(QImage(file), c.later));
        }
    }
}

#ifndef _WIN32
// Windows files have no permission bits or device nodes.
mode_t modeOf(const QString& file) {
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The new file takes the old one's place, and with it its permissions, not those a new file gets.
TEST_F(SaveBmpTest, ReplacingKeepsTheFilesPermissions) {
    const QString file = path("Grafico7-2-2012.bmp");
    ASSERT_TRUE(saveBmp(patterned(20, 10, 10), file));
    for (const mode_t mode : {mode_t{0660}, mode_t{0604}}) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        const QImage later = patterned(30, 12, static_cast<int>(mode));
        ASSERT_TRUE(saveBmp(later, file));
        EXPECT_TRUE(samePixels(QImage(file), later));
        EXPECT_EQ(modeOf(file), mode);
    }
}

// A device is not where a picture belongs, and writing to one may do anything: a device of that
// name is refused, written to not at all, and stays the device it was. The nodes are made here,
// with the numbers of /dev/full and /dev/null, so that a fault in this code cannot take the
// system's own devices.
TEST_F(SaveBmpTest, ADeviceOfThatNameIsRefusedAndStaysADevice) {
    const unsigned minors[] = {7, 3};
    for (const unsigned minor : minors) {
        SCOPED_TRACE(minor == 7 ? "full device" : "null device");
        const QString node = path(QStringLiteral("Grafico%1.bmp").arg(minor));
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
        for (const QImage& picture : {patterned(677, 277, 12), patterned(10, 8, 13)}) {
            const SaveResult result = saveBmp(picture, node);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.reason, kNotRegular);
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode));
            EXPECT_EQ(after.st_rdev, makedev(1, minor));
        }
    }
    EXPECT_EQ(QDir(m_dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{"Grafico3.bmp", "Grafico7.bmp"}));
}
#endif

#ifndef _WIN32
// POSIX only: a FIFO, links, another user's rights, a flush refused through the C library.
// A FIFO at the picture's name would hold the window until something read it, and a link would
// have the picture written into, or put in place of, the file it names: both are refused at once,
// left as they were, and nothing is made beside them.
TEST_F(SaveBmpTest, APlantedFifoOrLinkIsRefusedAtOnceAndLeftAsItWas) {
    const QByteArray theirs = "someone else's picture";
    for (const test::Planted what :
         {test::Planted::Fifo, test::Planted::LinkToFile, test::Planted::DanglingLink}) {
        SCOPED_TRACE(test::describe(what));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("Grafico7-2-2012.bmp");
        const QString target = m_dir.filePath(QStringLiteral("theirs%1.bmp").arg(int(what)));
        ASSERT_TRUE(test::plant(what, file, target, theirs));
        SaveResult result;
        {
            const test::FifoWatchdog watchdog(QFile::encodeName(file).toStdString(),
                                              std::chrono::seconds(5));
            result = saveBmp(patterned(677, 277, 14), file);
            EXPECT_FALSE(watchdog.fired()) << "the picture waited for a reader";
        }
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, kNotRegular);
        EXPECT_TRUE(test::stillPlanted(what, file));
        if (what == test::Planted::LinkToFile) {
            EXPECT_EQ(fileBytes(target), theirs);
        }
        if (what == test::Planted::DanglingLink) {
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_EQ(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"Grafico7-2-2012.bmp"});
    }
}

ino_t inodeOf(const QString& file) {
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : 0;
}

// A folder that takes no new file (read-only, or another user's shared folder) still lets its
// user write a file that user may write: there the picture goes over the old one in place, while
// in a folder that takes new files the old one is replaced whole, as the tests above show.
TEST_F(SaveBmpTest, AFolderThatTakesNoNewFileStillHasItsWritableFileWrittenInPlace) {
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777)));
    const QString folder = path("shared");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("shared"));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    const QString file = folder + "/Grafico7-2-2012.bmp";
    const QImage first = patterned(677, 277, 15);
    const QImage second = patterned(10, 8, 16); // shorter: the old picture's tail must go
    const QImage third = patterned(677, 277, 17);
    SaveResult inPlace;
    SaveResult readOnlyFile;
    QByteArray shorterInPlace;
    ino_t before = 0;
    ino_t after = 0;
    {
        test::UnprivilegedScope unprivileged;
        ASSERT_FALSE(unprivileged.failed());
        ASSERT_TRUE(saveBmp(first, file));
        before = inodeOf(file);
        ASSERT_TRUE(saveBmp(patterned(677, 277, 18), file));
        EXPECT_NE(inodeOf(file), before) << "a folder that takes new files gets a new file";
        before = inodeOf(file);
    }
    // The folder is root's: the user can no longer make a file in it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    {
        test::UnprivilegedScope unprivileged;
        ASSERT_FALSE(unprivileged.failed());
        inPlace = saveBmp(second, file);
        after = inodeOf(file);
        shorterInPlace = fileBytes(file);
        ASSERT_TRUE(saveBmp(third, file));
        // A read-only file in such a folder is still refused, and kept.
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        readOnlyFile = saveBmp(first, file);
    }
    EXPECT_TRUE(inPlace.ok) << inPlace.reason.toStdString();
    EXPECT_EQ(after, before) << "written over in place";
    QTemporaryDir fresh;
    ASSERT_TRUE(saveBmp(second, fresh.filePath("second.bmp")));
    EXPECT_EQ(shorterInPlace, fileBytes(fresh.filePath("second.bmp")))
        << "the shorter picture written in place is cut to its own length";
    EXPECT_TRUE(samePixels(QImage(file), third));
    ASSERT_TRUE(saveBmp(third, fresh.filePath("fresh.bmp")));
    EXPECT_EQ(fileBytes(file), fileBytes(fresh.filePath("fresh.bmp")))
        << "nothing of a longer earlier picture is left behind";
    EXPECT_FALSE(readOnlyFile.ok);
    EXPECT_EQ(readOnlyFile.reason, errnoText(EACCES));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System),
              QStringList{"Grafico7-2-2012.bmp"});
}

// A picture planted with set-ID bits must not hand them on: the new picture takes only the
// earlier one's read and write rights.
TEST_F(SaveBmpTest, ReplacingCopiesOnlyThePermissionBits) {
    const QString file = path("Grafico7-2-2012.bmp");
    ASSERT_TRUE(saveBmp(patterned(20, 10, 21), file));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 06777), 0);
    ASSERT_TRUE(saveBmp(patterned(30, 12, 22), file));
    EXPECT_EQ(modeOf(file), mode_t{0777});
}

// In a shared folder with the sticky bit (as /tmp is), a user may write another user's writable
// picture but may not rename a file over it: the picture is then written in place.
TEST_F(SaveBmpTest, AnotherUsersWritablePictureInAStickyFolderIsWrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the picture to another user";
    const QString folder = path("shared");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QString file = folder + "/Grafico7-2-2012.bmp";
    ASSERT_TRUE(saveBmp(patterned(677, 277, 23), file));
    // Someone other than the user below, and not root.
    const uid_t owner = 12345;
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), owner, owner), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    const ino_t before = inodeOf(file);
    const QImage later = patterned(10, 8, 24);
    SaveResult result;
    {
        test::UnprivilegedScope unprivileged;
        ASSERT_FALSE(unprivileged.failed());
        ASSERT_NE(::geteuid(), owner);
        result = saveBmp(later, file);
    }
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_EQ(inodeOf(file), before) << "written over in place";
    QTemporaryDir fresh;
    ASSERT_TRUE(saveBmp(later, fresh.filePath("later.bmp")));
    EXPECT_EQ(fileBytes(file), fileBytes(fresh.filePath("later.bmp")));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System),
              QStringList{"Grafico7-2-2012.bmp"});
}

// A snapshot killed on its way leaves its new picture beside the old one under a random suffix.
// The next snapshot clears such leftovers of its own, and nothing else: not a name of another
// form, not a FIFO or link, not another user's file, not one that a live writer holds.
TEST_F(SaveBmpTest, TheNextSnapshotRemovesItsOwnLeftoversOnly) {
    const QString file = path("Grafico7-2-2012.bmp");
    ASSERT_TRUE(saveBmp(patterned(20, 10, 25), file));
    const QStringList kept{
        "Grafico7-2-2012.bmp.abc12",  "Grafico7-2-2012.bmp.abc1234", "Grafico7-2-2012.bmp.ab-123",
        "Grafico7-2-2013.bmp.abc123", "Grafico7-2-2012.bmp.fifo00",  "Grafico7-2-2012.bmp.link00",
        "Grafico7-2-2012.bmp.theirs", "Grafico7-2-2012.bmp.inUse0",  "Grafico7-2-2012.bmp.folder"};
    const QStringList removed{"Grafico7-2-2012.bmp.abc123", "Grafico7-2-2012.bmp.XyZ789"};
    for (const QString& name : kept + removed)
        test::writeBytes(path(name), "a picture cut short");
    for (const char* name :
         {"Grafico7-2-2012.bmp.fifo00", "Grafico7-2-2012.bmp.link00", "Grafico7-2-2012.bmp.folder"})
        ASSERT_TRUE(QFile::remove(path(name)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("Grafico7-2-2012.bmp.fifo00")).constData(), 0666), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(path("Grafico7-2-2012.bmp.abc12")).constData(),
                        QFile::encodeName(path("Grafico7-2-2012.bmp.link00")).constData()),
              0);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Grafico7-2-2012.bmp.folder"));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path("Grafico7-2-2012.bmp.theirs")).constData(), 12345,
                          12345),
                  0);
    }
    // A snapshot of another running copy of the program, still on its way.
    const int holder =
        ::open(QFile::encodeName(path("Grafico7-2-2012.bmp.inUse0")).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const QImage later = patterned(30, 12, 26);
    SaveResult result;
    {
        const test::FifoWatchdog watchdog(
            QFile::encodeName(path("Grafico7-2-2012.bmp.fifo00")).toStdString(),
            std::chrono::seconds(5));
        result = saveBmp(later, file);
        EXPECT_FALSE(watchdog.fired()) << "the clean-up waited on a FIFO";
    }
    ::close(holder);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_TRUE(samePixels(QImage(file), later));
    QStringList expected = kept;
    expected << "Grafico7-2-2012.bmp";
    if (::geteuid() != 0)
        expected.removeOne("Grafico7-2-2012.bmp.theirs");
    expected.sort();
    QStringList left =
        QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    left.sort();
    EXPECT_EQ(left.join(' ').toStdString(), expected.join(' ').toStdString());
}

// Replacing, writing in place and failing all give back every descriptor they took.
TEST_F(SaveBmpTest, NoDescriptorIsLeftOpen) {
    const QString file = path("Grafico7-2-2012.bmp");
    ASSERT_TRUE(saveBmp(patterned(20, 10, 27), file));
    const int before = test::openDescriptorCount();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(saveBmp(patterned(30, 12, 28 + i), file));
    EXPECT_EQ(test::openDescriptorCount(), before) << "after replacing";
    EXPECT_FALSE(saveBmp(patterned(30, 12, 31), path("missing/Grafico.bmp")));
    EXPECT_EQ(test::openDescriptorCount(), before) << "after a failure";
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777)));
    {
        test::UnprivilegedScope unprivileged;
        ASSERT_FALSE(unprivileged.failed());
        const QString folder = path("closed");
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("closed"));
        const QString inside = folder + "/Grafico7-2-2012.bmp";
        ASSERT_TRUE(saveBmp(patterned(20, 10, 32), inside));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ASSERT_TRUE(saveBmp(patterned(30, 12, 33), inside));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7700)));
    }
    EXPECT_EQ(test::openDescriptorCount(), before) << "after writing in place";
}

// A disk that loses the new picture on its way down answers the flush with an error: the
// picture is not on the disk, so it must not take the earlier one's place.
TEST_F(SaveBmpTest, AFlushTheDiskRefusesKeepsTheEarlierFileAndLeavesNothingBeside) {
    const QString file = path("Grafico7-2-2012.bmp");
    const QImage earlier = patterned(677, 277, 19);
    ASSERT_TRUE(saveBmp(earlier, file));
    const QByteArray before = fileBytes(file);
    SaveResult result;
    {
        const test::FailingFlush failing(EIO);
        result = saveBmp(patterned(677, 277, 20), file);
        EXPECT_GT(failing.refused(), 0);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, errnoText(EIO));
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(QDir(m_dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{"Grafico7-2-2012.bmp"});
}

#endif

TEST_F(SaveBmpTest, ReadOnlyFileOfThatNameIsRefusedAndKept) {
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777)));
    const QString file = path("Grafico7-2-2012.bmp");
    const QImage first = patterned(20, 10, 3);
    SaveResult result;
    {
        test::UnprivilegedScope unprivileged;
#ifdef _WIN32
        if (unprivileged.failed())
            GTEST_SKIP() << "read-only files take writes here (Wine run by root)";
#endif
        ASSERT_FALSE(unprivileged.failed());
        ASSERT_TRUE(saveBmp(first, file));
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        result = saveBmp(patterned(677, 277, 4), file);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, errnoText(EACCES));
    EXPECT_TRUE(samePixels(QImage(file), first));
}

TEST_F(SaveBmpTest, EmptyPictureIsRefusedAndTheOldFileKept) {
    const QString file = path("Grafico7-2-2012.bmp");
    const QImage first = patterned(20, 10, 5);
    ASSERT_TRUE(saveBmp(first, file));
    const SaveResult result = saveBmp(QImage(), file);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_TRUE(samePixels(QImage(file), first));
}

} // namespace
} // namespace vesta::files
