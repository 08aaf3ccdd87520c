#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace vesta::app {

// "9:05": the hour without a leading zero, the minute always with two digits, no seconds.
inline QString clockTimeText(const QTime& time) {
    return QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// "7-02-12": the day without a leading zero, the month with two digits, the year's last two.
inline QString clockDateText(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.day())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

} // namespace vesta::app
