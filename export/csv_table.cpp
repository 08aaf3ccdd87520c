/*
 * Turns log records into CSV text and puts finished text on the disk. csvTable writes a header,
 * then one row per record or, with an interval set, gathers neighbouring records in an Interval
 * that appendInterval turns into a row once the next record no longer belongs to it. Records are
 * taken in the order given and are not sorted here. Temperatures are whole hundredths of a degree,
 * and only the mean passes through a double. writeInPlace knows nothing of the table: it takes the
 * bytes as they are.
 */
#include "export/csv_table.h"

#include "files/disk_flush.h"
#include "files/disk_writes.h"
#include "files/regular_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vesta::exporting {

namespace {

void appendHundredths(std::string& out, std::int64_t hundredths, char decimal) {
    // The sign is written apart, because -5 / 100 is 0 and would lose it: -5 gives the magnitude
    // 5, the whole part 0 and the remainder 05, so "-0.05". Passing the decimal mark by hand keeps
    // the process locale out of it.
    const std::int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld%c%02lld", hundredths < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 100), decimal,
                  static_cast<long long>(magnitude % 100));
    out += text;
}

void appendRowStart(std::string& out, const files::LogRecord& at, char separator) {
    out += at.isoLocalTime();
    out += separator;
    out += std::to_string(at.elapsed);
}

// Rounds down where plain division rounds toward zero: -1 / 60 is 0, and the correction makes it
// -1, so a local time before 1970 falls in the interval that holds it. b must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The records of one interval of one run, summed up as they come.
struct Interval {
    files::LogRecord first;
    std::int64_t start = 0; // local seconds
    std::size_t count = 0;
    // Summed in 64 bits, since many 32-bit readings together could pass the 32-bit range.
    std::array<std::int64_t, link::kChannelCount> sum{};
    std::array<std::int32_t, link::kChannelCount> low{};
    std::array<std::int32_t, link::kChannelCount> high{};

    void add(const files::LogRecord& r) {
        for (std::size_t k = 0; k < link::kChannelCount; ++k) {
            const std::int32_t v = r.hundredths[k];
            sum[k] += v;
            // The first record sets both bounds. Started from the zeros in the arrays, a channel
            // that stays above 0 would show a minimum of 0.
            low[k] = count == 0 ? v : std::min(low[k], v);
            high[k] = count == 0 ? v : std::max(high[k], v);
        }
        ++count;
    }
};

// Needs at least one record in the interval, as the mean divides by the count; csvTable checks
// that before both calls.
void appendInterval(std::string& out, const Interval& in, const CsvOptions& options, char decimal) {
    // The row is dated at the interval's start, in the offset its first line had.
    files::LogRecord at = in.first;
    // isoLocalTime adds the offset back, so it is taken off here: a start of 4560 with an offset
    // of 3600 becomes 960 and prints as 01:16:00+01:00. The elapsed column stays that of the first
    // record.
    at.utcSeconds = in.start - at.utcOffset;
    appendRowStart(out, at, options.separator);
    for (std::size_t k = 0; k < link::kChannelCount; ++k) {
        // The mean to the nearest hundredth, a half away from zero as the labels round.
        const double mean = static_cast<double>(in.sum[k]) / static_cast<double>(in.count);
        out += options.separator;
        appendHundredths(out, static_cast<std::int64_t>(std::round(mean)), decimal);
        out += options.separator;
        appendHundredths(out, in.low[k], decimal);
        out += options.separator;
        appendHundredths(out, in.high[k], decimal);
    }
    out += options.separator;
    out += std::to_string(in.first.run);
    out += "\r\n";
}

} // namespace

std::string csvTable(const std::vector<files::LogRecord>& records, const CsvOptions& options) {
    const char s = options.separator;
    // No field is quoted, so the decimal mark must differ from the separator.
    const char decimal = s == ';' ? ',' : '.';
    std::string out;
    out.reserve(64 + records.size() * (options.every > 0 ? 8 : 72));
    out += "time";
    out += s;
    out += "elapsed";
    for (std::size_t k = 1; k <= link::kChannelCount; ++k) {
        const std::string channel = "Temp" + std::to_string(k);
        if (options.every > 0) {
            for (const char* what : {" mean", " min", " max"})
                out += s + channel + what;
        } else {
            out += s + channel;
        }
    }
    out += s;
    out += "run\r\n";

    if (options.every <= 0) {
        for (const files::LogRecord& r : records) {
            appendRowStart(out, r, s);
            for (const std::int32_t h : r.hundredths) {
                out += s;
                appendHundredths(out, h, decimal);
            }
            out += s;
            out += std::to_string(r.run);
            out += "\r\n";
        }
        return out;
    }

    // Intervals of local time, so a row of a minute or an hour starts on the clock's minute or
    // hour; a run's first line, or a change of offset, begins a new one.
    Interval current;
    for (const files::LogRecord& r : records) {
        const std::int64_t local = r.utcSeconds + r.utcOffset;
        // With intervals of 60 seconds a local time of 4630 gives the start 4620.
        const std::int64_t start = floorDiv(local, options.every) * options.every;
        if (current.count > 0 && (start != current.start || r.run != current.first.run ||
                                  r.utcOffset != current.first.utcOffset)) {
            appendInterval(out, current, options, decimal);
            current = Interval{};
        }
        if (current.count == 0) {
            current.first = r;
            current.start = start;
        }
        current.add(r);
    }
    // No later record closes the last interval, so it is written here. Without records the table
    // is the header alone.
    if (current.count > 0)
        appendInterval(out, current, options, decimal);
    return out;
}

QString writeInPlace(const QString& target, const std::string& bytes) {
    const std::filesystem::path path = files::nativePath(target);
    std::filesystem::path made;
    const files::RegularFile file = files::createBeside(path, 0, made);
    if (!file)
        return files::refusalText(file);
    std::size_t taken = 0;
    int error = files::writeAll(file.descriptor, bytes.data(), bytes.size(), taken);
    if (error == 0)
        error = files::flushDescriptor(file.descriptor);
    // Closed whatever happened before, or the descriptor would stay open. Its own error counts
    // only if nothing failed earlier, so the first cause is the one reported.
    const int closeError = files::closeFile(file.descriptor);
    if (error == 0)
        error = closeError;
    // The target's name is first touched here, after the bytes were written, flushed and closed
    // without an error.
    if (error == 0)
        error = files::replaceFile(made, path);
    if (error != 0) {
        files::removeFile(made);
        return files::systemText(error);
    }
    return {};
}

} // namespace vesta::exporting
