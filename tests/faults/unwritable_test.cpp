#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "files/reading_text.h"
#include "files/text_file.h"
#include "link/sensor_frame.h"
#include "tests/app/form1_fixture.h"
#include "tests/files/file_checks.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/failing_flush.h"
#include "tests/support/label_ink.h"
#include "tests/support/planted_names.h"
#include "tests/support/pty_pair.h"
#include "tests/support/small_disk.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <optional>
#include <string>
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
    return QString::fromStdString(files::temperatureText(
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
    SmallDisk disk(workPath("disk"), 256 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot().toStdString();
    }
    ASSERT_TRUE(QDir::setCurrent(disk.path()));
    startOn(board);
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());
    const QImage usualCaption = control<QLabel>(*form, "Label7")->grab().toImage();
    ASSERT_TRUE(disk.fill());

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
    ASSERT_TRUE(disk.makeRoom());
    form->Command12_Click();
    sendFrames(1002, 1);
    const QByteArray log = fileBytes(disk.filePath(kLogName));
    EXPECT_EQ(log.count("\r\n"), 1);
    EXPECT_TRUE(log.contains(labelOf(readingsFor(1002)[0]).toLocal8Bit())) << log.toStdString();
    EXPECT_TRUE(channelOnePointInRow(260)); // frame 1002 reads 2: 0.98 degrees, 262 - 2.31
    EXPECT_EQ(control<QLabel>(*form, "Label7")->grab().toImage(), usualCaption);
    EXPECT_TRUE(control<QLabel>(*form, "Label7")->toolTip().isEmpty());
    EXPECT_TRUE(messages.shown.empty());
    form.reset();
    QDir::setCurrent(workPath("."));
}

// What was planted at a name the program writes to, and how the window was asked to write there.
struct PlantedCase {
    const char* what;
    QString name;                  // relative to the working directory
    std::function<void()> writeTo; // the window's operation that writes there
    std::function<void()> expectTold;
};

const QString kNotRegular = QStringLiteral("Not a regular file");

// A FIFO, a link to someone's file or a link to nothing, left at each name the window writes:
// the window never waits on one (a watchdog that opens the FIFO's other end at the deadline
// tells if it had to), tells of it as it tells of a full disk, and leaves it and whatever it
// names as they were.
TEST_F(Unwritable, APlantedFifoOrLinkHoldsNothingUpTakesNothingInAndIsTold) {
    const PlantedCase cases[] = {
        {"the day's log", kLogName,
         [this] {
             control<QCheckBox>(*form, "Check3")->setChecked(true);
             sendFrames(1, 1);
         },
         [this] {
             const QString told = control<QLabel>(*form, "Label7")->toolTip();
             EXPECT_GT(inkOf(*control<QLabel>(*form, "Label7")).red, 0);
             EXPECT_TRUE(told.contains(kLogName)) << told.toStdString();
             EXPECT_TRUE(told.contains(kNotRegular)) << told.toStdString();
             EXPECT_TRUE(messages.shown.empty());
         }},
        {"SALVA GRAFICO's picture", "Grafico7-2-2012.bmp", [this] { form->Command8_Click(); },
         [this] {
             ASSERT_EQ(messages.shown.size(), 1u);
             EXPECT_TRUE(messages.shown[0].text.contains("Grafico7-2-2012.bmp"));
             EXPECT_TRUE(messages.shown[0].text.contains(kNotRegular))
                 << messages.shown[0].text.toStdString();
         }},
        {"the rollover's picture", "Data/Grafico8-2-2012.bmp",
         [this] {
             clock.set(QDateTime(QDate(2012, 2, 8), QTime(0, 0, 5)));
             const files::SaveResult result = form->AppendiVMedio(QStringLiteral("23.50"));
             EXPECT_FALSE(result.ok);
             EXPECT_EQ(result.reason, kNotRegular);
         },
         [this] {
             EXPECT_EQ(form->lastDay(), "7");
             EXPECT_TRUE(messages.shown.empty());
         }},
        {"journal 2", "Data/Dato7-2-20122.txt",
         [this] { form->AppendiVMedio2(QStringLiteral("23.50")); },
         [this] { EXPECT_TRUE(messages.shown.empty()); }},
        {"a window capture", "window.bmp",
         [this] {
             const files::SaveResult result = form->SaveFormImageToFile(
                 *form, *control<chart::PictureBox>(*form, "Grafico"), "window.bmp");
             EXPECT_FALSE(result.ok);
             EXPECT_EQ(result.reason, kNotRegular);
         },
         [this] { EXPECT_TRUE(messages.shown.empty()); }},
    };
    const QByteArray theirs = "someone else's, not to be touched\r\n";
    for (const PlantedCase& c : cases) {
        for (const Planted planted : {Planted::Fifo, Planted::LinkToFile, Planted::DanglingLink}) {
            SCOPED_TRACE(std::string(c.what) + ", " + describe(planted));
            clock.set(QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0)));
            messages.shown.clear();
            startOn(board);
            form->cmdInitialize_Click();
            ASSERT_TRUE(form->port().isOpen());
            const QString name = workPath(c.name);
            const QString target = workPath("theirs");
            ASSERT_TRUE(plant(planted, name, target, theirs));
            {
                const FifoWatchdog watchdog(QFile::encodeName(name).toStdString(),
                                            std::chrono::seconds(5));
                c.writeTo();
                EXPECT_FALSE(watchdog.fired()) << "the window waited on the FIFO";
            }
            c.expectTold();
            EXPECT_TRUE(stillPlanted(planted, name));
            if (planted == Planted::LinkToFile) {
                EXPECT_EQ(fileBytes(target), theirs);
            } else {
                EXPECT_FALSE(QFileInfo::exists(target)) << "nothing was made where it points";
            }
            form.reset();
            ASSERT_TRUE(QFile::remove(name));
            QFile::remove(target);
        }
    }
}

// A disk that loses a write answers the flush with an error. The line is then not counted as
// written, and a picture that did not reach the disk does not take the earlier one's place.
TEST_F(Unwritable, ALogLineWhoseFlushFailsTurnsTheCaptionRed) {
    startOn(board);
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());
    const QImage usualCaption = control<QLabel>(*form, "Label7")->grab().toImage();
    sendFrames(1, 1);
    ASSERT_EQ(control<QLabel>(*form, "Label7")->grab().toImage(), usualCaption);
    {
        const FailingFlush failing(EIO);
        sendFrames(2, 1);
        EXPECT_GT(failing.refused(), 0);
    }
    const QLabel& caption = *control<QLabel>(*form, "Label7");
    EXPECT_GT(inkOf(*control<QLabel>(*form, "Label7")).red, 0);
    EXPECT_TRUE(caption.toolTip().contains(errnoText(EIO))) << caption.toolTip().toStdString();
    EXPECT_TRUE(caption.toolTip().contains(kLogName));
    EXPECT_TRUE(messages.shown.empty());

    sendFrames(3, 1);
    EXPECT_EQ(control<QLabel>(*form, "Label7")->grab().toImage(), usualCaption);
    EXPECT_TRUE(caption.toolTip().isEmpty());
}

TEST_F(Unwritable, ASnapshotWhoseFlushFailsKeepsTheDaysEarlierOne) {
    startOn(board);
    form->cmdInitialize_Click();
    sendFrames(1, 1);
    form->Command8_Click();
    ASSERT_TRUE(messages.shown.empty());
    const QByteArray earlier = fileBytes(workPath("Grafico7-2-2012.bmp"));
    ASSERT_TRUE(earlier.startsWith("BM"));
    sendFrames(2, 5); // points the earlier picture does not hold
    {
        const FailingFlush failing(EIO);
        form->Command8_Click();
        EXPECT_GT(failing.refused(), 0);
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("Grafico7-2-2012.bmp"));
    EXPECT_TRUE(messages.shown[0].text.contains(errnoText(EIO)))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(fileBytes(workPath("Grafico7-2-2012.bmp")), earlier);
    EXPECT_EQ(QDir(workPath("."))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDir::Name),
              (QStringList{"Data", "Grafico7-2-2012.bmp"}))
        << "nothing left beside it";
}

// Two refusals of different kinds in a row, the second under the new day's name: the caption
// stays red between them, and once a line goes in again it looks exactly as it did at start.
TEST_F(Unwritable, AfterTwoDifferentRefusalsTheCaptionLooksAsItDidAtStart) {
    startOn(board);
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());
    QLabel& caption = *control<QLabel>(*form, "Label7");
    const QImage usualCaption = caption.grab().toImage();
    const Ink usual = inkOf(caption);
    ASSERT_GT(usual.dark, 0);
    ASSERT_EQ(usual.red, 0);

    clock.set(QDateTime(QDate(2012, 2, 7), QTime(23, 59, 58)));
    ASSERT_TRUE(QDir().mkdir(workPath(kLogName)));
    sendFrames(1, 1);
    EXPECT_GT(inkOf(caption).red, 0);
    EXPECT_TRUE(caption.toolTip().contains(kLogName)) << caption.toolTip().toStdString();
    EXPECT_TRUE(caption.toolTip().contains(errnoText(EISDIR))) << caption.toolTip().toStdString();

    // Past midnight the log has a new name, and a different refusal.
    clock.set(QDateTime(QDate(2012, 2, 8), QTime(0, 0, 1)));
    const QString newLog = QStringLiteral("Dati8-2-2012.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(workPath(newLog)).constData(), 0666), 0);
    {
        const FifoWatchdog watchdog(QFile::encodeName(workPath(newLog)).toStdString(),
                                    std::chrono::seconds(5));
        sendFrames(2, 1);
        EXPECT_FALSE(watchdog.fired());
    }
    const Ink stillFailing = inkOf(caption);
    EXPECT_GT(stillFailing.red, 0);
    EXPECT_EQ(stillFailing.dark, 0);
    EXPECT_TRUE(caption.toolTip().contains(newLog)) << caption.toolTip().toStdString();
    EXPECT_TRUE(caption.toolTip().contains(kNotRegular)) << caption.toolTip().toStdString();

    ASSERT_TRUE(QFile::remove(workPath(newLog)));
    sendFrames(3, 1);
    EXPECT_EQ(fileBytes(workPath(newLog)).count("\r\n"), 1);
    EXPECT_EQ(caption.grab().toImage(), usualCaption);
    const Ink after = inkOf(caption);
    EXPECT_EQ(after.red, 0);
    EXPECT_EQ(after.dark, usual.dark);
    EXPECT_TRUE(caption.toolTip().isEmpty());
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
