/*
 * Checks, through the real file system, that a temperature log turns one sample into one
 * CRLF-ended text line in a file named after the sample's date. Each test builds a sample with a
 * fixed date and time, appends it, then compares the returned outcome and the file's exact bytes.
 * The fixture makes a temporary directory the working directory, since the log is given no path
 * and the tests look for its files there.
 */
#include "files/temperature_log.h"
#include "tests/files/file_checks.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesta::files {
namespace {

using test::fileBytes;

// The default 15.625 is exact in binary, so its expected "15.63" pins a tie rounding away from
// zero; rounding to even would give 15.62.
core::Sample sampleAt(float elapsed, core::LocalTime at,
                      std::array<float, 5> celsius = {29.78515625f, 0.0f, 19.81875f, -40.0f,
                                                      15.625f}) {
    core::Sample sample;
    sample.count = 1;
    sample.elapsed = elapsed;
    sample.at = at;
    sample.temperatures = celsius;
    sample.decoded.fill(true);
    return sample;
}

// The log writes into the working directory, so each test runs in a fresh one.
class TemperatureLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    // Runs before m_dir is destroyed, so the process has left the directory by the time it is
    // removed; some systems refuse to delete a current directory.
    void TearDown() override { QDir::setCurrent(m_previous); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

TEST_F(TemperatureLogTest, WritesTheSamplesNumbersInTheLocalesOwnWay) {
    const struct {
        const char* locale;
        QByteArray line;
    } cases[] = {
        {"en_US", "125 | 29.79 | 0.00 | 19.82 | -40.00 | 15.63 | 2:03:27 PM\r\n"},
        {"de_DE", "125 | 29,79 | 0,00 | 19,82 | -40,00 | 15,63 | 14:03:27\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Both locales write to the same file name, and without this the second case would find
        // the first one's line ahead of its own.
        QFile::remove(path("Dati7-2-2012.txt"));
        TemperatureLog log{QLocale(c.locale)};
        // The milliseconds of the reading are not written and do not round the second up.
        const LogOutcome outcome = log.append(sampleAt(125.0f, {2012, 2, 7, 14, 3, 27, 999}));
        EXPECT_TRUE(outcome.result.ok) << outcome.result.reason.toStdString();
        EXPECT_EQ(outcome.fileName, "Dati7-2-2012.txt");
        EXPECT_EQ(fileBytes(path("Dati7-2-2012.txt")), c.line);
    }
}

TEST_F(TemperatureLogTest, EachLineGoesToTheFileOfItsSamplesDate) {
    // One log object takes all three lines, so a file name kept from an earlier sample would show
    // up here.
    TemperatureLog log{QLocale::c()};
    // Midnight at the turn of a year, then the clock set back into the old day.
    const struct {
        float elapsed;
        core::LocalTime at;
        const char* file;
    } lines[] = {
        {10.0f, {2012, 12, 31, 23, 59, 59, 0}, "Dati31-12-2012.txt"},
        {11.0f, {2013, 1, 1, 0, 0, 0, 0}, "Dati1-1-2013.txt"},
        {12.0f, {2012, 12, 31, 23, 59, 58, 0}, "Dati31-12-2012.txt"},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(log.append(sampleAt(line.elapsed, line.at)).fileName, line.file);
    }
    EXPECT_EQ(fileBytes(path("Dati31-12-2012.txt")),
              "10 | 29.79 | 0.00 | 19.82 | -40.00 | 15.63 | 23:59:59\r\n"
              "12 | 29.79 | 0.00 | 19.82 | -40.00 | 15.63 | 23:59:58\r\n");
    EXPECT_EQ(fileBytes(path("Dati1-1-2013.txt")),
              "11 | 29.79 | 0.00 | 19.82 | -40.00 | 15.63 | 00:00:00\r\n");
}

TEST_F(TemperatureLogTest, AFailedLineSaysWhyAndTheNextLineTriesAgain) {
    TemperatureLog log{QLocale::c()};
    const core::Sample sample = sampleAt(5.0f, {2012, 2, 7, 9, 5, 5, 0}, {1, 2, 3, 4, 5});
    // A directory where the day's file belongs.
    ASSERT_TRUE(QDir().mkdir(path("Dati7-2-2012.txt")));
    const LogOutcome refused = log.append(sample);
    EXPECT_FALSE(refused.result.ok);
    EXPECT_FALSE(refused.result.reason.isEmpty());
    // The outcome names the intended file even when nothing could be written to it.
    EXPECT_EQ(refused.fileName, "Dati7-2-2012.txt");

    ASSERT_TRUE(QDir().rmdir(path("Dati7-2-2012.txt")));
    // The same log object is used again, so a failure must leave no state behind that blocks later
    // lines.
    const LogOutcome written = log.append(sample);
    EXPECT_TRUE(written.result.ok) << written.result.reason.toStdString();
    EXPECT_TRUE(written.result.reason.isEmpty());
    EXPECT_EQ(fileBytes(path("Dati7-2-2012.txt")),
              "5 | 1.00 | 2.00 | 3.00 | 4.00 | 5.00 | 09:05:05\r\n");
}

} // namespace
} // namespace vesta::files
