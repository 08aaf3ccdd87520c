#pragma once

#include "core/sample.h"
#include "files/write_result.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <string>

namespace vesta::files {

// What became of one sample's line: the file it was meant for and whether it went in. It is
// what the LOG DATA caption shows.
struct LogOutcome {
    QString fileName;
    AppendResult result;
};

// The day's temperature log: one line per sample, in the file named after the sample's own date,
// in the folder given (the working directory's path at start-up) or, given none, the working
// directory. A folder given by its path and made again under the same name gets the lines again. It
// writes the five temperatures itself, from the sample's numbers, with the locale's decimal
// separator and time of day, both worked out once when it is made. The file is opened and closed
// within each line.
class TemperatureLog {
public:
    explicit TemperatureLog(const QLocale& locale = QLocale::system(), QString folder = {});
    // A log in the texts the rest of this computer writes for its user: on Windows the system's
    // own time format and decimal separator, elsewhere the system locale's.
    static TemperatureLog forThisComputer(QString folder = {});

    // Adds the sample's line to the log of the sample's date.
    LogOutcome append(const core::Sample& sample);

    // The line a sample makes, without its line end.
    QString lineFor(const core::Sample& sample) const;
    // The separator the temperatures are written with, for the labels that show them too.
    const std::string& decimalSeparator() const { return m_decimalSeparator; }

private:
    // The one place a line goes to its file.
    AppendResult write(const QString& fileName, const QString& line);

    QLocale m_locale;
    std::string m_decimalSeparator;
    QString m_timeOfDayFormat;
    QString m_folder;
    // The time of day from the system's own formatting rather than the locale's.
    bool m_systemTimeText = false;
    // The file name is made again only when the date changes.
    QDate m_date;
    QString m_fileName;
};

} // namespace vesta::files
