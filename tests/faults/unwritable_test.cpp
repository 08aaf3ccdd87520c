#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "files/text_file.h"
#include "link/reading_text.h"
#include "link/sensor_frame.h"
#include "tests/app/form1_fixture.h"
#include "tests/files/file_checks.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/label_ink.h"
#include "tests/support/pty_pair.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace vesta::test {
namespace {

// The day the fixed clock shows, and so the log's name.
const QString kLogName = QStringLiteral("Dati7-2-2012.txt");

// Channel 1 changes with every frame and stays on the chart (0 to 97.7 degrees).
std::array<std::uint16_t, 5> readingsFor(int frame) {
    return {static_cast<std::uint16_t>(frame % 200), 61, 600, 0, 1023};
}

// An lm35 reading's label, as the receiver's own conversion writes it.
QString labelOf(std::uint16_t reading) {
    const auto celsius = link::decodeReading(reading, {true, false});
    return QString::fromStdString(link::temperatureText(
        celsius.value_or(0.0f), QLocale::system().decimalPoint().toStdString()));
}

class Unwritable : public Form1Test {
protected:
    // Whether a point of channel 1 is on the chart in this row: the clock stands still, so
    // every frame lands at the start of the time axis, x 47. A reading r of an lm35 channel is
    // r * 500 / 1024 degrees, drawn 2.37 pixels a degree above row 262.
    bool channelOnePointInRow(int row) const {
        return control<chart::PictureBox>(*form, "Grafico")
                   ->surface()
                   .image()
                   .pixelColor(47, row) == chart::channelColour(1);
    }

    // One frame per tick, straight through the terminal; each must be counted and shown.
    void sendFrames(int first, int count) {
        for (int frame = first; frame < first + count; ++frame) {
            ASSERT_TRUE(board.writeAndSettle(sensorFrame(readingsFor(frame))));
            form->tmrReceive_Timer();
            ASSERT_EQ(control<QLabel>(*form, "LNPCK")->text(), QString::number(frame))
                << "frame " << frame;
            ASSERT_EQ(control<QLabel>(*form, "LTemp", 0)->text(), labelOf(readingsFor(frame)[0]))
                << "frame " << frame;
            ASSERT_EQ(control<QLabel>(*form, "LTemp", 2)->text(), labelOf(600))
                << "frame " << frame;
        }
    }

    PtyPair board;
};

TEST_F(Unwritable, AReadOnlyWorkingDirectoryShowsOnTheLogCaptionAndTellsOnlyOfTheSnapshot) {
    ASSERT_TRUE(board.isOpen());
    // The program runs as an ordinary user: root would write into any directory. The terminal
    // and the directory are made reachable for that user first.
    ASSERT_EQ(::fchmod(board.slaveFd(), 0666), 0);
    const QString work = QDir::currentPath();
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(work, readOnly));
    {
        UnprivilegedScope user;
        if (user.failed()) {
            GTEST_SKIP() << "cannot leave root, and root writes anywhere";
        }
        startOn(board);
        EXPECT_TRUE(messages.shown.empty()) << "start-up spoke";
        EXPECT_FALSE(QFileInfo::exists(workPath("Data")));

        control<QCheckBox>(*form, "Check3")->setChecked(true);
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->port().isOpen());
        sendFrames(1, 20);
        EXPECT_TRUE(messages.shown.empty()) << "a failed log line spoke";
        EXPECT_FALSE(QFileInfo::exists(workPath(kLogName)));
        // Frame 20: 9.77 degrees, 262 - 23.14.
        EXPECT_TRUE(channelOnePointInRow(239)) << "the frames still get their points";
        const Ink caption = inkOf(*control<QLabel>(*form, "Label7"));
        EXPECT_GT(caption.red, 0);
        EXPECT_EQ(caption.dark, 0);
        EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().contains(errnoText(EACCES)))
            << control<QLabel>(*form, "Label7")->toolTip().toStdString();

        form->Command8_Click();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.contains("Grafico7-2-2012.bmp"))
            << messages.shown[0].text.toStdString();
        EXPECT_EQ(messages.shown[0].title, "Vestalumen");
        EXPECT_FALSE(QFileInfo::exists(workPath("Grafico7-2-2012.bmp")));

        // Frames after the message are shown as before, and still not logged.
        sendFrames(21, 5);
        EXPECT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(channelOnePointInRow(233)); // frame 25: 12.21 degrees, 262 - 28.93
        EXPECT_GT(inkOf(*control<QLabel>(*form, "Label7")).red, 0);
        form.reset();
    }
    EXPECT_EQ(QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QFile::setPermissions(work, readOnly | QFileDevice::WriteOwner);
}

TEST_F(Unwritable, AFullDiskUnderTheLogKeepsFramesPlottedShowsWhyAndHoldsNoFileOpen) {
    startOn(board);
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());
    const QImage usualCaption = control<QLabel>(*form, "Label7")->grab().toImage();
    ASSERT_TRUE(QFile::link("/dev/full", workPath(kLogName)));
    // Appending to a device that cannot seek makes Qt warn on every line; not the subject here.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    sendFrames(1, 1); // whatever is made once, on first use, is made before counting
    const Ink failing = inkOf(*control<QLabel>(*form, "Label7"));
    EXPECT_GT(failing.red, 0);
    EXPECT_EQ(failing.dark, 0);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().contains(errnoText(ENOSPC)))
        << control<QLabel>(*form, "Label7")->toolTip().toStdString();
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().contains(kLogName));
    const int descriptorsBefore = openDescriptorCount();
    ASSERT_GE(descriptorsBefore, 0) << "this system does not list open descriptors";
    const ChangeCounter captionChanges(*control<QLabel>(*form, "Label7"));
    sendFrames(2, 999);
    // Earlier frames with the same reading drew the same point: the chart is cleared first.
    form->Command12_Click();
    sendFrames(1001, 1);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    // Frame 1001 reads 1: 0.49 degrees, 262 - 1.16.
    EXPECT_TRUE(channelOnePointInRow(261)) << "a frame whose line could not be written is plotted";
    EXPECT_EQ(captionChanges.changes, 0) << "the same refusal is told once, not per frame";
    EXPECT_GT(inkOf(*control<QLabel>(*form, "Label7")).red, 0);
    EXPECT_TRUE(messages.shown.empty());

    // Room again: the next frame's line goes in, and the caption is as it was.
    ASSERT_TRUE(QFile::remove(workPath(kLogName)));
    form->Command12_Click();
    sendFrames(1002, 1);
    qInstallMessageHandler(previous);
    const QByteArray log = fileBytes(workPath(kLogName));
    EXPECT_EQ(log.count("\r\n"), 1);
    EXPECT_TRUE(log.contains(labelOf(readingsFor(1002)[0]).toLocal8Bit())) << log.toStdString();
    EXPECT_TRUE(channelOnePointInRow(260)); // frame 1002 reads 2: 0.98 degrees, 262 - 2.31
    EXPECT_EQ(control<QLabel>(*form, "Label7")->grab().toImage(), usualCaption);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

// Whether the page cache still holds bytes of the file's first page that have not gone to the
// disk, as the kernel's page flags tell; nothing where they cannot be read (they need root).
std::optional<bool> firstPageUnwritten(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    void* map = ::mmap(nullptr, static_cast<std::size_t>(pageSize), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        return std::nullopt;
    }
    // Reading the page maps it, so the page map can name its frame.
    [[maybe_unused]] const volatile char first = *static_cast<const volatile char*>(map);
    std::optional<bool> unwritten;
    const int pageMap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    const int pageFlags = ::open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    std::uint64_t flags = 0;
    const auto slot = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(map) /
                                         static_cast<std::uintptr_t>(pageSize) * sizeof entry);
    if (pageMap >= 0 && pageFlags >= 0 && ::pread(pageMap, &entry, sizeof entry, slot) == 8) {
        const std::uint64_t frame = entry & ((std::uint64_t{1} << 55) - 1);
        const bool present = (entry >> 63) != 0;
        if (present && frame != 0 &&
            ::pread(pageFlags, &flags, sizeof flags, static_cast<off_t>(frame * sizeof flags)) ==
                8) {
            constexpr int kDirtyBit = 4;
            unwritten = ((flags >> kDirtyBit) & 1u) != 0;
        }
    }
    if (pageMap >= 0) {
        ::close(pageMap);
    }
    if (pageFlags >= 0) {
        ::close(pageFlags);
    }
    ::munmap(map, static_cast<std::size_t>(pageSize));
    return unwritten;
}

// A power cut right after a line was logged must not take the line with it.
TEST(LogDurability, ALoggedLineIsOnTheDiskWhenTheCallReturns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct statfs place {};
    ASSERT_EQ(::statfs(QFile::encodeName(dir.path()).constData(), &place), 0);
    if (place.f_type == TMPFS_MAGIC || place.f_type == RAMFS_MAGIC) {
        GTEST_SKIP() << "the temporary directory lives in memory: there is no disk to reach";
    }

    // The probe itself: a line written the ordinary way is still only in memory a moment later.
    const QString plain = dir.filePath("plain.txt");
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_GT(file.write("125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27\r\n"), 0);
    }
    const auto control = firstPageUnwritten(plain);
    if (!control) {
        GTEST_SKIP() << "the kernel's page flags cannot be read here";
    }
    if (!*control) {
        GTEST_SKIP() << "this file system writes through at once; nothing to tell apart";
    }

    const QString log = dir.filePath(kLogName);
    for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(files::appendLine(log, "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27"));
        EXPECT_EQ(firstPageUnwritten(log), std::optional<bool>(false)) << "line " << line;
    }
}

} // namespace
} // namespace vesta::test
