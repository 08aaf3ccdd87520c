#include "file_checks.h"
#include "files/bmp_file.h"
#include "tests/support/small_disk.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#endif

namespace vesta::files {
namespace {

using test::errnoText;
using test::fileBytes;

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

// Replacing a device would leave a regular file where the device was, so a device of that name
// is written to as it is: the full device refuses, the null device takes everything. The nodes
// are made here, with the numbers of /dev/full and /dev/null, so that a fault in this code
// cannot take the system's own devices.
TEST_F(SaveBmpTest, ADeviceOfThatNameIsWrittenToAndStaysADevice) {
    struct Case {
        const char* what;
        unsigned minor;
        int expectedErrno; // 0: the save succeeds
    };
    const Case cases[] = {
        {"full device", 7, ENOSPC},
        {"null device", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString node = path(QStringLiteral("Grafico%1.bmp").arg(c.minor));
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, c.minor)) != 0)
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
        for (const QImage& picture : {patterned(677, 277, 12), patterned(10, 8, 13)}) {
            const SaveResult result = saveBmp(picture, node);
            EXPECT_EQ(result.ok, c.expectedErrno == 0);
            EXPECT_EQ(result.reason, c.expectedErrno == 0 ? QString() : errnoText(c.expectedErrno));
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(node).constData(), &after), 0);
            EXPECT_TRUE(S_ISCHR(after.st_mode));
            EXPECT_EQ(after.st_rdev, makedev(1, c.minor));
        }
    }
    EXPECT_EQ(QDir(m_dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{"Grafico3.bmp", "Grafico7.bmp"}));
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
