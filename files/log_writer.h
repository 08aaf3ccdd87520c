#pragma once

#include "files/waiting_lines.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace vesta::files {

// What the log's writer can say of the lines handed to it.
struct LogStatus {
    // Lines that are not in their file although their turn came: the last attempt failed, or
    // the disk has not answered for a while. 0 while everything goes in.
    std::size_t waiting = 0;
    // When the oldest of them was taken, in milliseconds since the epoch.
    std::int64_t sinceMs = 0;
    // The file that refused them last, and why, in the system's words.
    QString path;
    QString reason;
    // Lines given up for want of room, since the start.
    std::uint64_t dropped = 0;

    bool operator==(const LogStatus&) const = default;
};

// Writes the temperature log's lines on a thread of its own, so that a slow or refusing disk
// makes lines wait, never the window. A line that cannot be written waits, in the order it was
// taken, for the next write that succeeds, and every waiting line goes in before a newer one,
// each once, into the file it was taken for. Waiting lines are also kept in a file of the
// program's own data folder, so that a quit or a crash loses none: the next run's writer
// writes them first. A second thread keeps them there as soon as an attempt fails or a write
// has not come back in `stalledAfter`, marking the write under way, so that a write that ends
// after the program has gone puts nothing in twice.
class LogWriter {
public:
    // About a day of readings at the window's top rate, three a second.
    static constexpr std::size_t kDefaultCapacity = 260'000;
    // Lines and bytes written with one opening and one flush.
    static constexpr std::size_t kRunLines = 4096;
    static constexpr std::size_t kRunBytes = 256 * 1024;
    // A write that has not come back in this long is told as waiting.
    static constexpr std::chrono::milliseconds kStalledAfter{5000};

    struct Options {
        // The data folder's copy of the waiting lines; none when empty.
        QString keepFolder;
        std::size_t capacity = kDefaultCapacity;
        std::chrono::milliseconds stalledAfter = kStalledAfter;
    };

    // Takes up the lines an earlier run left in the folder and starts writing them.
    explicit LogWriter(Options options);
    // Quits as quit() does, with a few seconds to write.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Hands one line over, its line end included, for the log at `path` (a full path). Never
    // waits on the disk. A line handed over while earlier ones wait makes the writer try again.
    void write(const QString& path, QByteArray bytes, std::int64_t takenMs);

    LogStatus status() const;
    // Called on the writer's thread whenever the status may have changed.
    void setOnChange(std::function<void()> onChange);

    // Waits until every line handed over so far has had its attempt, and the lines that wait
    // are in the data folder's copy; false at the deadline.
    bool waitUntilTried(std::chrono::milliseconds deadline);
    // Tries once more to write what waits, for up to `deadline`, and stops the writer. What
    // still waits then is left in the data folder for the next run.
    void quit(std::chrono::milliseconds deadline);

    struct State;

private:
    // Shared with the writer's thread, which may outlive this at a quit on a hung disk.
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread m_keeper;
};

} // namespace vesta::files
