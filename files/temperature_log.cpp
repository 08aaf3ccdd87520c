#include "files/temperature_log.h"

#include "files/dated_names.h"
#include "files/system_time_text.h"
#include "files/text_file.h"
#include "files/text_lines.h"

#include <QTime>
#include <utility>

namespace vesta::files {

TemperatureLog::TemperatureLog(const QLocale& locale, QString folder)
    : m_locale(locale)
    , m_decimalSeparator(locale.decimalPoint().toStdString())
    , m_timeOfDayFormat(timeOfDayFormat(locale))
    , m_folder(std::move(folder)) {}

TemperatureLog TemperatureLog::forThisComputer(QString folder) {
    TemperatureLog log(QLocale::system(), std::move(folder));
    log.m_decimalSeparator = systemDecimalSeparator();
    log.m_systemTimeText = true;
    return log;
}

LogOutcome TemperatureLog::append(const core::Sample& sample) {
    const core::LocalTime& at = sample.at;
    const QDate date(at.year, at.month, at.day);
    if (date != m_date) {
        m_date = date;
        m_fileName = m_folder.isEmpty() ? logFileName(date) : inFolder(m_folder, logFileName(date));
    }
    return {m_fileName, write(m_fileName, lineFor(sample))};
}

QString TemperatureLog::lineFor(const core::Sample& sample) const {
    const core::LocalTime& at = sample.at;
    const QTime time(at.hour, at.minute, at.second, at.msec);
    // What timeOfDayText writes, with its format worked out once.
    const QString timeOfDay =
        m_systemTimeText ? systemTimeOfDayText(time) : m_locale.toString(time, m_timeOfDayFormat);
    return logLine(sample.elapsed, sample.temperatures, m_decimalSeparator, timeOfDay);
}

AppendResult TemperatureLog::write(const QString& fileName, const QString& line) {
    return appendLine(fileName, line);
}

} // namespace vesta::files
