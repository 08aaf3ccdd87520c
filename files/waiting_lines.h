#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vesta::files {

// One log line taken but not yet in its file. It goes into the file it was taken for, so a
// line taken before midnight lands in that day's log however late it is written.
struct WaitingLine {
    // The order of taking: one more for every line, never used twice in a run.
    std::uint64_t sequence = 0;
    // When it was taken, in milliseconds since the epoch.
    std::int64_t takenMs = 0;
    // The log's full path.
    QString path;
    // The line as it goes into the file, its line end included.
    QByteArray bytes;
};

// Lines in the order they were taken, at most `capacity` of them: past it the oldest go, and
// are counted. Not safe across threads by itself.
class WaitingLines {
public:
    explicit WaitingLines(std::size_t capacity)
        : m_capacity(capacity == 0 ? 1 : capacity) {}

    void push(WaitingLine line);
    // Lines kept from an earlier run, already in order, ahead of everything else.
    void pushFront(std::vector<WaitingLine> lines);

    bool empty() const { return m_lines.empty(); }
    std::size_t size() const { return m_lines.size(); }
    const WaitingLine& at(std::size_t i) const { return m_lines[i]; }
    const WaitingLine& front() const { return m_lines.front(); }
    const WaitingLine& back() const { return m_lines.back(); }
    // How many of the oldest lines go to the same file as the oldest, at most maxLines of them
    // and no more bytes than maxBytes (but always one).
    std::size_t frontRun(std::size_t maxLines, std::size_t maxBytes) const;
    // Gives back the room the i-th line's bytes hold beyond their length.
    void squeeze(std::size_t i) { m_lines[i].bytes.squeeze(); }
    // Drops the lines up to and including the one taken as `sequence`.
    void dropThrough(std::uint64_t sequence);
    // How many lines had to go for want of room.
    std::uint64_t dropped() const { return m_dropped; }

private:
    std::size_t m_capacity;
    std::deque<WaitingLine> m_lines;
    std::uint64_t m_dropped = 0;
};

// The waiting lines' copy in a folder of the program's own, so that a quit or a crash loses
// none of them: every line that waits is added to it, and a mark beside it says which of them
// are in their logs since. Written only by the log's writer. One running program holds the
// folder's copy, from its load() on or from the first line it keeps; another one that finds it
// held keeps nothing there, and leaves the holder's lines alone.
class WaitingFile {
public:
    // No folder: nothing is kept.
    explicit WaitingFile(QString folder);
    ~WaitingFile();
    WaitingFile(const WaitingFile&) = delete;
    WaitingFile& operator=(const WaitingFile&) = delete;

    bool enabled() const { return !m_folder.isEmpty(); }
    QString path() const;

    // The lines an earlier run left waiting, oldest first. A run of them that was being
    // written when that run ended is looked for in its log, and what is there already is left
    // out, as is the torn end of a line it wrote in part. Held by another running program, the
    // copy is not read, and from here on nothing is kept.
    std::vector<WaitingLine> load();
    // Adds lines that now wait; false when the folder takes nothing.
    bool append(const std::vector<const WaitingLine*>& lines);
    // Before lines from `first` through `last` go into `logPath`, whose length is `logSize`:
    // every line before `first` is in its log, or given up.
    bool markWriting(std::uint64_t first, std::uint64_t last, const QString& logPath,
                     std::int64_t logSize);
    // Every kept line is in its log: the copy goes.
    void clear();
    // Lines added since the copy was last made afresh.
    std::size_t recordCount() const { return m_records; }
    // Makes the copy afresh with only these lines, all that still wait.
    bool rewrite(const std::vector<const WaitingLine*>& lines);

private:
    QString markPath() const;
    QString holdPath() const;
    // Whether this program holds the folder's copy, taking the hold if nobody has it.
    bool hold();

    QString m_folder;
    std::size_t m_records = 0;
    // Open while this program holds the folder's copy.
    int m_held = -1;
    bool m_heldElsewhere = false;
};

} // namespace vesta::files
