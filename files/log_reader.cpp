/*
 * Turns daily text logs into records that carry a UTC moment, an offset and a run number. readLogs
 * leads: the file name gives the date, readShared the bytes, and parseLog cuts them into complete
 * lines for LogLineParser. A line holds only elapsed seconds, temperatures and a local time of
 * day, so LogTimeline works out the moment with the help of ZoneOffsets. It carries the last
 * elapsed time, the run's start and the run number from one file to the next, so files must be
 * added in date order. Problems are collected per file and do not stop the others.
 */
#include "files/log_reader.h"

#include "files/dated_names.h"
#include "files/disk_writes.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesta::files {

namespace {

constexpr std::string_view kFieldSeparator = " | ";
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kLongestRun = 10'000'000'000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number must fill the whole text: "12a" stops before the end and is refused, as are an empty
// field and a value beyond 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a leading "-" and nothing else: no "+", no blank.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// "-12,50", "29.79", "0٫00": digits, a separator of any characters but digits, two digits.
std::optional<std::int32_t> hundredths(std::string_view text) {
    // Traced for "-12,50": the minus is noted and removed, two digits give 12, the last two
    // characters are the decimals, and 12 * 100 + 50 is negated to -1250. Noting the sign apart is
    // what keeps it for "-0,50", whose whole part is 0.
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::size_t whole = 0;
    while (whole < text.size() && isDigit(text[whole]))
        ++whole;
    // One whole digit, at least one byte of separator and two decimals are the least there can be,
    // so the substr calls below stay in range.
    if (whole == 0 || text.size() < whole + 3)
        return std::nullopt;
    const std::string_view decimals = text.substr(text.size() - 2);
    const std::string_view separator = text.substr(whole, text.size() - 2 - whole);
    // The separator may be several bytes, as a non-ASCII decimal mark is in UTF-8. A digit in it
    // means more than two decimals: "12,345" would otherwise pass as 12.45.
    if (!isDigit(decimals[0]) || !isDigit(decimals[1]) ||
        std::any_of(separator.begin(), separator.end(), isDigit))
        return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < whole; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max() / 100)
            return std::nullopt;
    }
    value = value * 100 + (decimals[0] - '0') * 10 + (decimals[1] - '0');
    return static_cast<std::int32_t>(negative ? -value : value);
}

// The morning and afternoon words of every locale Qt knows, lower-cased; a word that means
// morning in one locale and afternoon in another tells nothing and is left out.
struct MeridiemWords {
    std::vector<QString> morning;
    std::vector<QString> afternoon;
};

// Built on the first call and kept, since going through all the locales for each line would be
// slow.
const MeridiemWords& meridiemWords() {
    static const MeridiemWords words = [] {
        std::map<QString, int> seen; // 1 morning, 2 afternoon, 3 both
        for (const QLocale& locale : QLocale::matchingLocales(
                 QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            // The marks are or-ed together, so a word shared by many morning locales stays 1, and
            // one afternoon use anywhere turns it into 3, which neither list takes.
            if (const QString am = locale.amText().toLower(); !am.isEmpty())
                seen[am] |= 1;
            if (const QString pm = locale.pmText().toLower(); !pm.isEmpty())
                seen[pm] |= 2;
        }
        MeridiemWords result;
        for (const auto& [word, which] : seen) {
            if (which == 1)
                result.morning.push_back(word);
            else if (which == 2)
                result.afternoon.push_back(word);
        }
        // The longest first, so "a. m." is found before a shorter word inside it.
        const auto longer = [](const QString& a, const QString& b) { return a.size() > b.size(); };
        std::stable_sort(result.morning.begin(), result.morning.end(), longer);
        std::stable_sort(result.afternoon.begin(), result.afternoon.end(), longer);
        return result;
    }();
    return words;
}

// Combining marks count as part of a word, so a match cannot end between a letter and its mark.
// Digits do not count, so "pm" is found in "0:0:0pm".
bool isWordCharacter(QChar c) {
    return c.isLetter() || c.isMark();
}

// Where `word` stands in `text` as a word of its own, not inside a longer one.
qsizetype wordAt(const QString& text, const QString& word) {
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        // A side is checked only where the word itself has a letter there. A word ending in a full
        // stop, such as "a. m.", needs no boundary after it.
        const bool startsWord =
            at == 0 || !isWordCharacter(text[at - 1]) || !isWordCharacter(word.front());
        const bool endsWord =
            end == text.size() || !isWordCharacter(text[end]) || !isWordCharacter(word.back());
        if (startsWord && endsWord)
            return at;
    }
    return -1;
}

// The length of the longest of `words` (longest first) that `text` holds, 0 for none.
qsizetype longestWord(const QString& text, const std::vector<QString>& words) {
    // The first hit is the longest because meridiemWords sorted the list; its length is what
    // meridiemOf weighs.
    for (const QString& word : words) {
        if (wordAt(text, word) >= 0)
            return word.size();
    }
    return 0;
}

// The wall clock reading as seconds from 1970-01-01, with no zone applied: 1970-01-02 at 00:00:10
// gives 86410. Taking the zone's offset from it gives the UTC moment.
std::int64_t asIfUtc(const QDate& date, int secondsOfDay) {
    return (date.toJulianDay() - 2440588) * kDay + secondsOfDay;
}

// A tie goes to the first candidate, which is the earlier one, as moments() hands them over in
// order.
std::int64_t closest(const std::int64_t (&candidates)[2], std::int64_t predicted) {
    return std::llabs(candidates[0] - predicted) <= std::llabs(candidates[1] - predicted)
               ? candidates[0]
               : candidates[1];
}

// Civil date of a count of days from 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t days, int& year, unsigned& month, unsigned& day) {
    // Moves day 0 to 1 March of the year 0. With years that begin in March the leap day comes
    // last, so the month lengths before it follow one formula.
    days += 719468;
    // Cycles of 400 years have 146097 days. The correction for negative counts rounds down, which
    // keeps dayOfEra between 0 and 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March as 0. For day 0 of 1970 dayOfYear is 306, shifted is 10 and
    // day is 1, so month becomes 1; January and February belong to the next civil year, hence the
    // 1 added to 1969 below.
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

// Rounds down, so a moment one second before 1970 belongs to day -1, at second 86399 of it, and
// not to day 0 at a negative second.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

std::optional<QDate> logDateFromName(const QString& path) {
    // The folder plays no part, only the file name. A leading zero, as in Dati07-2-2012.txt, does
    // not match.
    static const QRegularExpression pattern(
        QStringLiteral("^Dati([1-9][0-9]?)-([1-9][0-9]?)-([0-9]{4})\\.txt$"));
    const QRegularExpressionMatch match = pattern.match(QFileInfo(path).fileName());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(),
                     match.captured(1).toInt());
    // Only the name the writer gives that day: Dati31-2-2027.txt is no day's log.
    if (!date.isValid() || logFileName(date) != QFileInfo(path).fileName())
        return std::nullopt;
    return date;
}

LogLineParser::Meridiem LogLineParser::meridiemOf(const std::string& shape, const QString& text) {
    // Times that differ only in their digits share a shape, so the search through all the words
    // runs once per shape and not once per line.
    if (const auto known = m_shapes.find(shape); known != m_shapes.end())
        return known->second;
    const QString lower = text.toLower();
    const MeridiemWords& words = meridiemWords();
    const qsizetype morning = longestWord(lower, words.morning);
    const qsizetype afternoon = longestWord(lower, words.afternoon);
    // The longer word wins, since a short one may be found by chance beside it. Equal lengths
    // above 0 leave the half of the day open, and no word at all leaves None.
    Meridiem meridiem = Meridiem::None;
    if (morning > afternoon)
        meridiem = Meridiem::Morning;
    else if (afternoon > morning)
        meridiem = Meridiem::Afternoon;
    else if (morning > 0)
        meridiem = Meridiem::Unknown;
    // A file's times come in a handful of shapes; anything beyond that is not worth keeping.
    if (m_shapes.size() < 256)
        m_shapes.emplace(shape, meridiem);
    return meridiem;
}

std::optional<LogFields> LogLineParser::parse(std::string_view line) {
    std::string_view fields[7];
    std::size_t count = 0;
    // Seven fields need six separators: the elapsed seconds, the temperatures, then the time of
    // day. Fewer end in a refusal here, and one more is refused just below.
    while (count < 6) {
        const std::size_t bar = line.find(kFieldSeparator);
        if (bar == std::string_view::npos)
            return std::nullopt;
        fields[count++] = line.substr(0, bar);
        line.remove_prefix(bar + kFieldSeparator.size());
    }
    if (line.find(kFieldSeparator) != std::string_view::npos)
        return std::nullopt;
    fields[6] = line;

    LogFields parsed;
    // A count of seconds no run of the program reaches (three centuries) is no elapsed time,
    // and would carry a moment past any date.
    const auto elapsed = wholeNumber(fields[0]);
    if (!elapsed || *elapsed > kLongestRun || *elapsed < -kLongestRun)
        return std::nullopt;
    parsed.elapsed = *elapsed;
    for (std::size_t k = 0; k < link::kChannelCount; ++k) {
        const auto value = hundredths(fields[k + 1]);
        if (!value)
            return std::nullopt;
        parsed.hundredths[k] = *value;
    }

    // The time of day: three runs of digits (hours, minutes, seconds) among whatever words the
    // locale puts around them. The shape (the text with each run of digits as one "0") tells
    // whether it is a 12-hour time and which half of the day.
    const std::string_view time = fields[6];
    int numbers[3] = {};
    int runs = 0;
    std::string shape;
    shape.reserve(time.size());
    QString text;
    // Plain ASCII needs no decoding, and its digits can only be 0 to 9. Both branches fill the
    // same numbers, runs, shape and text.
    if (std::all_of(time.begin(), time.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (std::size_t i = 0; i < time.size();) {
            if (!isDigit(time[i])) {
                shape.push_back(time[i++]);
                continue;
            }
            int value = 0;
            std::size_t digits = 0;
            while (i < time.size() && isDigit(time[i])) {
                // Traced for "2:05:09 PM": the numbers are 2, 5 and 9 and the shape is "0:0:0 PM".
                // Refusing a third digit also keeps the value from overflowing on a long run.
                value = value * 10 + (time[i++] - '0');
                if (++digits > 2)
                    return std::nullopt;
            }
            // A fourth run of digits would be written past the end of numbers, so it is refused
            // before the store.
            if (runs == 3)
                return std::nullopt;
            numbers[runs++] = value;
            shape.push_back('0');
        }
        text = QString::fromLatin1(shape.data(), static_cast<qsizetype>(shape.size()));
    } else {
        // Words in another script, or the digits of one: the locale's own encoding tells.
        const QList<uint> decoded =
            QString::fromLocal8Bit(time.data(), static_cast<qsizetype>(time.size())).toUcs4();
        // Code points, not UTF-16 units: some scripts' digits lie beyond the first plane.
        const auto digitOf = [](uint c) { return QChar::digitValue(static_cast<char32_t>(c)); };
        for (qsizetype i = 0; i < decoded.size();) {
            if (digitOf(decoded[i]) < 0) {
                const char32_t c = static_cast<char32_t>(decoded[i++]);
                text += QString::fromUcs4(&c, 1);
                continue;
            }
            int value = 0;
            int digits = 0;
            while (i < decoded.size() && digitOf(decoded[i]) >= 0) {
                value = value * 10 + digitOf(decoded[i++]);
                if (++digits > 2)
                    return std::nullopt;
            }
            if (runs == 3)
                return std::nullopt;
            numbers[runs++] = value;
            text += u'0';
        }
        shape = text.toStdString();
    }
    // Second 60 is refused as well, so a leap second written that way does not pass.
    if (runs != 3 || numbers[1] > 59 || numbers[2] > 59 || numbers[0] > 23)
        return std::nullopt;
    int hour = numbers[0];
    // An hour past twelve, or hour 0, is a 24-hour time whatever words stand beside it.
    if (hour >= 1 && hour <= 12) {
        switch (meridiemOf(shape, text)) {
        case Meridiem::Morning:
            // Twelve in the morning is hour 0: 12:05:09 AM becomes 00:05:09.
            hour = hour == 12 ? 0 : hour;
            break;
        case Meridiem::Afternoon:
            // Twelve in the afternoon stays 12, and 2 becomes 14.
            hour = hour == 12 ? 12 : hour + 12;
            break;
        case Meridiem::Unknown:
            // Refused, because a guess could put the line twelve hours off.
            return std::nullopt;
        // No such word stands there, so the hour is read as one of a 24-hour clock.
        case Meridiem::None:
            break;
        }
    }
    parsed.hour = hour;
    parsed.minute = numbers[1];
    parsed.second = numbers[2];
    return parsed;
}

// Takes complete lines only. firstLine is the number given to the first of them, so a caller that
// goes on in the middle of a file can keep the numbering right.
ParsedLog parseLog(std::string_view bytes, LogLineParser& parser, int firstLine) {
    ParsedLog log;
    std::size_t at = 0;
    int number = firstLine;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            // No line end yet: the writer may be in the middle of it.
            log.tornTail = true;
            break;
        }
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (auto fields = parser.parse(line))
            log.lines.push_back({number, *fields});
        else
            log.problems.push_back({number, QStringLiteral("not a line of the log")});
        at = end + 1;
        // Counts past each line that had its end, refused ones included. A torn tail stays outside
        // it, so reading again from this place meets that line whole once it is finished.
        log.consumed = at;
        ++number;
    }
    return log;
}

#ifdef _WIN32

SharedRead readShared(const QString& path, std::int64_t offset) {
    SharedRead read;
    // Sharing read, write and delete lets the writer go on, and even rename or remove the file,
    // while it is open here. The reparse flag opens a link itself and not what it names, so the
    // attribute check below can refuse it.
    const HANDLE handle =
        ::CreateFileW(nativePath(path).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        read.error = systemText(static_cast<int>(::GetLastError()));
        return read;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(handle);
        read.error = QStringLiteral("not a regular file");
        return read;
    }
    LARGE_INTEGER where{};
    where.QuadPart = offset;
    // An offset past the end is no error here: the first read then gets 0 bytes and the result is
    // empty.
    if (!::SetFilePointerEx(handle, where, nullptr, FILE_BEGIN)) {
        // Read before the handle is closed, as that call may change the last error.
        read.error = systemText(static_cast<int>(::GetLastError()));
        ::CloseHandle(handle);
        return read;
    }
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        // A failure on the way leaves the bytes read so far in the result, beside the error.
        if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            read.error = systemText(static_cast<int>(::GetLastError()));
            break;
        }
        if (got == 0)
            break;
        read.bytes.append(buffer, got);
    }
    ::CloseHandle(handle);
    return read;
}

#else

SharedRead readShared(const QString& path, std::int64_t offset) {
    SharedRead read;
    // Not waiting on a FIFO, and no lock of any kind: the writer never notices the reader.
    int descriptor = -1;
    // A signal may interrupt the open before it is done, which says nothing about the file, so it
    // is tried again.
    do {
        descriptor = ::open(nativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        read.error = systemText(errno);
        return read;
    }
    struct stat status {};
    // Asked of the open descriptor and not of the path, so the file checked is the file read, even
    // if the name changes hands in between.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        read.error = QStringLiteral("not a regular file");
        return read;
    }
    // Only a hint for the memory: the file may grow meanwhile, and the loop reads until a read
    // gets nothing.
    if (status.st_size > offset)
        read.bytes.reserve(static_cast<std::size_t>(status.st_size - offset));
    char buffer[1 << 16];
    for (;;) {
        // pread is given the place itself, and offset moves only by what arrived, so a call
        // repeated after a signal reads the same place again.
        const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.error = systemText(errno);
            break;
        }
        if (got == 0)
            break;
        read.bytes.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    ::close(descriptor);
    return read;
}

#endif

std::string LogRecord::isoLocalTime() const {
    const std::int64_t local = utcSeconds + utcOffset;
    const std::int64_t days = floorDiv(local, kDay);
    const std::int64_t inDay = local - days * kDay;
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    // The sign is printed apart from the amount: -12600 seconds gives 210 minutes and so "-03:30".
    const int offsetMinutes = std::abs(utcOffset) / 60;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", year, month, day,
                  static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                  static_cast<int>(inDay % 60), utcOffset < 0 ? '-' : '+', offsetMinutes / 60,
                  offsetMinutes % 60);
    return text;
}

void ZoneOffsets::cover(std::int64_t utcSeconds) {
    // A few days either side: a day's lines, and the next day's, ask nothing new of the zone.
    m_from = utcSeconds - 2 * kDay;
    m_to = utcSeconds + 3 * kDay;
    const QDateTime from = QDateTime::fromSecsSinceEpoch(m_from, Qt::UTC);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(m_to, Qt::UTC);
    // The offset at the window's start holds until the first change in the list, and for the whole
    // window when there is none.
    m_offsetBefore = m_zone.offsetFromUtc(from);
    m_changes.clear();
    if (m_zone.hasTransitions()) {
        for (const QTimeZone::OffsetData& change : m_zone.transitions(from, to))
            m_changes.emplace_back(change.atUtc.toSecsSinceEpoch(), change.offsetFromUtc);
    }
}

std::int32_t ZoneOffsets::offsetAt(std::int64_t utcSeconds) {
    // The window runs from m_from up to but not including m_to. Moments that leap back and forth
    // over its edge would rebuild it each time, so callers do best to ask in time order.
    if (utcSeconds < m_from || utcSeconds >= m_to)
        cover(utcSeconds);
    std::int32_t offset = m_offsetBefore;
    // The early end relies on the changes being in time order. A change at exactly this second
    // already counts.
    for (const auto& [at, after] : m_changes) {
        if (at > utcSeconds)
            break;
        offset = after;
    }
    return offset;
}

// Finds the UTC moments at which the zone's clocks show this reading: one as a rule, two when
// clocks go back, none when they skip it. Say the offset goes from 3600 to 7200 at 01:00 UTC:
// 02:30 gives 01:30 and 00:30 UTC, and neither has the offset it was made with, so 0. In the
// change back, 00:30 and 01:30 UTC both fit, so 2.
int ZoneOffsets::moments(const QDate& date, int secondsOfDay, std::int64_t (&utc)[2]) {
    const std::int64_t wall = asIfUtc(date, secondsOfDay);
    // No zone is more than a day from UTC, and none changes twice within two days.
    const std::int32_t offsets[2] = {offsetAt(wall - kDay), offsetAt(wall + kDay)};
    int found = 0;
    for (int k = 0; k < (offsets[0] == offsets[1] ? 1 : 2); ++k) {
        const std::int64_t moment = wall - offsets[k];
        if (offsetAt(moment) == offsets[k])
            utc[found++] = moment;
    }
    // The earlier moment goes first, which LogTimeline::add relies on when it has nothing else to
    // choose by.
    if (found == 2 && utc[0] > utc[1])
        std::swap(utc[0], utc[1]);
    return found;
}

void LogTimeline::add(const QDate& date, const std::vector<LogLine>& lines, std::int32_t file,
                      std::vector<LogRecord>& out) {
    out.reserve(out.size() + lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LogFields& fields = lines[i].fields;
        // Elapsed seconds that fall mean the program was started again; equal ones do not. The
        // last value outlives the call, so a run that passes midnight carries on in the next day's
        // file.
        const bool restart = !m_lastElapsed || fields.elapsed < *m_lastElapsed;
        std::optional<std::int64_t> anchor;
        if (restart) {
            ++m_run;
            // A new run has no moment before it to carry on from: the first of its lines that
            // shows one moment only gives the run's start, if the run has such a line.
            for (std::size_t j = i; j < lines.size(); ++j) {
                // A fall in the elapsed seconds ends this run, and later lines say nothing about
                // its start.
                if (j > i && lines[j].fields.elapsed < lines[j - 1].fields.elapsed)
                    break;
                std::int64_t single[2] = {};
                if (m_zone.moments(date, lines[j].fields.secondsOfDay(), single) == 1) {
                    // Say a run begins at an ambiguous 02:30 with 0 elapsed and shows 03:30 at
                    // 3600. If 03:30 is 02:30 UTC, the start is 01:30 UTC, and the first line gets
                    // the later of its two candidates.
                    anchor = single[0] - lines[j].fields.elapsed;
                    break;
                }
            }
        } else {
            anchor = m_anchor;
        }
        std::int64_t candidates[2] = {};
        const int count = m_zone.moments(date, fields.secondsOfDay(), candidates);
        std::int64_t moment = 0;
        if (count == 1) {
            moment = candidates[0];
        } else if (count == 2) {
            // With nothing to carry on from, the earlier of the two.
            moment = anchor ? closest(candidates, *anchor + fields.elapsed) : candidates[0];
        } else if (anchor) {
            // The zone skips this time of day, so the elapsed seconds alone place the line.
            moment = *anchor + fields.elapsed;
        } else {
            // Neither the zone nor the run helps here. The offset of the day before is used, so a
            // skipped 02:30 after +01:00 becomes 01:30 UTC.
            const std::int64_t wall = asIfUtc(date, fields.secondsOfDay());
            moment = wall - m_zone.offsetAt(wall - kDay);
        }
        // Set anew by each line, so a clock corrected during the run moves the prediction along
        // with it.
        m_anchor = moment - fields.elapsed;
        m_lastElapsed = fields.elapsed;

        LogRecord record;
        record.utcSeconds = moment;
        // Asked for the final moment, since a skipped time ends up under the offset that follows
        // the change.
        record.utcOffset = m_zone.offsetAt(moment);
        record.elapsed = fields.elapsed;
        record.hundredths = fields.hundredths;
        record.run = m_run;
        record.file = file;
        record.line = lines[i].number;
        out.push_back(record);
    }
}

// Puts the timeline where it would stand had this record just been added, so lines read later join
// the same run. It must come before the add() of those lines.
void LogTimeline::continueAfter(const LogRecord& last) {
    m_lastElapsed = last.elapsed;
    m_anchor = last.utcSeconds - last.elapsed;
    m_run = last.run;
}

// A torn last line is no problem in this sense, as the writer may still be at work on it.
bool LogTable::hasProblems() const {
    return std::any_of(files.begin(), files.end(), [](const LogFile& file) {
        return !file.error.isEmpty() || !file.parsed.problems.empty();
    });
}

LogTable readLogs(const std::vector<QString>& paths, const QTimeZone& zone) {
    LogTable table;
    // Shared by the files, so the shapes learnt from one serve the next.
    LogLineParser parser;
    for (const QString& path : paths) {
        LogFile file;
        file.path = path;
        if (const auto date = logDateFromName(path)) {
            file.date = *date;
            if (SharedRead read = readShared(path))
                file.parsed = parseLog(read.bytes, parser);
            else
                file.error = read.error;
        } else {
            // A file whose name gives no date is not even opened, since its lines could not be
            // placed in time.
            file.error = QStringLiteral("not a log: its name is not Dati<day>-<month>-<year>.txt");
        }
        table.files.push_back(std::move(file));
    }
    // The days in order; two copies of one day keep the order they were given in.
    std::vector<std::size_t> order(table.files.size());
    // Positions are sorted and not the files, which stay in the order given; a record's file
    // number is thus the index into table.files.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return table.files[a].date < table.files[b].date;
    });
    LogTimeline timeline(zone);
    for (const std::size_t index : order) {
        const LogFile& file = table.files[index];
        // Files with an error add nothing. Those with some bad lines still add their good ones, so
        // a caller that needs the whole record must ask hasProblems() first.
        if (file.error.isEmpty())
            timeline.add(file.date, file.parsed.lines, static_cast<std::int32_t>(index),
                         table.records);
    }
    return table;
}

} // namespace vesta::files
