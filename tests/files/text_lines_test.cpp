/*
 * Pins the exact text of log and journal lines and of the time of day that ends a log line. Zone
 * designators are first tested on bare format strings, then on finished times in several locales,
 * where no zone, empty parentheses or outer blank may remain. The line tests use tables of inputs
 * and expected text, with a trace naming the failing row. The time tests also look for the zone
 * abbreviation of the machine they run on.
 */
#include "files/text_lines.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace vesta::files {
namespace {

struct FormatCase {
    QString format;
    QString expected;
};

TEST(TimeFormatWithoutZoneTest, ZoneDesignatorsGoWithTheirBlank) {
    // Only an unquoted t is a zone designator. The t in 'at' stays, as does the one in 'o''clock',
    // where the doubled quote stands for a literal quote inside the quoted text. A designator
    // takes its neighbouring blank along, after it when it comes first, and also the parentheses
    // around it.
    const FormatCase cases[] = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"HH:mm:ss tttt", "HH:mm:ss"},
        {"HH:mm:ss tt", "HH:mm:ss"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"H:mm:ss (t)", "H:mm:ss"},
        {"AP h'h' m'm' s's' t", "AP h'h' m'm' s's'"},
        {"H:mm:ss 'ч'. t", "H:mm:ss 'ч'."},
        {"HH:mm:ss 'at' t", "HH:mm:ss 'at'"},
        {"h 'o''clock' t", "h 'o''clock'"},
        {"HH:mm:ss", "HH:mm:ss"},
        {"", ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(timeFormatWithoutZone(c.format), c.expected);
    }
}

struct TimeCase {
    const char* locale;
    QTime time;
    QString expected;
};

TEST(TimeOfDayTextTest, LocaleTimeWithSecondsAndNoZone) {
    // The same instant differs by locale: five seconds past midnight is 00:00:05 in de_DE but
    // 12:00:05 AM in en_US, so dropping the zone must not disturb the AM/PM marker.
    const TimeCase cases[] = {
        {"C", QTime(14, 3, 27), "14:03:27"},       {"de_DE", QTime(14, 3, 27), "14:03:27"},
        {"de_DE", QTime(0, 0, 5), "00:00:05"},     {"it_IT", QTime(23, 59, 59), "23:59:59"},
        {"en_US", QTime(14, 3, 27), "2:03:27 PM"}, {"en_US", QTime(0, 0, 5), "12:00:05 AM"},
    };
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString text = timeOfDayText(c.time, QLocale(c.locale));
        EXPECT_EQ(text, c.expected);
        EXPECT_FALSE(text.contains(zone)) << text.toStdString();
    }
}

TEST(TimeOfDayTextTest, NoLocaleLeavesAZoneOrAStrayBlank) {
    // Locales whose long format puts the zone first, in parentheses or after quoted text.
    const QTime time(14, 3, 27);
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    for (const char* name : {"zh_CN", "fa_IR", "fr_CA", "bg_BG", "ko_KR", "ja_JP", "fi_FI"}) {
        SCOPED_TRACE(name);
        const QLocale locale(name);
        const QString text = timeOfDayText(time, locale);
        EXPECT_FALSE(text.contains(zone)) << text.toStdString();
        EXPECT_EQ(text, text.trimmed()) << text.toStdString();
        // Removing just the letter from a format such as "H:mm:ss (t)" would leave an empty pair
        // of parentheses behind.
        EXPECT_FALSE(text.contains("()")) << text.toStdString();
        // The seconds are looked up in the locale's own digits, since fa_IR does not write 27 with
        // Western ones.
        EXPECT_TRUE(text.contains(locale.toString(27))) << text.toStdString();
    }
}

struct LogCase {
    const char* what;
    float sec;
    // Five labels between the seconds and the time of day make up the seven fields.
    std::array<QString, 5> labels;
    QString timeOfDay;
    QString expected;
};

TEST(LogLineTest, SevenFieldsJoinedByBars) {
    // Zero must appear without a sign. Both -0.0 and -0.4, which rounds to negative zero, have to
    // give "0", whereas printing the rounded float directly could give "-0".
    const LogCase cases[] = {
        {"point separator",
         125.0f,
         {"29.79", "0.00", "19.82", "0.00", "0.00"},
         "14:03:27",
         "125 | 29.79 | 0.00 | 19.82 | 0.00 | 0.00 | 14:03:27"},
        {"negative count",
         -86275.0f,
         {"21.50", "-3.25", "0.00", "0.00", "0.00"},
         "00:00:05",
         "-86275 | 21.50 | -3.25 | 0.00 | 0.00 | 0.00 | 00:00:05"},
        {"first second",
         0.0f,
         {"0.00", "0.00", "0.00", "0.00", "0.00"},
         "9:05:00 AM",
         "0 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 9:05:00 AM"},
        {"comma separator",
         7.0f,
         {"29,79", "0,00", "100,00", "-40,00", "0,00"},
         "14:03:27",
         "7 | 29,79 | 0,00 | 100,00 | -40,00 | 0,00 | 14:03:27"},
        {"negative zero", -0.0f, {"a", "b", "c", "d", "e"}, "t", "0 | a | b | c | d | e | t"},
        // A fraction goes to the nearest whole second, a half to the even one; cutting it off
        // would write the second before.
        {"fraction above a half",
         125.7f,
         {"a", "b", "c", "d", "e"},
         "t",
         "126 | a | b | c | d | e | t"},
        {"just short of a second",
         0.999f,
         {"a", "b", "c", "d", "e"},
         "t",
         "1 | a | b | c | d | e | t"},
        {"fraction below a half",
         41.25f,
         {"a", "b", "c", "d", "e"},
         "t",
         "41 | a | b | c | d | e | t"},
        {"a half, to the even second above",
         3.5f,
         {"a", "b", "c", "d", "e"},
         "t",
         "4 | a | b | c | d | e | t"},
        {"a half, to the even second below",
         2.5f,
         {"a", "b", "c", "d", "e"},
         "t",
         "2 | a | b | c | d | e | t"},
        {"negative fraction", -3.7f, {"a", "b", "c", "d", "e"}, "t", "-4 | a | b | c | d | e | t"},
        {"negative half",
         -86274.5f,
         {"a", "b", "c", "d", "e"},
         "t",
         "-86274 | a | b | c | d | e | t"},
        {"small negative fraction",
         -0.4f,
         {"a", "b", "c", "d", "e"},
         "t",
         "0 | a | b | c | d | e | t"},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(logLine(c.sec, c.labels, c.timeOfDay), c.expected);
    }
}

struct JournalCase {
    std::int32_t seconds;
    QString text;
    QString expected;
};

TEST(JournalLineTest, SecondsColonTextUnchanged) {
    // The text passes through untouched: empty text leaves the blank after the colon, line breaks
    // inside it stay as they are, and "  padded  " ends up with three blanks after the colon. No
    // line ending is added here, as the expected strings show.
    const JournalCase cases[] = {
        {45296, "23.50", "45296 : 23.50"},
        {0, "x", "0 : x"},
        {5, "", "5 : "},
        {86399, "first\r\nsecond\nthird", "86399 : first\r\nsecond\nthird"},
        {60, "  padded  ", "60 :   padded  "},
    };
    for (const JournalCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(journalLine(c.seconds, c.text), c.expected);
    }
}

} // namespace
} // namespace vesta::files
