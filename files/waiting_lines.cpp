#include "files/waiting_lines.h"

#include "files/disk_flush.h"
#include "files/disk_writes.h"
#include "files/log_reader.h"
#include "files/regular_file.h"
#include "files/replacing_write.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace vesta::files {

void WaitingLines::push(WaitingLine line) {
    if (m_lines.size() >= m_capacity) {
        m_lines.pop_front();
        ++m_dropped;
    }
    m_lines.push_back(std::move(line));
}

void WaitingLines::pushFront(std::vector<WaitingLine> lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (m_lines.size() >= m_capacity) {
            ++m_dropped;
            continue;
        }
        m_lines.push_front(std::move(*it));
    }
}

std::size_t WaitingLines::frontRun(std::size_t maxLines, std::size_t maxBytes) const {
    if (m_lines.empty())
        return 0;
    const QString& path = m_lines.front().path;
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const WaitingLine& line : m_lines) {
        if (count == maxLines || line.path != path ||
            (count > 0 && bytes + static_cast<std::size_t>(line.bytes.size()) > maxBytes))
            break;
        bytes += static_cast<std::size_t>(line.bytes.size());
        ++count;
    }
    return count;
}

void WaitingLines::dropThrough(std::uint64_t sequence) {
    while (!m_lines.empty() && m_lines.front().sequence <= sequence)
        m_lines.pop_front();
}

namespace {

const QString kLinesName = QStringLiteral("waiting-lines.txt");
const QString kMarkName = QStringLiteral("waiting-lines-mark.txt");
const QString kHoldName = QStringLiteral("waiting-lines.lock");

// Only what would break a record apart is escaped, so a kept line stays readable.
QByteArray escaped(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        if (c == '%' || c == ' ' || c == '\n' || c == '\r' || c == '\0') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto u = static_cast<unsigned char>(c);
            out.append('%').append(kHex[u >> 4]).append(kHex[u & 15]);
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray recordOf(const WaitingLine& line) {
    return QByteArray::number(line.sequence) + ' ' + QByteArray::number(line.takenMs) + ' ' +
           escaped(line.path.toUtf8()) + ' ' + escaped(line.bytes) + '\n';
}

// What a record or the mark holds, split at its blanks; empty when it is torn or foreign.
QList<QByteArray> fieldsOf(const QByteArray& text, qsizetype count) {
    QList<QByteArray> fields = text.split(' ');
    if (fields.size() != count)
        return {};
    return fields;
}

// The bytes of a regular file from `offset` on; none when it is missing or no regular file. The
// copy and its mark are read at start-up, on the window's thread: a FIFO or a device planted at
// their names must not make it wait.
QByteArray readRegular(const QString& path, std::int64_t offset = 0) {
    const SharedRead read = readShared(path, offset);
    return read ? QByteArray::fromStdString(read.bytes) : QByteArray();
}

// A whole file written beside and put in its place, as every file the program replaces is: a
// link planted at the name is replaced itself, never written through.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    return static_cast<bool>(writeReplacing(nativePath(path), {}, [&bytes](const Destination& to) {
        std::size_t taken = 0;
        return writeAll(to.descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                        taken);
    }));
}

// How many of the lines, in order, the log holds from `offset` on, and whether what follows
// them is only the first part of the next one.
struct Found {
    std::size_t lines = 0;
    std::int64_t bytes = 0;
    bool tornAfter = false;
};

Found findInLog(const QString& logPath, std::int64_t offset, const std::vector<WaitingLine>& lines,
                std::size_t from, std::size_t to) {
    Found found;
    const QByteArray after = readRegular(logPath, offset);
    for (std::size_t i = from; i < to; ++i) {
        const QByteArray& bytes = lines[i].bytes;
        const QByteArrayView rest = QByteArrayView(after).sliced(found.bytes);
        if (rest.startsWith(bytes)) {
            found.bytes += bytes.size();
            ++found.lines;
            continue;
        }
        found.tornAfter =
            !rest.isEmpty() && rest.size() < bytes.size() && QByteArrayView(bytes).startsWith(rest);
        break;
    }
    return found;
}

} // namespace

WaitingFile::WaitingFile(QString folder)
    : m_folder(std::move(folder)) {}

WaitingFile::~WaitingFile() {
    if (m_held >= 0) {
        // Gone first, then let go: a program that starts meanwhile finds it held or makes it anew.
        removeFile(nativePath(holdPath()));
        closeFile(m_held);
    }
}

QString WaitingFile::path() const {
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(kLinesName);
}

QString WaitingFile::markPath() const {
    return QDir(m_folder).filePath(kMarkName);
}

QString WaitingFile::holdPath() const {
    return QDir(m_folder).filePath(kHoldName);
}

bool WaitingFile::hold() {
    if (m_held >= 0 || m_heldElsewhere)
        return !m_heldElsewhere;
    if (!QDir().mkpath(m_folder))
        return false;
    const HeldFile held = holdAlone(nativePath(holdPath()));
    // Another copy of the program runs and keeps its own waiting lines here. Anything else in
    // the way (a name planted at the hold, a folder that takes nothing) keeps no other program
    // out either, and the copy is used as it would be unheld.
    m_heldElsewhere = held.heldElsewhere;
    m_held = held.file.descriptor;
    return !m_heldElsewhere;
}

std::vector<WaitingLine> WaitingFile::load() {
    std::vector<WaitingLine> lines;
    if (!enabled())
        return lines;
    // A folder that is not there holds nobody's lines, and is made only once lines wait.
    if (QDir(m_folder).exists() && !hold())
        return lines;
    {
        const QByteArray all = readRegular(path());
        qsizetype start = 0;
        // A record without its line end was torn by the end of the run that wrote it.
        for (qsizetype end = all.indexOf('\n'); end >= 0; end = all.indexOf('\n', start)) {
            const QList<QByteArray> fields = fieldsOf(all.mid(start, end - start), 4);
            start = end + 1;
            if (fields.isEmpty())
                continue;
            WaitingLine line;
            bool sequenceOk = false;
            bool takenOk = false;
            line.sequence = fields[0].toULongLong(&sequenceOk);
            line.takenMs = fields[1].toLongLong(&takenOk);
            line.path = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2]));
            line.bytes = QByteArray::fromPercentEncoding(fields[3]);
            if (sequenceOk && takenOk && !line.path.isEmpty() && line.bytes.endsWith('\n') &&
                (lines.empty() || line.sequence > lines.back().sequence))
                lines.push_back(std::move(line));
        }
    }
    {
        const QList<QByteArray> fields = fieldsOf(readRegular(markPath()).trimmed(), 5);
        if (!fields.isEmpty() && fields[0] == "writing") {
            const std::uint64_t first = fields[1].toULongLong();
            const std::uint64_t last = fields[2].toULongLong();
            const std::int64_t logSize = fields[3].toLongLong();
            const QString logPath = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[4]));
            std::erase_if(lines, [first](const WaitingLine& l) { return l.sequence < first; });
            std::size_t run = 0;
            while (run < lines.size() && lines[run].sequence <= last && lines[run].path == logPath)
                ++run;
            const Found found = findInLog(logPath, logSize, lines, 0, run);
            if (found.tornAfter) {
                if (const RegularFile log = openExistingForWriting(nativePath(logPath))) {
                    truncateTo(log.descriptor, logSize + found.bytes);
                    closeFile(log.descriptor);
                }
            }
            lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(found.lines));
        }
    }
    // From here on the copy holds exactly what still waits.
    std::vector<const WaitingLine*> kept;
    kept.reserve(lines.size());
    for (const WaitingLine& line : lines)
        kept.push_back(&line);
    if (kept.empty())
        clear();
    else
        rewrite(kept);
    return lines;
}

bool WaitingFile::append(const std::vector<const WaitingLine*>& lines) {
    if (!enabled() || lines.empty())
        return enabled();
    if (!hold())
        return false;
    QByteArray bytes;
    for (const WaitingLine* line : lines)
        bytes += recordOf(*line);
    // Opened as the log is: regular files only, never through a link, never waiting.
    const RegularFile file = openForAppending(nativePath(path()));
    if (!file)
        return false;
    std::size_t taken = 0;
    bool written = writeAll(file.descriptor, bytes.constData(),
                            static_cast<std::size_t>(bytes.size()), taken) == 0 &&
                   flushDescriptor(file.descriptor) == 0;
    written = closeFile(file.descriptor) == 0 && written;
    if (written)
        m_records += lines.size();
    return written;
}

bool WaitingFile::markWriting(std::uint64_t first, std::uint64_t last, const QString& logPath,
                              std::int64_t logSize) {
    if (!enabled() || !hold())
        return false;
    return writeWhole(markPath(), "writing " + QByteArray::number(first) + ' ' +
                                      QByteArray::number(last) + ' ' + QByteArray::number(logSize) +
                                      ' ' + escaped(logPath.toUtf8()) + '\n');
}

void WaitingFile::clear() {
    // Held by another program, what is there is its own.
    if (!enabled() || m_heldElsewhere)
        return;
    // The lines go first: lines whose mark had gone would all be written again.
    QFile::remove(path());
    QFile::remove(markPath());
    m_records = 0;
}

bool WaitingFile::rewrite(const std::vector<const WaitingLine*>& lines) {
    if (!enabled() || !hold())
        return false;
    QByteArray bytes;
    for (const WaitingLine* line : lines)
        bytes += recordOf(*line);
    if (!writeWhole(path(), bytes))
        return false;
    QFile::remove(markPath());
    m_records = lines.size();
    return true;
}

} // namespace vesta::files
