// Every line the temperature log can write reads back to the numbers and the time it was
// written with, whatever the locale: the line from the log's own writer, the bytes in the
// locale's 8-bit encoding as the log puts them in its file.

#include "files/log_reader.h"
#include "files/temperature_log.h"

#include <QLocale>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>

namespace vesta::files {
namespace {

TEST(LogRoundTripTest, EveryLocaleReadsBackWhatItWrote) {
    const float values[] = {0.0f,   -0.004f, 15.625f,  29.79f,  -40.0f,
                            100.0f, 0.49f,   -273.15f, 499.51f, 1234.5f};
    const float elapsed[] = {0.0f, 1.0f, 125.0f, 86399.0f, -86275.0f, 1000000.0f};
    std::vector<QTime> times;
    for (int hour = 0; hour < 24; ++hour)
        times.push_back(QTime(hour, (hour * 7) % 60, (hour * 13) % 60));
    times.push_back(QTime(12, 0, 0));
    times.push_back(QTime(12, 59, 59));
    times.push_back(QTime(23, 59, 59));
    times.push_back(QTime(0, 0, 0));

    int checked = 0;
    int lost = 0;
    LogLineParser parser;
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        SCOPED_TRACE(locale.name().toStdString());
        const TemperatureLog log(locale);
        for (std::size_t i = 0; i < times.size(); ++i) {
            core::Sample sample;
            sample.elapsed = elapsed[i % std::size(elapsed)];
            sample.at = {2027, 1, 2, times[i].hour(), times[i].minute(), times[i].second(), 250};
            std::array<std::int32_t, link::kChannelCount> shown{};
            for (std::size_t k = 0; k < shown.size(); ++k) {
                const float value = values[(i + k) % std::size(values)];
                sample.temperatures[k] = value;
                sample.decoded[k] = true;
                shown[k] = static_cast<std::int32_t>(std::round(static_cast<double>(value) * 100));
            }
            const QString line = log.lineFor(sample);
            const QByteArray bytes = line.toLocal8Bit();
            // A code page that cannot hold the locale's words writes something else; there is
            // nothing of the time left to read back.
            if (QString::fromLocal8Bit(bytes) != line) {
                ++lost;
                continue;
            }
            SCOPED_TRACE(line.toStdString());
            const auto fields = parser.parse(bytes.toStdString());
            ASSERT_TRUE(fields);
            EXPECT_EQ(fields->elapsed, static_cast<std::int64_t>(sample.elapsed));
            EXPECT_EQ(fields->hundredths, shown);
            EXPECT_EQ(fields->secondsOfDay(), times[i].msecsSinceStartOfDay() / 1000);
            ++checked;
        }
    }
    // The 8-bit encoding of Linux is UTF-8, which holds every locale's words.
#ifndef _WIN32
    EXPECT_EQ(lost, 0);
#endif
    EXPECT_GT(checked, 10000);
}

} // namespace
} // namespace vesta::files
