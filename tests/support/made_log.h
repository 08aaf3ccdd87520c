#pragma once

#include "core/sample.h"
#include "files/temperature_log.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QString>
#include <QTime>
#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace vesta::test {

// One line of a made log: its elapsed seconds, time of day and five readings in °C.
struct LogLine {
    int elapsed;
    QTime time;
    std::array<float, 5> celsius;
};

// The day's log in `folder` made by the program's own writer, in the locale given; answers its
// path once every line is in.
inline QString makeLog(const QString& folder, const QDate& date, const std::vector<LogLine>& lines,
                       const QLocale& locale = QLocale::c()) {
    files::TemperatureLog log(locale, folder);
    for (const LogLine& line : lines) {
        core::Sample sample;
        sample.elapsed = static_cast<float>(line.elapsed);
        sample.at = {date.year(),        date.month(),       date.day(), line.time.hour(),
                     line.time.minute(), line.time.second(), 0};
        sample.temperatures = line.celsius;
        log.append(sample);
    }
    EXPECT_TRUE(log.waitUntilTried(std::chrono::seconds(10)));
    EXPECT_EQ(log.status(), files::LogStatus{});
    return QDir(folder).filePath(
        QStringLiteral("Dati%1-%2-%3.txt").arg(date.day()).arg(date.month()).arg(date.year()));
}

} // namespace vesta::test
