#include "files/system_time_text.h"

#include "files/text_lines.h"

#include <QLocale>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vesta::files {

#ifdef _WIN32

QString systemTimeOfDayText(const QTime& time) {
    // Only the time fields are read; the date is any valid one.
    SYSTEMTIME at{};
    at.wYear = 2000;
    at.wMonth = 1;
    at.wDay = 1;
    at.wHour = static_cast<WORD>(time.hour());
    at.wMinute = static_cast<WORD>(time.minute());
    at.wSecond = static_cast<WORD>(time.second());
    at.wMilliseconds = static_cast<WORD>(time.msec());
    char text[128];
    const int written = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &at, nullptr, text, sizeof text);
    if (written <= 1) {
        return timeOfDayText(time, QLocale::system());
    }
    // The ANSI code page is the 8-bit encoding the log goes out in, so these bytes come back.
    return QString::fromLocal8Bit(text, written - 1);
}

std::string systemDecimalSeparator() {
    char separator[8];
    const int written =
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator);
    if (written <= 1) {
        return QLocale::system().decimalPoint().toStdString();
    }
    return QString::fromLocal8Bit(separator, written - 1).toStdString();
}

#else

QString systemTimeOfDayText(const QTime& time) {
    return timeOfDayText(time, QLocale::system());
}

std::string systemDecimalSeparator() {
    return QLocale::system().decimalPoint().toStdString();
}

#endif

} // namespace vesta::files
