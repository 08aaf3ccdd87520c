#pragma once

#include "link/board_format.h"

#include <QDate>
#include <QString>
#include <QTimeZone>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesta::files {

// The date a temperature log's name carries (Dati7-2-2012.txt, in any folder), or nothing for a
// name that is not a log's.
std::optional<QDate> logDateFromName(const QString& path);

// What one line of the log holds, as written: the elapsed seconds, the five temperatures in
// hundredths of a degree (the labels show two decimals, so this is exact), the time of day.
struct LogFields {
    std::int64_t elapsed = 0;
    std::array<std::int32_t, link::kChannelCount> hundredths{};
    int hour = 0;
    int minute = 0;
    int second = 0;

    int secondsOfDay() const { return hour * 3600 + minute * 60 + second; }
};

// Reads log lines written in whatever locale the writer ran: any decimal separator, the digits
// of any script in the time of day, 12- or 24-hour times with the morning and afternoon words of
// any locale Qt knows. The shapes of the times seen are remembered, so a file's lines after the
// first cost no look-up of those words.
class LogLineParser {
public:
    // One line without its line end, in the locale's 8-bit encoding.
    std::optional<LogFields> parse(std::string_view line);

private:
    enum class Meridiem { None, Morning, Afternoon, Unknown };
    Meridiem meridiemOf(const std::string& shape, const QString& text);

    std::unordered_map<std::string, Meridiem> m_shapes;
};

// One line of a log with the line number it has in its file, counted from 1.
struct LogLine {
    int number = 0;
    LogFields fields;
};

struct LogProblem {
    int line = 0; // 0: the file as a whole
    QString what;
};

// What the bytes of one log held. Lines that cannot be read are problems with their numbers;
// a last line without its line end is a line still being written and is left for later.
struct ParsedLog {
    std::vector<LogLine> lines;
    std::vector<LogProblem> problems;
    // How many of the bytes given ended in whole lines: where reading goes on as the log grows.
    std::size_t consumed = 0;
    bool tornTail = false;
};

// `firstLine` is the number of the first line in `bytes`, for a log read on from where it ended.
ParsedLog parseLog(std::string_view bytes, LogLineParser& parser, int firstLine = 1);

// A file's bytes from `offset` to its end, read without ever standing in the way of the program
// that appends to it: nothing is locked, and on Windows the file is opened sharing reading,
// writing and deletion. Only a regular file is read.
struct SharedRead {
    std::string bytes;
    QString error; // empty when it was read
    explicit operator bool() const { return error.isEmpty(); }
};
SharedRead readShared(const QString& path, std::int64_t offset = 0);

// A moment of the log placed in time.
struct LogRecord {
    std::int64_t utcSeconds = 0;
    std::int32_t utcOffset = 0; // seconds east of UTC at that moment
    std::int64_t elapsed = 0;
    std::array<std::int32_t, link::kChannelCount> hundredths{};
    // Runs of the program counted from 1 over everything placed together; a run begins where the
    // elapsed column starts again.
    std::int32_t run = 1;
    std::int32_t file = 0; // index of the file it came from
    std::int32_t line = 0;

    // The local date and time with its offset: 2027-01-02T12:34:56+01:00.
    std::string isoLocalTime() const;
};

// The UTC offsets of a zone, with its changes cached around the moments asked about.
class ZoneOffsets {
public:
    explicit ZoneOffsets(QTimeZone zone)
        : m_zone(std::move(zone)) {}
    std::int32_t offsetAt(std::int64_t utcSeconds);
    // The moments (zero, one, or two in the repeated hour) that show this local date and time.
    int moments(const QDate& date, int secondsOfDay, std::int64_t (&utc)[2]);

private:
    void cover(std::int64_t utcSeconds);

    QTimeZone m_zone;
    std::int64_t m_from = 1;
    std::int64_t m_to = 0;
    std::int32_t m_offsetBefore = 0;
    std::vector<std::pair<std::int64_t, std::int32_t>> m_changes;
};

// Places lines in time. Files are fed in order of their dates; each line's moment is the one
// its file's date and time of day show, and where that is ambiguous (the repeated hour when
// summer time ends) or impossible (the hour skipped when it begins, after a clock was set) the
// one closest to the previous line's moment carried on by the elapsed column.
class LogTimeline {
public:
    explicit LogTimeline(QTimeZone zone = QTimeZone::systemTimeZone())
        : m_zone(std::move(zone)) {}

    void add(const QDate& date, const std::vector<LogLine>& lines, std::int32_t file,
             std::vector<LogRecord>& out);
    // Goes on after a record placed before, as for the lines a log gained since it was read.
    void continueAfter(const LogRecord& last);

private:
    ZoneOffsets m_zone;
    std::optional<std::int64_t> m_lastElapsed;
    std::int64_t m_anchor = 0; // the last line's moment less its elapsed seconds
    std::int32_t m_run = 0;
};

// One log read and placed in time, or why it could not be.
struct LogFile {
    QString path;
    QDate date;
    ParsedLog parsed;
    QString error; // the file as a whole: unreadable, or not named as a log
};

// Reads the logs given, sorted by their dates, and places every line in time: one table in
// time order. Problems stay with their files.
struct LogTable {
    std::vector<LogFile> files;
    std::vector<LogRecord> records;
    bool hasProblems() const;
};
LogTable readLogs(const std::vector<QString>& paths,
                  const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace vesta::files
