#include "file_checks.h"
#include "files/log_writer.h"
#include "files/waiting_lines.h"
#ifndef _WIN32
#include "tests/support/failing_flush.h"
#include "tests/support/planted_names.h"

#include <fcntl.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace vesta::files {
namespace {

using namespace std::chrono_literals;
using test::fileBytes;

QByteArray lineBytes(int n) {
    return QByteArray::number(n) + " | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27\r\n";
}

QByteArray linesFrom(int first, int last) {
    QByteArray bytes;
    for (int n = first; n <= last; ++n)
        bytes += lineBytes(n);
    return bytes;
}

// A folder where the day's log should be makes every write to it fail, on every system.
class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkdir(m_dir.filePath("keep")));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // What a folder keeps of waiting lines: the hold a running writer has on it is not that.
    static QStringList keptFiles(const QString& folder) {
        QStringList files = QDir(folder).entryList(QDir::Files);
        files.removeAll(QStringLiteral("waiting-lines.lock"));
        return files;
    }
    QString keepFolder() const { return path("keep"); }
    void block(const QString& name) const { ASSERT_TRUE(QDir().mkdir(path(name))); }
    void unblock(const QString& name) const { ASSERT_TRUE(QDir().rmdir(path(name))); }

    static void write(LogWriter& writer, const QString& log, int n) {
        writer.write(log, lineBytes(n), 1'328'605'500'000LL + n * 1000LL);
    }
    static void writeAndWait(LogWriter& writer, const QString& log, int first, int last) {
        for (int n = first; n <= last; ++n)
            write(writer, log, n);
        ASSERT_TRUE(writer.waitUntilTried(10s));
    }

    QTemporaryDir m_dir;
};

TEST_F(LogWriterTest, RefusedLinesWaitThenGoInOnceInOrderBeforeTheNextOne) {
    const QString log = path("Dati7-2-2012.txt");
    LogWriter writer({keepFolder()});
    writeAndWait(writer, log, 1, 1);
    EXPECT_EQ(fileBytes(log), lineBytes(1));
    EXPECT_EQ(writer.status(), LogStatus{});
    ASSERT_TRUE(QFile::remove(log));

    block("Dati7-2-2012.txt");
    writeAndWait(writer, log, 2, 4);
    const LogStatus waiting = writer.status();
    EXPECT_EQ(waiting.waiting, 3u);
    EXPECT_EQ(waiting.sinceMs, 1'328'605'502'000LL);
    EXPECT_EQ(waiting.path, log);
    EXPECT_FALSE(waiting.reason.isEmpty());
    EXPECT_EQ(waiting.dropped, 0u);
    EXPECT_TRUE(QFileInfo::exists(path("keep/waiting-lines.txt")));

    unblock("Dati7-2-2012.txt");
    writeAndWait(writer, log, 5, 5);
    EXPECT_EQ(fileBytes(log), linesFrom(2, 5));
    EXPECT_EQ(writer.status(), LogStatus{});
    EXPECT_EQ(keptFiles(keepFolder()), QStringList()) << "nothing left to keep";
}

TEST_F(LogWriterTest, ALineTakenBeforeMidnightGoesIntoItsOwnDaysFileAheadOfTheNewDay) {
    const QString before = path("Dati7-2-2012.txt");
    const QString after = path("Dati8-2-2012.txt");
    LogWriter writer({keepFolder()});
    block("Dati7-2-2012.txt");
    writeAndWait(writer, before, 1, 2);
    // The new day's file could be written, but its lines come after the old day's.
    writeAndWait(writer, after, 3, 3);
    EXPECT_FALSE(QFileInfo::exists(after));
    EXPECT_EQ(writer.status().waiting, 3u);

    unblock("Dati7-2-2012.txt");
    writeAndWait(writer, after, 4, 4);
    EXPECT_EQ(fileBytes(before), linesFrom(1, 2));
    EXPECT_EQ(fileBytes(after), linesFrom(3, 4));
}

TEST_F(LogWriterTest, PastItsRoomTheOldestLinesGoAndAreCounted) {
    const QString log = path("Dati7-2-2012.txt");
    LogWriter writer({keepFolder(), 4});
    block("Dati7-2-2012.txt");
    writeAndWait(writer, log, 1, 6);
    EXPECT_EQ(writer.status().waiting, 4u);
    EXPECT_EQ(writer.status().dropped, 2u);
    EXPECT_EQ(writer.status().sinceMs, 1'328'605'503'000LL);

    unblock("Dati7-2-2012.txt");
    writeAndWait(writer, log, 7, 7);
    // The room is full, so the new line too pushed one out.
    EXPECT_EQ(fileBytes(log), linesFrom(4, 7));
    EXPECT_EQ(writer.status().waiting, 0u);
    EXPECT_EQ(writer.status().dropped, 3u) << "still told after the rest went in";
}

// Whether the run that left the lines waiting quit or was killed, the next run writes them
// first, before anything new and without waiting for a new line.
TEST_F(LogWriterTest, WaitingLinesGoInFirstAtTheNextRunAfterAQuitOrACrash) {
    for (const bool crashed : {false, true}) {
        SCOPED_TRACE(crashed ? "killed" : "quit");
        const QString log = path(crashed ? "Dati8-2-2012.txt" : "Dati7-2-2012.txt");
        const QString name = QFileInfo(log).fileName();
        const QString left = path(crashed ? "left-by-crash" : "keep");
        block(name);
        {
            LogWriter writer({keepFolder()});
            writeAndWait(writer, log, 1, 3);
            ASSERT_EQ(writer.status().waiting, 3u);
            if (crashed) {
                // What the folder holds at this moment is what a kill leaves.
                ASSERT_TRUE(QDir().mkdir(left));
                for (const QString& file : QDir(keepFolder()).entryList(QDir::Files))
                    ASSERT_TRUE(
                        QFile::copy(QDir(keepFolder()).filePath(file), QDir(left).filePath(file)));
            }
        }
        unblock(name);
        LogWriter next({left});
        ASSERT_TRUE(next.waitUntilTried(10s));
        EXPECT_EQ(fileBytes(log), linesFrom(1, 3));
        writeAndWait(next, log, 4, 4);
        EXPECT_EQ(fileBytes(log), linesFrom(1, 4));
        EXPECT_EQ(keptFiles(left), QStringList());
    }
}

// A run killed while it was writing kept lines: the next run finds in the log what went in,
// cuts off a line it wrote in part, and writes the rest, so each line is there once and whole.
TEST_F(LogWriterTest, KeptLinesCutShortByACrashAreNeitherDoubledNorTorn) {
    struct Case {
        const char* what;
        QByteArray inLog; // after what the log held before the run began
    };
    const QByteArray half = lineBytes(3).left(10);
    const Case cases[] = {
        {"none of the run", {}},
        {"two lines", linesFrom(1, 2)},
        {"two lines and part of the third", linesFrom(1, 2) + half},
        {"all of it", linesFrom(1, 4)},
    };
    const QByteArray earlier = "old line\r\n";
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString log = path(QStringLiteral("Dati%1-3-2012.txt").arg(day++));
        const QString folder = path(QStringLiteral("crash%1").arg(day));
        {
            WaitingFile kept(folder);
            std::vector<WaitingLine> lines;
            for (int n = 1; n <= 4; ++n)
                lines.push_back({std::uint64_t(n), 1000LL * n, log, lineBytes(n)});
            std::vector<const WaitingLine*> all;
            for (const WaitingLine& line : lines)
                all.push_back(&line);
            ASSERT_TRUE(kept.append(all));
            ASSERT_TRUE(kept.markWriting(1, 4, log, earlier.size()));
        }
        test::writeBytes(log, earlier + c.inLog);
        LogWriter next({folder});
        ASSERT_TRUE(next.waitUntilTried(10s));
        EXPECT_EQ(fileBytes(log), earlier + linesFrom(1, 4));
        EXPECT_EQ(next.status(), LogStatus{});
    }
}

// A second copy of the program started while the first has lines waiting: it neither writes
// the first one's lines nor removes their copy, and keeps none of its own there; the first one
// writes its lines once, and a copy started after it has gone holds the folder again.
TEST_F(LogWriterTest, ASecondCopyOfTheProgramLeavesTheFirstOnesWaitingLinesAlone) {
    const QString log = path("Dati7-2-2012.txt");
    const QString other = path("Dati8-2-2012.txt");
    const QString copy = QDir(keepFolder()).filePath("waiting-lines.txt");
    block("Dati7-2-2012.txt");
    block("Dati8-2-2012.txt");
    {
        LogWriter first({keepFolder()});
        writeAndWait(first, log, 1, 3);
        const QByteArray keptByFirst = fileBytes(copy);
        ASSERT_EQ(keptByFirst.count('\n'), 3);
        unblock("Dati7-2-2012.txt");
        {
            LogWriter second({keepFolder()});
            ASSERT_TRUE(second.waitUntilTried(10s));
            writeAndWait(second, other, 100, 101);
            EXPECT_EQ(second.status().waiting, 2u);
            EXPECT_FALSE(QFileInfo::exists(log)) << "the second copy wrote the first one's lines";
            EXPECT_EQ(fileBytes(copy), keptByFirst);
        }
        EXPECT_EQ(fileBytes(copy), keptByFirst);
        writeAndWait(first, log, 4, 4);
        EXPECT_EQ(fileBytes(log), linesFrom(1, 4));
    }
    EXPECT_FALSE(QFileInfo::exists(copy));
    LogWriter third({keepFolder()});
    writeAndWait(third, other, 200, 200);
    EXPECT_EQ(fileBytes(copy).count('\n'), 1) << "a later copy keeps its lines again";
}

#ifndef _WIN32
// A disk that takes its time answering a flush: the lines are told as waiting once it has kept
// them longer than the writer's patience, and go in, once, when it answers.
TEST_F(LogWriterTest, LinesHeldUpByADiskThatDoesNotAnswerAreToldAsWaiting) {
    const QString log = path("Dati7-2-2012.txt");
    LogWriter writer({keepFolder(), 100, 200ms});
    {
        const test::HeldFlush held(1500ms);
        write(writer, log, 1);
        write(writer, log, 2);
        LogStatus stalled;
        for (int i = 0; i < 500 && stalled.waiting == 0; ++i) {
            std::this_thread::sleep_for(20ms);
            stalled = writer.status();
        }
        EXPECT_EQ(stalled.waiting, 2u);
        EXPECT_EQ(stalled.path, log);
        EXPECT_FALSE(stalled.reason.isEmpty());
        ASSERT_TRUE(writer.waitUntilTried(30s));
    }
    EXPECT_EQ(writer.status(), LogStatus{});
    EXPECT_EQ(fileBytes(log), linesFrom(1, 2));
}

// A disk that does not come back from the log's write, with the data folder on another that
// answers: the lines handed over meanwhile are kept there, and the write under way is marked.
// A kill during the hang, the write then ending (its bytes were in the log already) and a new
// start: every line once. A quit during the hang, the abandoned write ending afterwards and a
// new start: the same.
TEST_F(LogWriterTest, LinesBehindAWriteThatDoesNotComeBackAreKeptAndNoneIsWrittenTwice) {
    const std::string logs = QFileInfo(m_dir.path()).canonicalFilePath().toStdString() + "/Dati";
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed during the hang" : "quit during the hang");
        const QString log = path(killed ? "Dati9-2-2012.txt" : "Dati10-2-2012.txt");
        const QString left = path(killed ? "left-by-kill" : "keep");
        const QString copy = QDir(keepFolder()).filePath("waiting-lines.txt");
        QByteArray logAtKill;
        {
            const test::HeldFlush held(1500ms, logs);
            LogWriter writer({keepFolder(), 100, 200ms});
            write(writer, log, 1);
            std::this_thread::sleep_for(300ms);
            write(writer, log, 2);
            write(writer, log, 3);
            // The lines and the mark of the write under way, which the keeper writes after them.
            const QString mark = QDir(keepFolder()).filePath("waiting-lines-mark.txt");
            bool kept = false;
            for (int i = 0; i < 100 && !kept; ++i) {
                std::this_thread::sleep_for(10ms);
                kept = fileBytes(copy).count('\n') == 3 && QFileInfo::exists(mark);
            }
            if (killed) {
                ASSERT_TRUE(kept) << "the lines behind the hung write and its mark are not in the "
                                     "data folder";
                ASSERT_TRUE(QDir().mkdir(left));
                for (const QString& file : QDir(keepFolder()).entryList(QDir::Files))
                    ASSERT_TRUE(
                        QFile::copy(QDir(keepFolder()).filePath(file), QDir(left).filePath(file)));
                logAtKill = fileBytes(log);
                ASSERT_TRUE(writer.waitUntilTried(30s));
            } else {
                writer.quit(100ms);
            }
        }
        if (killed) {
            // What the killed run left: its first line's bytes went in before the flush hung.
            test::writeBytes(log, logAtKill);
        } else {
            // The abandoned write comes back and ends its line.
            for (int i = 0; i < 300 && fileBytes(log) != lineBytes(1); ++i)
                std::this_thread::sleep_for(10ms);
            std::this_thread::sleep_for(1500ms);
        }
        EXPECT_EQ(fileBytes(log), lineBytes(1));
        LogWriter next({left});
        ASSERT_TRUE(next.waitUntilTried(10s));
        EXPECT_EQ(fileBytes(log), linesFrom(1, 3));
        EXPECT_EQ(keptFiles(left), QStringList());
    }
}

// Something planted where the copy of the waiting lines goes: the start (on the window's
// thread) and the writer go on past a FIFO, and a link is never written through (the name in
// the program's own folder may be taken over; what a link names stays as it was).
TEST_F(LogWriterTest, APlantedNameAtTheCopyNeitherHoldsUpTheStartNorIsWrittenThrough) {
    for (const test::Planted what :
         {test::Planted::Fifo, test::Planted::LinkToFile, test::Planted::DanglingLink}) {
        SCOPED_TRACE(test::describe(what));
        const QString copy = path("keep/waiting-lines.txt");
        const QString theirs = path("theirs.txt");
        ASSERT_TRUE(test::plant(what, copy, theirs, "someone else's"));
        // A reader that waits for a writer to come is let go after a while, and told of.
        std::atomic<bool> startDone = false;
        std::atomic<bool> letGo = false;
        std::thread watch([&] {
            for (int i = 0; i < 250 && !startDone; ++i)
                std::this_thread::sleep_for(20ms);
            if (startDone)
                return;
            const int writer = ::open(test::nameBytes(copy).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                letGo = true;
                ::close(writer);
            }
        });
        {
            LogWriter writer({keepFolder()});
            startDone = true;
            watch.join();
            EXPECT_FALSE(letGo) << "the start waited on the copy";
            const test::FifoWatchdog watchdog(test::nameBytes(copy).toStdString(), 5s);
            block("Dati7-2-2012.txt");
            writeAndWait(writer, path("Dati7-2-2012.txt"), 1, 2);
            EXPECT_FALSE(watchdog.fired()) << "the writer waited on the copy";
            EXPECT_EQ(writer.status().waiting, 2u);
            unblock("Dati7-2-2012.txt");
            writeAndWait(writer, path("Dati7-2-2012.txt"), 3, 3);
            EXPECT_EQ(fileBytes(path("Dati7-2-2012.txt")), linesFrom(1, 3));
        }
        if (what == test::Planted::LinkToFile) {
            EXPECT_EQ(fileBytes(theirs), "someone else's");
        } else if (what == test::Planted::DanglingLink) {
            EXPECT_FALSE(QFileInfo::exists(theirs)) << "made through the link";
        }
        QFile::remove(copy);
        QFile::remove(theirs);
        QFile::remove(path("Dati7-2-2012.txt"));
    }
}
#endif

} // namespace
} // namespace vesta::files
