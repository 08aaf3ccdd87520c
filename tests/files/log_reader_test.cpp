/*
 * Checks the way back from a temperature log's bytes to records with a zoned time. LogLineParser
 * turns one line into numbers and a time of day, and parseLog cuts a file's bytes into such lines,
 * problems and a torn tail. LogTimeline then gives the lines of successive days their UTC offset
 * and run, and readLogs yields records and problems from paths on disk. The timeline tests build
 * their lines directly, so they rest on clock times and elapsed seconds and not on parsing.
 */
#include "files/log_reader.h"
#include "tests/files/file_checks.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesta::files {
namespace {

// One line and what it should read as. The last three members are compared only when readable is
// true, so rejected rows leave them at their defaults.
struct LineCase {
    const char* what;
    const char* line; // UTF-8
    bool readable;
    std::int64_t elapsed = 0;
    // Whole hundredths keep the compare exact: "29.79" is 2979 and "-3,25" is -325.
    std::array<std::int32_t, 5> hundredths{};
    // Seconds since midnight: 14:03:27 is 14 * 3600 + 3 * 60 + 27 = 50607, and 12:00:05 AM is 5.
    int secondsOfDay = 0;
};

TEST(LogLineParserTest, LinesAsLocalesWriteThem) {
    // The readable rows vary the decimal sign, the digits and the place of the word for the half
    // of the day. In the glued row the first line broke off after "29.79" and the next began with
    // elapsed 10, which makes "29.7910" and eight fields instead of seven.
    const LineCase cases[] = {
        {"point, 24-hour",
         "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27",
         true,
         125,
         {2979, 0, 1982, 0, 0},
         50607},
        {"comma, negative",
         "-86275 | 21,50 | -3,25 | 0,00 | 100,00 | -40,00 | 00:00:05",
         true,
         -86275,
         {2150, -325, 0, 10000, -4000},
         5},
        {"en_US afternoon",
         "7 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 2:03:27 PM",
         true,
         7,
         {100, 200, 300, 400, 500},
         50607},
        {"en_US just after midnight",
         "7 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 12:00:05 AM",
         true,
         7,
         {100, 200, 300, 400, 500},
         5},
        {"en_US noon",
         "7 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 12:30:00 PM",
         true,
         7,
         {100, 200, 300, 400, 500},
         45000},
        {"es_ES words with blanks",
         "7 | 1,00 | 2,00 | 3,00 | 4,00 | 5,00 | 2:03:27 p. m.",
         true,
         7,
         {100, 200, 300, 400, 500},
         50607},
        {"zh_CN word first",
         "0 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 下午2:03:27",
         true,
         0,
         {},
         50607},
        {"ko_KR", "0 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 오전 9시 5분 0초", true, 0, {}, 32700},
        {"fi_FI dots", "0 | 0,00 | 0,00 | 0,00 | 0,00 | 0,00 | 14.03.27", true, 0, {}, 50607},
        {"fr_CA words",
         "0 | 0,00 | 0,00 | 0,00 | 0,00 | 0,00 | 14 h 03 min 27 s",
         true,
         0,
         {},
         50607},
        {"ar_EG digits and separator",
         "3 | 29٫79 | 0٫00 | 0٫00 | 0٫00 | 0٫00 | ٢:٠٣:٢٧ م",
         true,
         3,
         {2979, 0, 0, 0, 0},
         50607},
        {"empty line", "", false},
        {"six fields", "125 | 29.79 | 0.00 | 19.82 | 0.00 | 14:03:27", false},
        {"eight fields", "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 1.00 | 14:03:27", false},
        {"one decimal", "125 | 29.7 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27", false},
        {"no separator", "125 | 2979 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27", false},
        {"elapsed with a fraction", "12.5 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27", false},
        {"hour 25", "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 25:03:27", false},
        {"no seconds", "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03", false},
        {"glued to a torn line", "125 | 29.7910 | 0.00 | 1.00 | 0.00 | 0.00 | 0.00 | 14:03:27",
         false},
        {"elapsed past any run", "188818888888881 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 2:00:00",
         false},
        {"text", "Hello, world", false},
    };
    // One parser serves all the rows, so a row must read the same whatever locale's line came
    // before it.
    LogLineParser parser;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes this system's log would hold; a code page without the line's letters could
        // never have written it.
        const QString text = QString::fromUtf8(c.line);
        const QByteArray bytes = text.toLocal8Bit();
        if (QString::fromLocal8Bit(bytes) != text)
            continue;
        const auto fields = parser.parse(bytes.toStdString());
        // A wrong verdict ends the whole test, so the rows after it are not tried.
        ASSERT_EQ(fields.has_value(), c.readable);
        if (!fields)
            continue;
        EXPECT_EQ(fields->elapsed, c.elapsed);
        EXPECT_EQ(fields->hundredths, c.hundredths);
        EXPECT_EQ(fields->secondsOfDay(), c.secondsOfDay);
    }
}

TEST(LogDateFromNameTest, OnlyTheNamesTheWriterGives) {
    EXPECT_EQ(logDateFromName("Dati7-2-2012.txt"), QDate(2012, 2, 7));
    // Folders in front of the name play no part in the date.
    EXPECT_EQ(logDateFromName("/some/where/Dati31-12-2026.txt"), QDate(2026, 12, 31));
    // Each name misses in one way: a padded day, a day the calendar lacks, another prefix, a
    // two-digit year, another ending, or something after the ending.
    for (const char* name : {"Dati07-2-2012.txt", "Dati31-2-2027.txt", "Dato7-2-2012.txt",
                             "Dati7-2-12.txt", "Dati7-2-2012.csv", "Dati7-2-2012.txt.bak"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(logDateFromName(name));
    }
}

TEST(ParseLogTest, DamagedLinesAreToldAndATornTailIsLeft) {
    // Both "\r\n" and a bare "\n" end a line. What follows the last line end is counted neither as
    // a line nor as a problem.
    const std::string bytes = "1 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 10:00:01\r\n"
                              "garbage\r\n"
                              "2 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 10:00:02\n"
                              "3 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 10:00:0";
    LogLineParser parser;
    const ParsedLog log = parseLog(bytes, parser);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].number, 1);
    // Damaged lines are counted too, so the second readable line is number 3 of the file.
    EXPECT_EQ(log.lines[1].number, 3);
    ASSERT_EQ(log.problems.size(), 1u);
    EXPECT_EQ(log.problems[0].line, 2);
    EXPECT_TRUE(log.tornTail);
    // Stops just past the last line end, so the torn tail can be handed in again from its first
    // byte.
    EXPECT_EQ(log.consumed, bytes.rfind('\n') + 1);

    // Read on from where it ended, once the writer has finished the line.
    const ParsedLog more =
        parseLog(bytes.substr(log.consumed) + "1\r\n", parser, log.lines.back().number + 1);
    ASSERT_EQ(more.lines.size(), 1u);
    // Counting goes on from the number passed in, 3 + 1 = 4, which is the torn line's place in the
    // file.
    EXPECT_EQ(more.lines[0].number, 4);
    // The tail's "10:00:0" and the added "1" make 10:00:01, which is 36001 seconds.
    EXPECT_EQ(more.lines[0].fields.secondsOfDay(), 36001);
    EXPECT_FALSE(more.tornTail);
}

// Lines of one file given as elapsed seconds and time of day, placed in Rome's zone.
struct TimedLine {
    std::int64_t elapsed;
    QTime time;
};

// Numbers the lines from 1, as in a file. The temperatures are left unset, since the timeline
// tests compare only times and runs.
std::vector<LogLine> linesOf(const std::vector<TimedLine>& timed) {
    std::vector<LogLine> lines;
    for (const TimedLine& t : timed) {
        LogLine line;
        line.number = static_cast<int>(lines.size()) + 1;
        line.fields.elapsed = t.elapsed;
        line.fields.hour = t.time.hour();
        line.fields.minute = t.time.minute();
        line.fields.second = t.time.second();
        lines.push_back(line);
    }
    return lines;
}

// What the timeline decides for a line: its local time with the UTC offset, and the run it belongs
// to.
struct Placed {
    std::string time;
    std::int32_t run;
};

// One timeline takes the files in the order given and appends to the same records, so a run can go
// on from one day's file into the next.
std::vector<Placed> placed(const std::vector<std::pair<QDate, std::vector<TimedLine>>>& files) {
    LogTimeline timeline(QTimeZone("Europe/Rome"));
    std::vector<LogRecord> records;
    for (std::size_t i = 0; i < files.size(); ++i)
        timeline.add(files[i].first, linesOf(files[i].second), static_cast<std::int32_t>(i),
                     records);
    std::vector<Placed> out;
    for (const LogRecord& r : records)
        out.push_back({r.isoLocalTime(), r.run});
    return out;
}

void expectPlaced(const std::vector<Placed>& got, const std::vector<Placed>& expected) {
    // The loop indexes expected by the size of got, so unequal sizes must stop here. This leaves
    // only the helper; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].time, expected[i].time);
        EXPECT_EQ(got[i].run, expected[i].run);
    }
}

TEST(LogTimelineTest, TheRepeatedHourIsToldApartByTheElapsedColumn) {
    // 25 October 2026: at 03:00 summer time the clocks go back to 02:00.
    const QDate day(2026, 10, 25);
    // From 02:59:59 to 02:00:00 the elapsed column grows by one second, which fits only a change
    // from +02:00 to +01:00. The two lines at 02:30:00 are 3600 seconds apart and so are different
    // instants.
    expectPlaced(placed({{day,
                          {{0, QTime(2, 30, 0)},
                           {1799, QTime(2, 59, 59)},
                           {1800, QTime(2, 0, 0)},
                           {3600, QTime(2, 30, 0)},
                           {5400, QTime(3, 0, 0)}}}}),
                 {{"2026-10-25T02:30:00+02:00", 1},
                  {"2026-10-25T02:59:59+02:00", 1},
                  {"2026-10-25T02:00:00+01:00", 1},
                  {"2026-10-25T02:30:00+01:00", 1},
                  {"2026-10-25T03:00:00+01:00", 1}});
}

TEST(LogTimelineTest, ARunThatStartsInTheRepeatedHourTakesItFromALaterLine) {
    const QDate day(2026, 10, 25);
    // On its own, 02:40 could have either offset. The next line, 1800 seconds later, is
    // 03:10+01:00, and half an hour before that is 02:40+01:00; with +02:00 the gap would be 5400
    // seconds.
    expectPlaced(placed({{day, {{0, QTime(2, 40, 0)}, {1800, QTime(3, 10, 0)}}}}),
                 {{"2026-10-25T02:40:00+01:00", 1}, {"2026-10-25T03:10:00+01:00", 1}});
}

TEST(LogTimelineTest, MidnightSpringAndARestart) {
    // Elapsed 100 to 101 carries run 1 over midnight into the next file, and 7300 to 7301 carries
    // it over the skipped hour. The fall from 7301 to 0 opens run 2.
    expectPlaced(placed({{QDate(2027, 3, 27), {{100, QTime(23, 59, 59)}}},
                         {QDate(2027, 3, 28),
                          {{101, QTime(0, 0, 0)},
                           // Summer time begins: 01:59:59 is followed by 03:00:00.
                           {7300, QTime(1, 59, 59)},
                           {7301, QTime(3, 0, 0)},
                           // The program started again.
                           {0, QTime(3, 0, 5)},
                           {2, QTime(3, 0, 7)}}}}),
                 {{"2027-03-27T23:59:59+01:00", 1},
                  {"2027-03-28T00:00:00+01:00", 1},
                  {"2027-03-28T01:59:59+01:00", 1},
                  {"2027-03-28T03:00:00+02:00", 1},
                  {"2027-03-28T03:00:05+02:00", 2},
                  {"2027-03-28T03:00:07+02:00", 2}});
}

// The second line is placed from the first: 01:00:00 plus 20 - 10 = 10 seconds gives 01:00:10,
// still in run 1.
TEST(LogTimelineTest, AClockSetIntoTheSkippedHourIsCarriedByTheElapsedColumn) {
    // 02:30 never shows on 28 March 2027; a clock set there keeps the run going from before.
    expectPlaced(placed({{QDate(2027, 3, 28), {{10, QTime(1, 0, 0)}, {20, QTime(2, 30, 0)}}}}),
                 {{"2027-03-28T01:00:00+01:00", 1}, {"2027-03-28T01:00:10+01:00", 1}});
}

TEST(ReadLogsTest, FilesInDateOrderWithTheirProblems) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString second = dir.filePath("Dati3-1-2027.txt");
    const QString first = dir.filePath("Dati2-1-2027.txt");
    const QString other = dir.filePath("notes.txt");
    test::writeBytes(first, "5 | 1.00 | 1.00 | 1.00 | 1.00 | 1.00 | 23:59:58\r\n");
    test::writeBytes(second, "7 | 2.00 | 2.00 | 2.00 | 2.00 | 2.00 | 00:00:00\r\nbroken\r\n");
    // The line itself is readable, so only the name can make this file be refused.
    test::writeBytes(other, "7 | 2.00 | 2.00 | 2.00 | 2.00 | 2.00 | 00:00:00\r\n");
    // The later day is passed first, and the last path names a file that was not written. Neither
    // that one nor notes.txt may keep the two good files from being read.
    const LogTable table =
        readLogs({second, first, other, dir.filePath("Dati4-1-2027.txt")}, QTimeZone("UTC"));
    ASSERT_EQ(table.records.size(), 2u);
    EXPECT_EQ(table.records[0].isoLocalTime(), "2027-01-02T23:59:58+00:00");
    EXPECT_EQ(table.records[1].isoLocalTime(), "2027-01-03T00:00:00+00:00");
    // Two seconds pass over midnight and elapsed goes from 5 to 7, so both files belong to one
    // run.
    EXPECT_EQ(table.records[1].run, 1);
    EXPECT_TRUE(table.hasProblems());
    // The files keep the order of the paths passed in, unlike the records: 0 is 3 January, 2 is
    // notes.txt and 3 is the absent file.
    ASSERT_EQ(table.files[0].parsed.problems.size(), 1u);
    EXPECT_EQ(table.files[0].parsed.problems[0].line, 2);
    EXPECT_FALSE(table.files[2].error.isEmpty());
    EXPECT_FALSE(table.files[3].error.isEmpty());
}

} // namespace
} // namespace vesta::files
