#pragma once

#include "core/sample.h"
#include "files/log_writer.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesta::files {

// The day's temperature log: one line per sample, in the file named after the sample's own date,
// in the folder given (the working directory's path at start-up) or, given none, the working
// directory. A folder given by its path and made again under the same name gets the lines again. It
// writes the five temperatures itself, from the sample's numbers, with the locale's decimal
// separator and time of day, both worked out once when it is made. The lines go to the log's
// writer, which opens and closes the file for each run of lines on a thread of its own; a line
// that cannot be written waits there, and goes in before any later one (see LogWriter).
class TemperatureLog {
public:
    // Lines that wait are kept in keepFolder as well, when one is named; lines an earlier run
    // left waiting there are written first.
    explicit TemperatureLog(const QLocale& locale = QLocale::system(), QString folder = {},
                            const QString& keepFolder = {});
    // A log in the texts the rest of this computer writes for its user: on Windows the system's
    // own time format and decimal separator, elsewhere the system locale's.
    static TemperatureLog forThisComputer(QString folder = {}, const QString& keepFolder = {});

    // Hands the sample's line over for the log of the sample's date. Never waits on the disk.
    void append(const core::Sample& sample);

    // The line a sample makes, without its line end.
    QString lineFor(const core::Sample& sample) const;
    // The separator the temperatures are written with, for the labels that show them too.
    const std::string& decimalSeparator() const { return m_decimalSeparator; }

    // How the lines fare, as the LOG DATA caption shows it.
    LogStatus status() const { return m_writer->status(); }
    // Called on the writer's thread when the status may have changed.
    void setOnChange(std::function<void()> onChange) { m_writer->setOnChange(std::move(onChange)); }
    // Until every line handed over so far has had its attempt; false at the deadline.
    bool waitUntilTried(std::chrono::milliseconds deadline) {
        return m_writer->waitUntilTried(deadline);
    }
    // One more try for what waits, then the writer stops; the rest is kept for the next run.
    void quit(std::chrono::milliseconds deadline) { m_writer->quit(deadline); }

private:
    // The one place a line goes towards its file.
    void write(const QString& fileName, const QString& line, std::int64_t takenMs);

    QLocale m_locale;
    std::string m_decimalSeparator;
    QString m_timeOfDayFormat;
    QString m_folder;
    // The time of day from the system's own formatting rather than the locale's.
    bool m_systemTimeText = false;
    // The file name is made again only when the date changes.
    QDate m_date;
    QString m_fileName;
    std::unique_ptr<LogWriter> m_writer;
};

} // namespace vesta::files
