#include "files/text_lines.h"

#include "files/reading_text.h"

#include <cmath>

namespace vesta::files {

namespace {

void dropTrailingBlanks(QString& text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
}

} // namespace

QString timeFormatWithoutZone(const QString& format) {
    QString kept;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format[i];
        if (c == u'\'') {
            // Quoted text is literal, zone letters included; copy it through its closing quote
            // ("''" is an empty quotation, which Qt reads as one literal quote).
            const qsizetype close = format.indexOf(u'\'', i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            kept += format.mid(i, end - i);
            i = end;
            continue;
        }
        if (c != u't') {
            kept += c;
            ++i;
            continue;
        }
        while (i < n && format[i] == u't')
            ++i;
        // Some locales write the zone in parentheses, "H:mm:ss (t)": the empty pair goes too.
        if (kept.endsWith(u'(') && i < n && format[i] == u')') {
            kept.chop(1);
            ++i;
        }
        dropTrailingBlanks(kept);
        if (kept.isEmpty()) {
            // The zone led the format ("t HH:mm:ss"): the blank after it separated it instead.
            while (i < n && format[i].isSpace())
                ++i;
        }
    }
    return kept;
}

QString timeOfDayFormat(const QLocale& locale) {
    return timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
}

QString timeOfDayText(const QTime& time, const QLocale& locale) {
    return locale.toString(time, timeOfDayFormat(locale));
}

QString logLine(float sec, const std::array<QString, link::kChannelCount>& labels,
                const QString& timeOfDay) {
    // The elapsed time is always whole seconds; rounding only guards against a stray fraction
    // and turns a negative zero into "0".
    const auto seconds = static_cast<long long>(std::nearbyint(static_cast<double>(sec)));
    QString line = QString::number(seconds);
    const QString separator = QStringLiteral(" | ");
    for (const QString& label : labels)
        line += separator + label;
    line += separator + timeOfDay;
    return line;
}

QString logLine(float sec, const std::array<float, link::kChannelCount>& celsius,
                std::string_view decimalSeparator, const QString& timeOfDay) {
    std::array<QString, link::kChannelCount> texts;
    for (std::size_t k = 0; k < texts.size(); ++k)
        texts[k] = QString::fromStdString(temperatureText(celsius[k], decimalSeparator));
    return logLine(sec, texts, timeOfDay);
}

QString journalLine(std::int32_t secondsOfDay, const QString& text) {
    return QString::number(secondsOfDay) + QStringLiteral(" : ") + text;
}

} // namespace vesta::files
