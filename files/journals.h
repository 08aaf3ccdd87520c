#pragma once

#include "files/write_result.h"

#include <QDate>
#include <QString>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vesta::files {

// The four daily journals in the data directory, and the day rollover that journal 1 carries:
// its first line on a new day of the month asks the window to save the chart and start a fresh
// one. Each line is the seconds of day and a caller's text; the file is opened and closed within
// the call.
class Journals {
public:
    // Start-up: the day of the start date, so a line on that day rolls nothing over.
    void startDay(const QDate& today) { m_lastDay = QString::number(today.day()); }
    // The day of the month, as text without a leading zero, that journal 1 last saw in full.
    const QString& lastDay() const { return m_lastDay; }

    // Adds a line to journal 1 to 4 of the date, without any rollover. A line that cannot be
    // written is lost without a word; the answer only says whether it went in.
    bool append(int journal, const QDate& date, std::int32_t secondsOfDay,
                const QString& text) const;

    // Adds a line to journal 1, then, on a new day of the month, calls rollOver, which saves the
    // chart and clears it. Only the day of the month is compared. When the snapshot fails after
    // the line went in, the whole rollover is tried once more; a failure left after that goes
    // back to the caller with the day unchanged, so the next line rolls over again.
    template <typename RollOver>
    requires std::same_as<std::invoke_result_t<RollOver&>, SaveResult>
        SaveResult appendFirst(const QDate& date, std::int32_t secondsOfDay, const QString& text,
                               RollOver&& rollOver) {
        const bool written = append(1, date, secondsOfDay, text);
        QString day = QString::number(date.day());
        if (day != m_lastDay) {
            SaveResult rolled = rollOver();
            if (!rolled && written) {
                rolled = rollOver();
            }
            if (!rolled) {
                return rolled;
            }
        }
        m_lastDay = std::move(day);
        return SaveResult::success();
    }

private:
    QString m_lastDay;
};

} // namespace vesta::files
