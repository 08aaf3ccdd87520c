// The export command on logs written by the log's own writer: one table in time order, the
// separators, the intervals, and every way of refusing input.

#include "tests/support/made_log.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesta {
namespace {

using Line = test::LogLine;

// The local time with its offset, as Qt works it out for this machine's zone.
QString isoLocal(const QDate& date, const QTime& time) {
    const QDateTime at(date, time);
    // The offset in seconds is the one in force at that date and time, not today's, so summer time
    // is accounted for. Sign and size are written apart, because a QTime cannot be negative:
    // -12600 becomes a minus sign and 12600 seconds after midnight, "-03:30".
    const int offset = at.offsetFromUtc();
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QTime(0, 0).addSecs(std::abs(offset)).toString(QStringLiteral("HH:mm"));
}

class ExportCommand : public ::testing::Test {
protected:
    // This check sits in SetUp because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A day's log from the log's own writer, in the locale given.
    QString writeLog(const QDate& date, const std::vector<Line>& lines,
                     const QLocale& locale = QLocale::c()) {
        return test::makeLog(path(""), date, lines, locale);
    }

    struct Run {
        // Stays at -1 when the program did not exit normally, so a crash cannot pass for one of
        // its own exit codes.
        int status = -1;
        // Kept as raw bytes, so that a comparison covers the line ends too.
        QByteArray out;
        QString err;
    };
    Run run(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(VESTA_EXPORT), arguments);
        // Waits up to 60 seconds. A time-out is recorded as a failure, but the function still
        // returns what it has.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    const QDate m_first{2027, 1, 2};
    const QDate m_second{2027, 1, 3};

private:
    QTemporaryDir m_dir;
};

TEST_F(ExportCommand, SeveralLogsMakeOneTableInTimeOrder) {
    // The elapsed count decides the run column. It goes on from 1 to 3 across midnight, so the run
    // stays 1; it falls from 3 back to 0 at 00:10:00, so run 2 begins.
    const QString second = writeLog(m_second,
                                    {{3, QTime(0, 0, 1), {1, 2, 3, 4, 5}},
                                     // The program started again.
                                     {0, QTime(0, 10, 0), {-1.5f, 0, 0, 0, 100}}},
                                    QLocale("en_US"));
    const QString first = writeLog(
        m_first,
        {{0, QTime(23, 59, 58), {21.5f, 0, 0, 0, 0}}, {1, QTime(23, 59, 59), {21.51f, 0, 0, 0, 0}}},
        QLocale("it_IT"));
    // The later day is given first, so the order of the rows has to come from their times and not
    // from the arguments. The logs were also written in two locales, yet both come out with
    // decimal points.
    const Run result = run({second, first});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QByteArray expected =
        "time,elapsed,Temp1,Temp2,Temp3,Temp4,Temp5,run\r\n" +
        isoLocal(m_first, QTime(23, 59, 58)).toLatin1() + ",0,21.50,0.00,0.00,0.00,0.00,1\r\n" +
        isoLocal(m_first, QTime(23, 59, 59)).toLatin1() + ",1,21.51,0.00,0.00,0.00,0.00,1\r\n" +
        isoLocal(m_second, QTime(0, 0, 1)).toLatin1() + ",3,1.00,2.00,3.00,4.00,5.00,1\r\n" +
        isoLocal(m_second, QTime(0, 10, 0)).toLatin1() + ",0,-1.50,0.00,0.00,0.00,100.00,2\r\n";
    EXPECT_EQ(result.out, expected);
}

TEST_F(ExportCommand, SemicolonsGoWithADecimalCommaAndIntervalsSumUp) {
    // The first three lines share the minute 10:00 and the fourth falls in the next. Each channel
    // gives mean, lowest and highest: 20, 21 and 25 make 22.00, 20.00, 25.00. Over the whole hour
    // the 30 joins in, and 96 / 4 is 24.00. An interval's row carries the time at which the
    // interval starts, and the elapsed count of its first line.
    const QString log = writeLog(m_first, {{0, QTime(10, 0, 10), {20, 1, 0, 0, -2}},
                                           {1, QTime(10, 0, 40), {21, 3, 0, 0, -4}},
                                           {2, QTime(10, 0, 59), {25, 2, 0, 0, -3}},
                                           {60, QTime(10, 1, 10), {30, 0, 0, 0, 0}}});
    const QString at10 = isoLocal(m_first, QTime(10, 0, 0));
    const QString at11 = isoLocal(m_first, QTime(10, 1, 0));
    struct Case {
        QStringList options;
        QStringList rows; // after the header
    };
    const Case cases[] = {
        {{"--separator", ";"},
         {isoLocal(m_first, QTime(10, 0, 10)) + ";0;20,00;1,00;0,00;0,00;-2,00;1"}},
        {{"--every", "60"},
         {at10 + ",0,22.00,20.00,25.00,2.00,1.00,3.00,0.00,0.00,0.00,0.00,0.00,0.00,-3.00,-4.00,"
                 "-2.00,1",
          at11 + ",60,30.00,30.00,30.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
                 "0.00,1"}},
        {{"--every", "3600", "--separator", ";"},
         {isoLocal(m_first, QTime(10, 0, 0)) +
          ";0;24,00;20,00;30,00;1,50;0,00;3,00;0,00;0,00;0,00;0,00;0,00;0,00;-2,25;-4,00;0,00;1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const Run result = run(c.options + QStringList{log});
        ASSERT_EQ(result.status, 0) << result.err.toStdString();
        const QStringList rows = QString::fromLatin1(result.out).split(QStringLiteral("\r\n"));
        // The two extra entries are the header and the empty piece that split leaves after the
        // final line end. The check is fatal because the loop below indexes into the rows.
        ASSERT_GE(rows.size(), c.rows.size() + 2);
        EXPECT_TRUE(rows[0].startsWith(c.options.contains(";") ? "time;elapsed;Temp1"
                                                               : "time,elapsed,Temp1"));
        for (qsizetype i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(rows[i + 1], c.rows[i]);
        // Without intervals only the first of the four data rows is listed in the case, so the
        // exact count is checked for the others alone.
        if (c.options.contains("--every")) {
            EXPECT_EQ(rows.size(), c.rows.size() + 2) << "one row per interval";
        }
    }
}

TEST_F(ExportCommand, ATornLastLineIsLeftForLater) {
    const QString log = writeLog(m_first, {{0, QTime(10, 0, 10), {20, 1, 0, 0, -2}}});
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The line stops in the middle of a value and has no line end, as if its writing were still
    // under way.
    file.write("1 | 20.00 | 1.0");
    file.close();
    const Run result = run({log});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    // Two line ends are the header and the one complete row; the torn line adds none.
    EXPECT_EQ(result.out.count("\r\n"), 2);
}

TEST_F(ExportCommand, WhatCannotBeReadIsToldAndNothingIsWritten) {
    const QString good = writeLog(m_first, {{0, QTime(10, 0, 10), {20, 1, 0, 0, -2}}});
    const QString damaged = writeLog(m_second, {{0, QTime(10, 0, 10), {20, 1, 0, 0, -2}}});
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Unlike a torn line, this one has its line end, so it counts as finished and must be refused.
    // It is the second line of the file, hence ":2:" in the message expected below.
    file.write("12 | 20.00 | garbage\r\n");
    file.close();
    const QString notes = path("notes.txt");
    // The content is that of a good log, so only the name can be the reason for refusing it.
    QFile(good).copy(notes);

    const QString target = path("table.csv");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("what was there before");
    old.close();

    struct Case {
        const char* what;
        QStringList arguments;
        int status;
        QString told;
    };
    // Status 1 stands for a log that cannot be used, 2 for arguments that are wrong. In the first
    // two cases a good log comes before the bad one, so a table written as the logs are read would
    // show up in the target.
    const Case cases[] = {
        {"a damaged line", {"-o", target, good, damaged}, 1, damaged + ":2: "},
        {"not a log's name", {"-o", target, good, notes}, 1, notes + ": not a log"},
        {"a missing log", {"-o", target, path("Dati9-1-2027.txt")}, 1, path("Dati9-1-2027.txt")},
        {"no log", {"-o", target}, 2, "no log given"},
        {"a separator of its own", {"--separator", "\t", good}, 2, "--separator"},
        {"no interval", {"--every", "0", good}, 2, "--every"},
        {"an unknown option", {"--sep", ";", good}, 2, "unknown option --sep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.err.contains(c.told)) << result.err.toStdString();
        // The last three cases name no output file, so for them an empty standard output is the
        // proof that no part of the table was written.
        EXPECT_TRUE(result.out.isEmpty());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "what was there before");
        // Closed again on each round, because opening a QFile that is already open fails, and on
        // Windows an open handle can keep another program from replacing the file.
        old.close();
    }

    // A good run takes the old file's place, and leaves nothing else beside it.
    const QStringList before = QDir(path("")).entryList(QDir::Files);
    const Run result = run({"-o", target, good});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().startsWith("time,elapsed,"));
    // The target was there when the first list was taken, so equal lists mean that it was replaced
    // under its own name and that no temporary file stayed behind.
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files), before);
}

} // namespace
} // namespace vesta
