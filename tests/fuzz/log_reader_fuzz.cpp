// The log's reader under arbitrary bytes. The first two bytes choose the file's date (a day of
// 2026 or 2027, so the days the clocks change come up), the rest is the file. What it answers is
// held to what any reading of a log must keep; every broken promise aborts, so the fuzzer
// reports it as a crash.

#include "files/log_reader.h"

#include <QDate>
#include <QTimeZone>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vesta;

void require(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// The line the fields came from, in the plainest locale: reading it gives the same fields.
std::string plainLine(const files::LogFields& f) {
    std::string line = std::to_string(f.elapsed);
    for (const std::int32_t h : f.hundredths) {
        const std::int64_t magnitude = h < 0 ? -static_cast<std::int64_t>(h) : h;
        char text[32];
        std::snprintf(text, sizeof text, " | %s%lld.%02lld", h < 0 ? "-" : "",
                      static_cast<long long>(magnitude / 100),
                      static_cast<long long>(magnitude % 100));
        line += text;
    }
    char time[16];
    std::snprintf(time, sizeof time, " | %02d:%02d:%02d", f.hour, f.minute, f.second);
    return line + time;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const QDate date = QDate(2026, 1, 1).addDays((data[0] | data[1] << 8) % 730);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    files::LogLineParser parser;
    const files::ParsedLog log = files::parseLog(bytes, parser);
    require(log.consumed <= bytes.size(), "no more consumed than given");
    require(log.consumed == 0 || bytes[log.consumed - 1] == '\n', "consumed ends a line");
    require(log.tornTail == (log.consumed < bytes.size()), "a tail is torn when bytes are left");
    std::size_t ends = 0;
    for (std::size_t i = 0; i < log.consumed; ++i)
        ends += bytes[i] == '\n';
    require(log.lines.size() + log.problems.size() == ends, "every whole line told one way");
    int previous = 0;
    for (const files::LogLine& line : log.lines) {
        require(line.number > previous, "line numbers go up");
        previous = line.number;
        const files::LogFields& f = line.fields;
        require(f.hour >= 0 && f.hour < 24 && f.minute >= 0 && f.minute < 60 && f.second >= 0 &&
                    f.second < 60,
                "a time of day");
        const auto again = parser.parse(plainLine(f));
        require(again && again->elapsed == f.elapsed && again->hundredths == f.hundredths &&
                    again->secondsOfDay() == f.secondsOfDay(),
                "the fields written plainly read back the same");
    }

    static const QTimeZone zone("Europe/Rome");
    require(zone.isValid(), "the zone is known");
    files::LogTimeline timeline(zone);
    std::vector<files::LogRecord> records;
    timeline.add(date, log.lines, 0, records);
    require(records.size() == log.lines.size(), "one record a line");
    files::ZoneOffsets offsets(zone);
    const std::int64_t dayStart = (date.toJulianDay() - 2440588) * 86400;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const files::LogRecord& r = records[i];
        require(i == 0 || r.run == records[i - 1].run ||
                    (r.run == records[i - 1].run + 1 && r.elapsed < records[i - 1].elapsed),
                "a new run only where the elapsed column goes back");
        require(r.utcOffset == offsets.offsetAt(r.utcSeconds), "the offset of the moment");
        std::int64_t moments[2] = {};
        if (offsets.moments(date, log.lines[i].fields.secondsOfDay(), moments) > 0)
            require(r.utcSeconds + r.utcOffset == dayStart + log.lines[i].fields.secondsOfDay(),
                    "a moment the line's date and time show");
        require(r.isoLocalTime().size() == 25, "an ISO local time");
    }
    return 0;
}
