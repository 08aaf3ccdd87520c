#pragma once

#include <QString>
#include <QStringList>

namespace vesta::app {

// What the program was asked for on its command line.
struct CommandLine {
    // --log: LOG DATA ticked as the window opens.
    bool logFromStart = false;
    // --help: the usage, and nothing else.
    bool help = false;
    // The first argument the program does not know; empty when there is none.
    QString unknown;
};

// The arguments after the program's name, once Qt has taken its own.
CommandLine parseCommandLine(const QStringList& arguments);

// The usage --help prints.
QString usageText();

// Why the program will not start with this argument, naming it.
QString refusalText(const QString& unknown);

} // namespace vesta::app
