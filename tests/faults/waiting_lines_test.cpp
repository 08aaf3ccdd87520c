#include "files/dated_names.h"
#include "files/text_lines.h"
#include "tests/app/form1_fixture.h"
#include "tests/files/file_checks.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/failing_flush.h"
#include "tests/support/label_ink.h"
#include "tests/support/planted_names.h"
#include "tests/support/pty_pair.h"
#include "tests/support/small_disk.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesta::test {
namespace {

using namespace std::chrono_literals;

const QString kLogName = QStringLiteral("Dati7-2-2012.txt");

// Channel 1 carries the frame's number, so each line tells which frame it was taken from.
std::array<std::uint16_t, 5> readingsFor(int frame) {
    return {static_cast<std::uint16_t>(frame % 200), 61, 600, 0, 1023};
}

// The window on a pseudo-terminal board with LOG DATA ticked, one frame a second by its clock.
class WaitingLines : public Form1Test {
protected:
    void startLogging() {
        startOn(board);
        control<QCheckBox>(*form, "Check3")->setChecked(true);
        form->cmdInitialize_Click();
        ASSERT_TRUE(form->port().isOpen());
    }

    // One frame, one tick, and the attempt to log it; the line it should give goes to `expected`.
    void sendFrame() {
        ++m_frame;
        clock.set(QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0).addSecs(m_frame)));
        ASSERT_TRUE(board.writeAndSettle(sensorFrame(readingsFor(m_frame))));
        form->tmrReceive_Timer();
        ASSERT_EQ(control<QLabel>(*form, "LNPCK")->text(), QString::number(m_frame));
        QStringList fields{QString::number(form->startSeconds().secsTo(clock.now()))};
        for (const QLabel* label : readingLabels(*form))
            fields.append(label->text());
        fields.append(files::timeOfDayText(clock.now().time(), QLocale::system()));
        expected += fields.join(QStringLiteral(" | ")).toLocal8Bit() + "\r\n";
        ASSERT_TRUE(form->waitForLog(10s));
    }
    void sendFrames(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_NO_FATAL_FAILURE(sendFrame());
    }

    QLabel& caption() const { return *control<QLabel>(*form, "Label7"); }
    bool red() const { return inkOf(caption()).red > 0; }

    PtyPair board;
    QByteArray expected;
    int m_frame = 0;
};

// One way of making the log unwritable under the running window, and of undoing it.
struct Unwritable {
    const char* what;
    bool unprivileged; // root writes into any folder: the window runs as nobody
    // The folder the window works in, made for the case; empty when the case cannot be made.
    std::function<QString(WaitingLines&)> prepare;
    std::function<bool()> make;
    std::function<bool()> undo;
};

// Each case made real while frames come, then undone: the lines of the gap all go in once, in
// order, with the elapsed seconds and time of day of their own frames, before the next one.
TEST_F(WaitingLines, TheLinesOfAGapGoInOnceInOrderWhenTheLogCanBeWrittenAgain) {
    std::unique_ptr<SmallDisk> disk;
    QString folder;
    const auto sub = [this](const QString& name) {
        const QString path = workPath(name);
        EXPECT_TRUE(QDir().mkdir(path));
        return path;
    };
    const Unwritable cases[] = {
        {"a full disk", false,
         [&](WaitingLines&) {
             disk = std::make_unique<SmallDisk>(workPath("disk"), 128 * 1024);
             return disk->mounted() ? disk->path() : QString();
         },
         [&] { return disk->fill(); }, [&] { return disk->makeRoom(); }},
        {"a read-only folder", true,
         [&](WaitingLines&) {
             // Its own, so that the window's user can take its own right to write away.
             folder = sub("read-only");
             const passwd* nobody = ::getpwnam("nobody");
             ::chown(QFile::encodeName(folder).constData(), nobody ? nobody->pw_uid : 65534,
                     static_cast<gid_t>(-1));
             return folder;
         },
         [&] { return ::chmod(QFile::encodeName(folder).constData(), 0555) == 0; },
         [&] { return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }},
        {"a FIFO at the log's name", false, [&](WaitingLines&) { return folder = sub("fifo"); },
         [&] { return plant(Planted::Fifo, QDir(folder).filePath(kLogName), {}, {}); },
         [&] { return QFile::remove(QDir(folder).filePath(kLogName)); }},
    };
    ASSERT_EQ(::fchmod(board.slaveFd(), 0666), 0);
    ::chmod(QFile::encodeName(workPath(".")).constData(), 0755);
    for (const Unwritable& c : cases) {
        SCOPED_TRACE(c.what);
        const QString where = c.prepare(*this);
        if (where.isEmpty()) {
            std::printf("skipped %s: %s\n", c.what, disk ? qPrintable(disk->whyNot()) : "");
            continue;
        }
        ASSERT_TRUE(QDir::setCurrent(where));
        std::optional<UnprivilegedScope> user;
        if (c.unprivileged) {
            user.emplace();
            if (user->failed()) {
                std::printf("skipped %s: cannot leave root, and root writes anywhere\n", c.what);
                continue;
            }
        }
        expected.clear();
        m_frame = 0;
        startLogging();
        const QImage usual = caption().grab().toImage();
        // Made before the log has a page on the disk: a full disk still fills the page a file
        // has begun.
        ASSERT_TRUE(c.make());
        {
            const FifoWatchdog watchdog(QFile::encodeName(kLogName).toStdString(), 30s);
            sendFrames(5);
            EXPECT_FALSE(watchdog.fired()) << "the writer waited on the FIFO";
        }
        EXPECT_TRUE(red());
        EXPECT_TRUE(caption().toolTip().contains(QStringLiteral("5 line")))
            << caption().toolTip().toStdString();
        EXPECT_TRUE(caption().toolTip().contains(kLogName));
        EXPECT_TRUE(caption().toolTip().contains(QLocale::system().toString(
            QDateTime(QDate(2012, 2, 7), QTime(9, 5, 1)), QLocale::ShortFormat)))
            << "since the first frame of the gap: " << caption().toolTip().toStdString();
        ASSERT_TRUE(c.undo());
        sendFrame();
        EXPECT_EQ(fileBytes(kLogName), expected);
        EXPECT_EQ(caption().grab().toImage(), usual);
        EXPECT_TRUE(caption().toolTip().isEmpty());
        EXPECT_TRUE(messages.shown.empty());
        form.reset();
        user.reset();
        QDir::setCurrent(workPath("."));
        disk.reset();
    }
}

// A quit while lines wait: one more try, then they are kept for the next start, which writes
// them before anything new.
TEST_F(WaitingLines, AQuitKeepsWaitingLinesForTheNextStartWhichWritesThemFirst) {
    waitingLinesFolder = workPath("data");
    startLogging();
    sendFrames(2);
    const QByteArray before = expected;
    // The log goes aside, and a folder at its name refuses every line after.
    ASSERT_TRUE(QFile::rename(workPath(kLogName), workPath("before.txt")));
    ASSERT_TRUE(QDir().mkdir(workPath(kLogName)));
    sendFrames(4);
    ASSERT_TRUE(red());
    form->close();
    form.reset();
    EXPECT_EQ(fileBytes(workPath("before.txt")), before);
    EXPECT_TRUE(QFileInfo::exists(QDir(waitingLinesFolder).filePath("waiting-lines.txt")));

    ASSERT_TRUE(QDir().rmdir(workPath(kLogName)));
    const QByteArray waited = expected.mid(before.size());
    start();
    ASSERT_TRUE(form->waitForLog(10s));
    EXPECT_EQ(fileBytes(kLogName), waited) << "written at the start, before any frame";
    EXPECT_FALSE(red());
    // Only the hold the running window has on the folder is left there.
    EXPECT_EQ(QDir(waitingLinesFolder).entryList(QDir::Files), QStringList{"waiting-lines.lock"});
}

// A flush held up 0.7 s, as a dying disk or a hung network share does: the window's ticks go
// on, and every line goes in, in order, once.
TEST_F(WaitingLines, AFlushHeldUpMakesLinesWaitNeverTheWindow) {
    startLogging();
    {
        const HeldFlush held(700ms);
        for (int i = 0; i < 10; ++i) {
            ++m_frame;
            clock.set(QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0).addSecs(m_frame)));
            ASSERT_TRUE(board.writeAndSettle(sensorFrame(readingsFor(m_frame))));
            form->tmrReceive_Timer();
            QStringList fields{QString::number(form->startSeconds().secsTo(clock.now()))};
            for (const QLabel* label : readingLabels(*form))
                fields.append(label->text());
            fields.append(files::timeOfDayText(clock.now().time(), QLocale::system()));
            expected += fields.join(QStringLiteral(" | ")).toLocal8Bit() + "\r\n";
        }
        EXPECT_EQ(control<QLabel>(*form, "LNPCK")->text(), "10") << "every frame shown";
        ASSERT_TRUE(form->waitForLog(60s));
        EXPECT_GT(held.held(), 0);
        EXPECT_LT(held.held(), 10) << "lines that waited went in together, with one flush";
    }
    EXPECT_EQ(fileBytes(kLogName), expected);
    EXPECT_FALSE(red());
}

// Killed with lines waiting in the data folder's file, the real program started again writes
// them first, each once, then the new ones.
TEST(WaitingLinesProgram, AKilledRunsWaitingLinesGoInFirstAtTheNextStart) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString config = work.filePath("config/VestaLink");
    ASSERT_TRUE(QDir().mkpath(config));
    QProcess board;
    board.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    board.start(VESTA_SIMULATOR, {"--seed", "7", "--rate", "4", "--sequence-channel", "2", "--link",
                                  work.filePath("ttyVESTA")});
    ASSERT_TRUE(board.waitForStarted(10000));
    ASSERT_TRUE(board.waitForReadyRead(10000));
    writeBytes(config + "/VestaLink.conf",
               "[VestaLink]\nPORTA=" + QFile::encodeName(work.filePath("ttyVESTA")) + "\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    environment.insert("XDG_DATA_HOME", work.filePath("data"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString kept = work.filePath("data/Vestalumen/waiting-lines.txt");
    const auto keptRecords = [&] { return fileBytes(kept).count('\n'); };
    // The program's own clock: the day's log, unless the test runs across midnight.
    const QString log = work.filePath(files::logFileName(QDate::currentDate()));
    ASSERT_TRUE(plant(Planted::Fifo, log, {}, {}));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(VESTA_PROGRAM, {"--log"});
    ASSERT_TRUE(program.waitForStarted(10000));
    QDeadlineTimer deadline(30000);
    while (keptRecords() < 5 && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_GE(keptRecords(), 5) << "no lines kept while the log was a FIFO";
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    const qsizetype waited = keptRecords();
    ASSERT_TRUE(QFile::remove(log));

    program.start(VESTA_PROGRAM, {"--log"});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto lines = [&] { return fileBytes(log).split('\n').size() - 1; };
    deadline = QDeadlineTimer(30000);
    while (lines() < waited + 5 && !deadline.hasExpired())
        QThread::msleep(50);
    program.terminate();
    program.waitForFinished(10000);
    board.terminate();
    board.waitForFinished(10000);

    // The board numbers its frames: the numbers only ever go up, the kept ones first.
    std::vector<int> numbers;
    for (const QByteArray& line : fileBytes(log).split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        if (fields.size() == 7)
            numbers.push_back(static_cast<int>(
                std::lround(QLocale::system().toDouble(fields[2].trimmed()) * 1024.0 / 500.0)));
    }
    ASSERT_GE(static_cast<qsizetype>(numbers.size()), waited + 5);
    for (std::size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]) << "line " << i;
    EXPECT_FALSE(QFileInfo::exists(kept));
}

} // namespace
} // namespace vesta::test
