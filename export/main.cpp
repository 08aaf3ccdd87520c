// vestalumen-export: the temperature logs as one CSV table, for a spreadsheet.

#include "export/csv_table.h"
#include "files/log_reader.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace vesta;

// The exit status when a log cannot be read in full, and also when the table cannot be written
// out.
constexpr int kBadInput = 1;
// The exit status for a command line that cannot be followed; no log has been read by then.
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: vestalumen-export [--separator ,|;] [--every SECONDS] [-o FILE] LOG...\n"
    "Writes the temperature logs given (Dati<day>-<month>-<year>.txt) as one CSV table in\n"
    "time order: the local time with its UTC offset, the elapsed seconds, Temp1 to Temp5 in\n"
    "degrees Celsius and the run of the program. --separator ';' writes a decimal comma.\n"
    "--every SECONDS writes the mean, minimum and maximum of each channel per interval.\n"
    "Without -o the table goes to the standard output.\n";

// Messages go to the standard error, because the standard output may be carrying the table.
void tell(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Hands back the exit status, so main can refuse an argument in a single return statement.
int usage(const QString& why) {
    tell(QStringLiteral("vestalumen-export: ") + why);
    std::fputs(kUsageText, stderr);
    return kUsage;
}

} // namespace

// Goes through the arguments, reads the logs, builds the whole table in memory and writes it last,
// so a mistake in an option or a log is met before any output begins.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    exporting::CsvOptions options;
    QString output;
    std::vector<QString> logs;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Answered as soon as it is met: what follows is not looked at, while a bad option before
        // it has already ended the program.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(kUsageText, stdout);
            return 0;
        }
        if (argument == QLatin1String("--separator")) {
            if (!hasValue)
                return usage(QStringLiteral("--separator needs , or ;"));
            // Steps past the value as well, so the loop does not take it for the name of a log.
            const QString value = arguments[++i];
            if (value != QLatin1String(",") && value != QLatin1String(";"))
                return usage(QStringLiteral("--separator takes , or ; not ") + value);
            options.separator = value[0].toLatin1();
        } else if (argument == QLatin1String("--every")) {
            bool number = false;
            // toInt leaves number false for "1.5" or a value too large for an int. With no value
            // it is not called and number is still false, so the same message answers both.
            const int seconds = hasValue ? arguments[++i].toInt(&number) : 0;
            if (!number || seconds <= 0)
                return usage(QStringLiteral("--every needs a whole number of seconds above 0"));
            options.every = seconds;
        } else if (argument == QLatin1String("-o")) {
            if (!hasValue)
                return usage(QStringLiteral("-o needs a file name"));
            output = arguments[++i];
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            return usage(QStringLiteral("unknown option ") + argument);
        } else {
            // A lone "-" lands here too, and readLogs then refuses it because it is not named like
            // a log.
            logs.push_back(argument);
        }
    }
    if (logs.empty())
        return usage(QStringLiteral("no log given"));

    const files::LogTable table = files::readLogs(logs);
    // One bad line in one file is enough to stop, but the problems of all the files are told
    // first, so they can be dealt with in one go.
    if (table.hasProblems()) {
        for (const files::LogFile& file : table.files) {
            if (!file.error.isEmpty())
                tell(file.path + QStringLiteral(": ") + file.error);
            for (const files::LogProblem& problem : file.parsed.problems)
                tell(file.path + u':' + QString::number(problem.line) + QStringLiteral(": ") +
                     problem.what);
        }
        // A table with lines left out would pass for the whole record: none is written.
        tell(QStringLiteral("vestalumen-export: nothing written"));
        return kBadInput;
    }

    const std::string csv = exporting::csvTable(table.records, options);
    if (output.isEmpty()) {
#ifdef _WIN32
        // The rows end in CR LF already; a text-mode stream would make that CR CR LF.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        // A buffered stream may accept the bytes and fail only when it passes them on, so the
        // flush is checked too; otherwise a full disk could end in status 0.
        if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() ||
            std::fflush(stdout) != 0) {
            tell(QStringLiteral("vestalumen-export: the standard output took not all of it"));
            return kBadInput;
        }
        return 0;
    }
    if (const QString why = exporting::writeInPlace(output, csv); !why.isEmpty()) {
        tell(output + QStringLiteral(": ") + why);
        return kBadInput;
    }
    return 0;
}
