/*
 * Checks how dated file names are put together from a prefix, a day and an ending, and how such a
 * name is joined to a folder. One table runs the log, snapshot and journal names through a common
 * signature, and the later tests call the helpers beneath directly. Most expected paths are
 * written with "/" and turned to native separators before the compare, so the same rows serve
 * Windows and other systems.
 */
#include "files/dated_names.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace vesta::files {
namespace {

struct NameCase {
    const char* what;
    // Takes plain functions and the capturing lambda from journal() alike, so one loop can call
    // them with the date alone.
    std::function<QString(const QDate&)> name;
    QDate date;
    QString expected; // written with "/", compared in the platform's own separator
};

TEST(DatedNamesTest, EveryFileOfTheDayIsNamedAfterItsDate) {
    // One-digit and two-digit days and months show that neither is padded, and day and month
    // differ in each date, so a swap would show.
    const QDate seventhFeb(2012, 2, 7);
    const QDate eleventhJan(2012, 1, 11);
    const QDate lastOfYear(2024, 12, 31);
    // Binds the number and leaves a function of the date. Number 1 adds nothing to the name; 2 to
    // 4 are put right after the year.
    const auto journal = [](int number) {
        return [number](const QDate& date) { return journalFileName(date, number); };
    };
    const NameCase cases[] = {
        {"log", logFileName, seventhFeb, "Dati7-2-2012.txt"},
        {"log", logFileName, eleventhJan, "Dati11-1-2012.txt"},
        {"log", logFileName, lastOfYear, "Dati31-12-2024.txt"},
        {"snapshot", snapshotFileName, seventhFeb, "Grafico7-2-2012.bmp"},
        {"snapshot", snapshotFileName, eleventhJan, "Grafico11-1-2012.bmp"},
        {"data snapshot", dataSnapshotFileName, seventhFeb, "Data/Grafico7-2-2012.bmp"},
        {"data snapshot", dataSnapshotFileName, eleventhJan, "Data/Grafico11-1-2012.bmp"},
        {"journal 1", journal(1), seventhFeb, "Data/Dato7-2-2012.txt"},
        {"journal 2", journal(2), seventhFeb, "Data/Dato7-2-20122.txt"},
        {"journal 3", journal(3), seventhFeb, "Data/Dato7-2-20123.txt"},
        {"journal 4", journal(4), seventhFeb, "Data/Dato7-2-20124.txt"},
        {"journal 1", journal(1), eleventhJan, "Data/Dato11-1-2012.txt"},
        {"journal 2", journal(2), eleventhJan, "Data/Dato11-1-20122.txt"},
        {"journal 4", journal(4), eleventhJan, "Data/Dato11-1-20124.txt"},
    };
    for (const NameCase& c : cases) {
        // Several rows share a label, so the date is needed to tell which one failed.
        SCOPED_TRACE(std::string(c.what) + " " + c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(c.name(c.date), QDir::toNativeSeparators(c.expected));
    }
}

TEST(DatedNamesTest, SuffixFollowsTheYearDirectly) {
    EXPECT_EQ(datedName("x", QDate(2012, 2, 7), ""), "x7-2-2012");
    // With no separator before the suffix, its leading digit runs into the year: 1999 and "2.txt"
    // give "19992.txt".
    EXPECT_EQ(datedName("", QDate(1999, 10, 1), "2.txt"), "1-10-19992.txt");
}

TEST(DatedNamesTest, DataDirectoryUsesThePlatformSeparator) {
#ifdef Q_OS_WIN
    EXPECT_EQ(inDataDir("a.txt"), "Data\\a.txt");
#else
    EXPECT_EQ(inDataDir("a.txt"), "Data/a.txt");
#endif
}

TEST(DatedNamesTest, ANameInAFolderIsMadeFromItsPath) {
    // A folder that already ends in a separator, a root included, must not get a second one.
    const struct {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/home/lab", "Dati7-2-2012.txt", "/home/lab/Dati7-2-2012.txt"},
        {"/home/lab/", "Dati7-2-2012.txt", "/home/lab/Dati7-2-2012.txt"},
        {"/", "Dati7-2-2012.txt", "/Dati7-2-2012.txt"},
        {"C:/Users/lab", "Data/Dato7-2-2012.txt", "C:/Users/lab/Data/Dato7-2-2012.txt"},
        {"C:/", "Dati7-2-2012.txt", "C:/Dati7-2-2012.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inFolder(c.folder, c.name), QDir::toNativeSeparators(c.expected)) << c.folder;
    }
#ifdef Q_OS_WIN
    // A working folder on a network share keeps the two separators that begin its name.
    EXPECT_EQ(inFolder("//server/lab", "Dati7-2-2012.txt"), "\\\\server\\lab\\Dati7-2-2012.txt");
#endif
}

} // namespace
} // namespace vesta::files
