#pragma once

#include "link/board_format.h"

#include <QLocale>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>
#include <string_view>

namespace vesta::files {

// A time format with its time-zone designators (t, tt, ttt, tttt outside quotes) taken out,
// together with the blank that set them apart and the parentheses that held nothing else.
QString timeFormatWithoutZone(const QString& format);

// The time of day as the locale writes it with hours, minutes and seconds, without the zone
// name that the locale's long format carries: 14:03:27 in a 24-hour locale, 2:03:27 PM in en_US.
QString timeOfDayText(const QTime& time, const QLocale& locale);
// The format timeOfDayText writes with, for a caller that writes many times and works it out once.
QString timeOfDayFormat(const QLocale& locale);

// One line of the temperature log, without its line end: the elapsed seconds as a whole
// number, the channels' texts as the labels show them, channel 1 first, the time of day, joined
// by " | ".
QString logLine(float sec, const std::array<QString, link::kChannelCount>& labels,
                const QString& timeOfDay);
// The same line from the temperatures themselves, each written as its label shows it
// (temperatureText with the given separator).
QString logLine(float sec, const std::array<float, link::kChannelCount>& celsius,
                std::string_view decimalSeparator, const QString& timeOfDay);

// One journal line, without its line end: "45296 : 23.50". The text goes in unchanged, line
// breaks included.
QString journalLine(std::int32_t secondsOfDay, const QString& text);

} // namespace vesta::files
