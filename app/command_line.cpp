/*
 * Sorts the arguments into two flags and the first unknown word, and builds the usage and refusal
 * texts; printing them and ending the program are left to the caller.
 */
#include "app/command_line.h"

namespace vesta::app {

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (const QString& argument : arguments) {
        // Whole words, case and all: "--LOG" or "--log=1" counts as unknown.
        if (argument == QLatin1String("--log")) {
            line.logFromStart = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (line.unknown.isEmpty()) {
            // The scan goes on: "--foo --log --bar" keeps "--foo" and still sets logFromStart.
            line.unknown = argument;
        }
    }
    return line;
}

QString usageText() {
    return QStringLiteral("Usage: vestalumen [--log]\n"
                          "\n"
                          "Shows the temperature board's readings and writes the day's log.\n"
                          "\n"
                          "  --log   tick LOG DATA as the window opens, so every reading from\n"
                          "          the first one on goes into the day's log\n"
                          "  --help  print this and end\n");
}

QString refusalText(const QString& unknown) {
    // The usage is joined on after arg(), which therefore searches only the first line for place
    // markers.
    return QStringLiteral("Unknown option: %1\n\n").arg(unknown) + usageText();
}

} // namespace vesta::app
