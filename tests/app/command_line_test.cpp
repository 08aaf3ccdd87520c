/*
 * Checks the command line twice over: first the parser alone, on a table of argument lists, then
 * the effect of logging from the start on a real form fed through a pseudo-terminal. The second
 * test runs only off Windows and drives the form's handlers directly, from opening the port to
 * reading the log file back.
 */
#include "app/command_line.h"
#include "tests/app/form1_fixture.h"
#include "tests/link/frame_bytes.h"

#include <QCheckBox>
#include <QFile>
#include <gtest/gtest.h>

namespace vesta::test {
namespace {

struct CommandLineCase {
    QStringList arguments;
    bool log;
    bool help;
    // Empty when every argument is known; otherwise the first unknown one, so "--log COM3 --bogus"
    // expects "COM3" while log still holds.
    QString unknown;
};

TEST(CommandLine, TakesLogAndHelpAndNamesTheFirstArgumentItDoesNotKnow) {
    const CommandLineCase cases[] = {
        {{}, false, false, {}},
        {{"--log"}, true, false, {}},
        {{"--help"}, false, true, {}},
        {{"-h", "--log"}, true, true, {}},
        {{"--logs"}, false, false, "--logs"},
        {{"--log", "COM3", "--bogus"}, true, false, "COM3"},
        {{"-log"}, false, false, "-log"},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const app::CommandLine line = app::parseCommandLine(c.arguments);
        EXPECT_EQ(line.logFromStart, c.log);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.unknown, c.unknown);
    }
    EXPECT_TRUE(app::refusalText("--bogus").contains("--bogus"));
    EXPECT_TRUE(app::usageText().contains("--log"));
}

#ifndef _WIN32
// What --log does as the window opens: LOG DATA is ticked before the port opens, so the first
// reading after it is the log's first line.
TEST_F(Form1Test, LoggingFromTheStartLogsTheFirstReadingAfterThePortOpens) {
    PtyPair board;
    startOn(board);
    form->logFromStart();
    EXPECT_TRUE(control<QCheckBox>(*form, "Check3")->isChecked());
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());
    ASSERT_TRUE(board.writeAndSettle(sensorFrame({61, 0, 0, 0, 0})));
    // The poll is called by hand, after the frame is written, so the test does not depend on the
    // form's timer firing.
    form->tmrReceive_Timer();
    ASSERT_TRUE(form->waitForLog(std::chrono::seconds(10)));
    QFile log(workPath("Dati7-2-2012.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Only the start of the file is compared: index 0, then the five values, where the raw 61
    // reads 29.79. What follows the last separator is left unchecked.
    EXPECT_TRUE(log.readAll().startsWith("0 | 29.79 | 0.00 | 0.00 | 0.00 | 0.00 | "));
}
#endif

} // namespace
} // namespace vesta::test
