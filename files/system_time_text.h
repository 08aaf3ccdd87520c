#pragma once

#include <QString>
#include <QTime>
#include <string>

namespace vesta::files {

// The time of day as the rest of the computer writes it for its user: hours, minutes and seconds
// in the user's own time format. On Windows it is the system's own formatting for the user's
// locale (GetTimeFormatA), in the ANSI code page and so unchanged by the log's 8-bit encoding;
// elsewhere the locale's long time format without its zone name (timeOfDayText).
QString systemTimeOfDayText(const QTime& time);

// The decimal separator of the user's number settings, in UTF-8: on Windows the system's own
// (LOCALE_SDECIMAL), elsewhere the locale's.
std::string systemDecimalSeparator();

} // namespace vesta::files
