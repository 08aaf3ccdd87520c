#include "chart/picture_box.h"
#include "files/reading_text.h"
#include "files/text_lines.h"
#include "tests/app/form1_fixture.h"
#include "tests/files/file_checks.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/file_probes.h"
#include "tests/support/pty_pair.h"
#include "tests/support/small_disk.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <unistd.h>

namespace vesta::test {
namespace {

// The day the fixed clock shows, and so the files' names.
const QString kLogName = QStringLiteral("Dati7-2-2012.txt");
const QString kSnapshotName = QStringLiteral("Grafico7-2-2012.bmp");

// Channel 1 changes with every frame and stays on the chart (0 to 97.7 degrees), so the lines
// differ in length as well as in content.
std::array<std::uint16_t, 5> readingsFor(int frame) {
    return {static_cast<std::uint16_t>(frame * 37 % 200), 61, 600, 0, 1023};
}

// The program in a working directory of its own on a small file system that the test fills up
// and frees again.
class FillingDisk : public Form1Test {
protected:
    void startOnSmallDisk(qint64 bytes) {
        m_disk = std::make_unique<SmallDisk>(workPath("disk"), bytes);
        if (!m_disk->mounted()) {
            GTEST_SKIP() << m_disk->whyNot().toStdString();
        }
        ASSERT_TRUE(QDir::setCurrent(m_disk->path()));
        startOn(board);
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->port().isOpen());
    }

    void TearDown() override {
        Form1Test::TearDown(); // the window goes and the working directory is left first
        m_disk.reset();
    }

    // One frame through the terminal and one tick, a second after the one before.
    void sendFrame(int frame) {
        clock.set(QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0).addSecs(frame)));
        ASSERT_TRUE(board.writeAndSettle(sensorFrame(readingsFor(frame))));
        form->tmrReceive_Timer();
        ASSERT_EQ(control<QLabel>(*form, "LNPCK")->text(), QString::number(frame))
            << "frame " << frame;
    }

    // The line this frame should have in the log, put together from what the window shows.
    QByteArray expectedLine() const {
        const QTime now = clock.now().time();
        QStringList fields{QString::number(form->startSeconds().secsTo(clock.now()))};
        for (const QLabel* label : readingLabels(*form)) {
            fields.append(label->text());
        }
        fields.append(files::timeOfDayText(now, QLocale::system()));
        return fields.join(QStringLiteral(" | ")).toLocal8Bit() + "\r\n";
    }

    PtyPair board;
    std::unique_ptr<SmallDisk> m_disk;
};

// Every line of the log as the program writes it: seven fields joined by " | ", CR LF at the end
// of each, nothing between them.
void expectEveryLineWellFormed(const QByteArray& log) {
    ASSERT_TRUE(log.endsWith("\r\n"));
    const QList<QByteArray> lines = log.chopped(2).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line.toStdString());
        ASSERT_TRUE(i == lines.size() - 1 || line.endsWith('\r'));
        const QByteArray body = i == lines.size() - 1 ? line : line.chopped(1);
        EXPECT_FALSE(body.contains('\r'));
        const QList<QByteArray> fields = body.split('|');
        ASSERT_EQ(fields.size(), 7);
        for (qsizetype f = 0; f < fields.size(); ++f) {
            EXPECT_EQ(fields[f].startsWith(' '), f > 0);
            EXPECT_EQ(fields[f].endsWith(' '), f < 6);
        }
        EXPECT_TRUE(fields[0].trimmed().toInt() >= 0 && !fields[0].trimmed().isEmpty());
    }
}

TEST_F(FillingDisk, ASnapshotThatDoesNotFitKeepsTheDaysEarlierOne) {
    // Room for two chart pictures (some 560 kB each) and little more.
    startOnSmallDisk(1536 * 1024);
    sendFrame(1);
    form->Command8_Click();
    ASSERT_TRUE(messages.shown.empty());
    const QByteArray earlier = fileBytes(kSnapshotName);
    ASSERT_TRUE(earlier.startsWith("BM"));

    sendFrame(2);
    ASSERT_TRUE(m_disk->fill());
    form->Command8_Click();

    ASSERT_EQ(messages.shown.size(), 1u);
    const QString told = messages.shown[0].text;
    EXPECT_TRUE(told.contains(kSnapshotName)) << told.toStdString();
    EXPECT_TRUE(told.contains(errnoText(ENOSPC))) << told.toStdString();
    EXPECT_EQ(fileBytes(kSnapshotName), earlier);
    EXPECT_EQ(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                            QDir::System,
                                        QDir::Name),
              (QStringList{"Data", kSnapshotName, SmallDisk::kFiller}))
        << "nothing left beside the earlier picture";

    // Room again: the next press replaces it with the chart as it is now.
    ASSERT_TRUE(m_disk->makeRoom());
    sendFrame(3);
    form->Command8_Click();
    EXPECT_EQ(messages.shown.size(), 1u);
    const QImage saved = readBmp(kSnapshotName);
    EXPECT_EQ(saved, control<chart::PictureBox>(*form, "Grafico")
                         ->surface()
                         .image()
                         .convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(fileBytes(kSnapshotName), earlier);
    EXPECT_EQ(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                            QDir::System,
                                        QDir::Name),
              (QStringList{"Data", kSnapshotName}));
}

TEST_F(FillingDisk, ALogLineTheDiskCutsIsLeftOutWholeAndLoggingGoesOnWhenThereIsRoom) {
    startOnSmallDisk(64 * 1024);
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const auto logLength = [] { return QFileInfo(kLogName).size(); };
    // Bytes left in the page the log has begun: all a full disk still takes from it.
    const auto slack = [&] { return (page - logLength() % page) % page; };

    QByteArray expected;
    int frame = 0;
    // Logged as usual until the log's last page is nearly used up, so that the disk, once full,
    // cuts one of the next few lines part way through.
    do {
        sendFrame(++frame);
        expected += expectedLine();
        ASSERT_EQ(fileBytes(kLogName), expected) << "frame " << frame;
    } while (slack() == 0 || slack() > 150);
    ASSERT_TRUE(m_disk->fill());

    int cut = 0;
    int refusedAfterCut = 0;
    while (refusedAfterCut < 5) {
        ASSERT_LT(frame, 500) << "no line was ever cut";
        const qint64 before = logLength();
        const qint64 room = slack();
        sendFrame(++frame);
        const QByteArray line = expectedLine();
        if (logLength() != before) {
            expected += line;
        } else {
            // The disk took part of the line, and the program took it back.
            cut += room > 0 && room < line.size();
            refusedAfterCut += cut > 0;
        }
        ASSERT_EQ(fileBytes(kLogName), expected)
            << "frame " << frame << ", " << room << " bytes of room for " << line.size();
    }
    EXPECT_GT(cut, 0);

    ASSERT_TRUE(m_disk->makeRoom());
    for (int more = 0; more < 20; ++more) {
        sendFrame(++frame);
        expected += expectedLine();
    }
    const QByteArray log = fileBytes(kLogName);
    EXPECT_EQ(log, expected);
    expectEveryLineWellFormed(log);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace vesta::test
