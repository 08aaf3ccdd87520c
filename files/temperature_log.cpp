#include "files/temperature_log.h"

#include "files/dated_names.h"
#include "files/system_time_text.h"
#include "files/text_lines.h"

#include <QDateTime>
#include <QDir>
#include <QTime>
#include <utility>

namespace vesta::files {

TemperatureLog::TemperatureLog(const QLocale& locale, QString folder, const QString& keepFolder)
    : m_locale(locale)
    , m_decimalSeparator(locale.decimalPoint().toStdString())
    , m_timeOfDayFormat(timeOfDayFormat(locale))
    , m_folder(std::move(folder))
    , m_writer(std::make_unique<LogWriter>(LogWriter::Options{keepFolder})) {}

TemperatureLog TemperatureLog::forThisComputer(QString folder, const QString& keepFolder) {
    TemperatureLog log(QLocale::system(), std::move(folder), keepFolder);
    log.m_decimalSeparator = systemDecimalSeparator();
    log.m_systemTimeText = true;
    return log;
}

void TemperatureLog::append(const core::Sample& sample) {
    const core::LocalTime& at = sample.at;
    const QDate date(at.year, at.month, at.day);
    if (date != m_date) {
        m_date = date;
        m_fileName = m_folder.isEmpty() ? logFileName(date) : inFolder(m_folder, logFileName(date));
    }
    const QTime time(at.hour, at.minute, at.second, at.msec);
    write(m_fileName, lineFor(sample), QDateTime(date, time).toMSecsSinceEpoch());
}

QString TemperatureLog::lineFor(const core::Sample& sample) const {
    const core::LocalTime& at = sample.at;
    const QTime time(at.hour, at.minute, at.second, at.msec);
    // What timeOfDayText writes, with its format worked out once.
    const QString timeOfDay =
        m_systemTimeText ? systemTimeOfDayText(time) : m_locale.toString(time, m_timeOfDayFormat);
    return logLine(sample.elapsed, sample.temperatures, m_decimalSeparator, timeOfDay);
}

void TemperatureLog::write(const QString& fileName, const QString& line, std::int64_t takenMs) {
    QByteArray bytes = line.toLocal8Bit();
    bytes.append("\r\n");
    // The full path is fixed now: the line goes where it would have gone had it been written at
    // once, whatever the date or the working directory when it is.
    m_writer->write(QDir::current().absoluteFilePath(fileName), std::move(bytes), takenMs);
}

} // namespace vesta::files
