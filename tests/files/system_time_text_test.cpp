// The log's time of day and decimal separator as Windows writes them, run under Wine in the
// user locale the test is told (the command line names it, and the test first checks that
// Wine gives it): the bytes in the ANSI code page, as GetTimeFormatA gives them for that locale,
// in the text and in the line the log writes.

#include "files/system_time_text.h"
#include "files/text_file.h"
#include "files/text_lines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

std::string g_locale;

struct TimeCase {
    QTime time;
    const char* text; // in the locale's ANSI code page
};

struct LocaleCase {
    const char* name;
    unsigned codePage;
    const char* decimal; // UTF-8
    std::vector<TimeCase> times;
};

// Windows' own formats: en-US "h:mm:ss tt", it-IT "HH:mm:ss", el-GR "h:mm:ss tt" with the
// day's halves written "π.μ." and "μ.μ." (0xF0 0x2E 0xEC 0x2E and 0xEC 0x2E 0xEC 0x2E in 1253).
const std::vector<LocaleCase> kLocales = {
    {"en-US",
     1252,
     ".",
     {{QTime(13, 20, 7), "1:20:07 PM"},
      {QTime(9, 5, 3), "9:05:03 AM"},
      {QTime(0, 0, 0), "12:00:00 AM"},
      {QTime(23, 59, 59), "11:59:59 PM"}}},
    {"it-IT",
     1252,
     ",",
     {{QTime(13, 20, 7), "13:20:07"},
      {QTime(9, 5, 3), "09:05:03"},
      {QTime(0, 0, 0), "00:00:00"},
      {QTime(23, 59, 59), "23:59:59"}}},
    {"el-GR",
     1253,
     ",",
     {{QTime(13, 20, 7), "1:20:07 \xEC.\xEC."},
      {QTime(9, 5, 3), "9:05:03 \xF0.\xEC."},
      {QTime(0, 0, 0), "12:00:00 \xF0.\xEC."},
      {QTime(23, 59, 59), "11:59:59 \xEC.\xEC."}}},
};

const LocaleCase* localeCase(const std::string& name) {
    for (const LocaleCase& c : kLocales) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

std::string userLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    const int written = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    return written > 0 ? QString::fromWCharArray(name, written - 1).toStdString() : std::string();
}

TEST(SystemTimeText, IsTheSystemsOwnTextInTheAnsiCodePage) {
    const LocaleCase* expected = localeCase(g_locale);
    ASSERT_NE(expected, nullptr) << "no table row for " << g_locale;
    // The locale really is the user's: a run that silently stayed in en-US proves nothing.
    ASSERT_EQ(userLocaleName(), g_locale);
    ASSERT_EQ(GetACP(), expected->codePage);
    EXPECT_EQ(vesta::files::systemDecimalSeparator(), expected->decimal);
    for (const TimeCase& c : expected->times) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vesta::files::systemTimeOfDayText(c.time).toLocal8Bit().toStdString(), c.text);
    }
}

TEST(SystemTimeText, GoesIntoTheLogLineAsTheSameBytes) {
    const LocaleCase* expected = localeCase(g_locale);
    ASSERT_NE(expected, nullptr) << "no table row for " << g_locale;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("Dati7-2-2012.txt"));
    const std::array<QString, 5> labels{"0,00", "0,00", "0,00", "0,00", "0,00"};
    const TimeCase& at = expected->times.front();
    ASSERT_TRUE(
        vesta::files::appendLine(
            name, vesta::files::logLine(125.0f, labels, vesta::files::systemTimeOfDayText(at.time)))
            .ok);
    QFile log(name);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().toStdString(),
              std::string("125 | 0,00 | 0,00 | 0,00 | 0,00 | 0,00 | ") + at.text + "\r\n");
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: system_time_text_tests LOCALE-NAME\n");
        return 2;
    }
    g_locale = argv[1];
    return RUN_ALL_TESTS();
}
