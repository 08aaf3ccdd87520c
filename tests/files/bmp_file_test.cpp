#include "file_checks.h"
#include "files/bmp_file.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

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
        {"name taken by a directory", "Grafico7-2-2012.bmp", 0},
        {"full disk", "/dev/full", ENOSPC},
    };
    const QImage chart = patterned(677, 277, 0);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveResult result =
            saveBmp(chart, c.where.startsWith(u'/') ? c.where : path(c.where));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.isEmpty());
        if (c.expectedErrno != 0) {
            EXPECT_EQ(result.reason, errnoText(c.expectedErrno));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("Data")));
}

TEST_F(SaveBmpTest, SmallPictureOnAFullDiskIsStillAFailure) {
    // Small enough to sit in a write buffer until the file is closed.
    const SaveResult result = saveBmp(patterned(10, 8, 0), "/dev/full");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, errnoText(ENOSPC));
}

TEST_F(SaveBmpTest, ReadOnlyFileOfThatNameIsRefusedAndKept) {
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777)));
    const QString file = path("Grafico7-2-2012.bmp");
    const QImage first = patterned(20, 10, 3);
    SaveResult result;
    {
        test::UnprivilegedScope unprivileged;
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
