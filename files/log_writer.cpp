#include "files/log_writer.h"

#include "files/text_file.h"

#include <QFileInfo>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vesta::files {

struct LogWriter::State {
    explicit State(const Options& options)
        : lines(options.capacity)
        , keep(options.keepFolder)
        , stalledAfter(options.stalledAfter) {}

    mutable std::mutex mutex;
    std::condition_variable changed;
    WaitingLines lines;
    WaitingFile keep;
    const std::chrono::milliseconds stalledAfter;
    std::uint64_t nextSequence = 1;
    // Lines up to this one are in the data folder's copy.
    std::uint64_t keptThrough = 0;
    // Lines up to this one hold no more memory than their bytes need.
    std::uint64_t squeezedThrough = 0;
    // Something is there to try: a new line, or the rest of a backlog that goes in.
    bool due = false;
    bool busy = false;
    std::chrono::steady_clock::time_point busySince;
    // An attempt failed, and not every line has gone in since.
    bool failing = false;
    QString failedPath;
    QString reason;
    bool stopping = false;
    // The writer hung on the disk at a quit and was left behind: it touches nothing more.
    bool abandoned = false;
    std::function<void()> onChange;
    // The writer is telling of a change, with the lock let go.
    bool telling = false;

    // The lines not yet in the data folder's copy, oldest first.
    std::vector<const WaitingLine*> unkept() const {
        std::vector<const WaitingLine*> out;
        for (std::size_t i = lines.size(); i > 0; --i) {
            const WaitingLine& line = lines.at(i - 1);
            if (line.sequence <= keptThrough)
                break;
            out.push_back(&line);
        }
        return {out.rbegin(), out.rend()};
    }

    void keepWaiting() {
        if (!keep.enabled() || lines.empty())
            return;
        // A long refusal would grow the copy without end: past twice the room, made afresh.
        if (keep.recordCount() > 2 * lines.size() + kRunLines) {
            std::vector<const WaitingLine*> all;
            all.reserve(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i)
                all.push_back(&lines.at(i));
            if (keep.rewrite(all))
                keptThrough = lines.back().sequence;
            return;
        }
        if (keep.append(unkept()))
            keptThrough = lines.back().sequence;
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || (due && !lines.empty()); });
            if (stopping && !due)
                return;
            if (lines.empty()) {
                due = false;
                changed.notify_all();
                continue;
            }
            const std::size_t count = lines.frontRun(kRunLines, kRunBytes);
            const QString path = lines.front().path;
            const std::uint64_t first = lines.front().sequence;
            const std::uint64_t last = lines.at(count - 1).sequence;
            std::vector<std::int64_t> ends;
            ends.reserve(count);
            QByteArray run;
            for (std::size_t i = 0; i < count; ++i) {
                run += lines.at(i).bytes;
                ends.push_back(run.size());
            }
            const bool runIsKept = keep.enabled() && first <= keptThrough;
            const std::uint64_t newestBefore = nextSequence - 1;
            busy = true;
            busySince = std::chrono::steady_clock::now();
            lock.unlock();

            // Kept lines are marked before they go in, so a crash in the middle of the write
            // leaves the next run able to tell which of them reached the log.
            if (runIsKept)
                keep.markWriting(first, std::min(last, keptThrough), path, QFileInfo(path).size());
            const LinesResult result = appendWholeLines(path, run);

            lock.lock();
            busy = false;
            if (abandoned)
                return;
            std::size_t linesIn = 0;
            while (linesIn < count && ends[linesIn] <= result.bytesIn)
                ++linesIn;
            if (linesIn > 0)
                lines.dropThrough(first + linesIn - 1);
            if (linesIn == count) {
                if (lines.empty()) {
                    failing = false;
                    reason.clear();
                    failedPath.clear();
                    keep.clear();
                    keptThrough = 0;
                    due = false;
                }
            } else {
                failing = true;
                failedPath = path;
                reason = result.reason;
                // A line made for going in at once has room to spare; one that waits, perhaps
                // for a day among 260,000, gives it back.
                for (std::size_t i = lines.size();
                     i > 0 && lines.at(i - 1).sequence > squeezedThrough; --i)
                    lines.squeeze(i - 1);
                squeezedThrough = lines.empty() ? squeezedThrough : lines.back().sequence;
                keepWaiting();
                // The next line handed over is the next try; one handed over during this one
                // is that line.
                due = nextSequence - 1 > newestBefore;
            }
            changed.notify_all();
            if (const auto tell = onChange) {
                telling = true;
                lock.unlock();
                tell();
                lock.lock();
                telling = false;
                changed.notify_all();
            }
        }
    }
};

LogWriter::LogWriter(Options options)
    : m_state(std::make_shared<State>(options)) {
    State& s = *m_state;
    std::vector<WaitingLine> earlier = s.keep.load();
    if (!earlier.empty()) {
        s.nextSequence = earlier.back().sequence + 1;
        s.keptThrough = earlier.back().sequence;
        s.lines.pushFront(std::move(earlier));
        s.due = true;
    }
    m_thread = std::thread([state = m_state] { state->run(); });
}

LogWriter::~LogWriter() {
    quit(std::chrono::seconds(5));
}

void LogWriter::write(const QString& path, QByteArray bytes, std::int64_t takenMs) {
    {
        const std::lock_guard lock(m_state->mutex);
        State& s = *m_state;
        if (s.stopping)
            return;
        s.lines.push({s.nextSequence++, takenMs, path, std::move(bytes)});
        s.due = true;
    }
    m_state->changed.notify_all();
}

LogStatus LogWriter::status() const {
    const std::lock_guard lock(m_state->mutex);
    const State& s = *m_state;
    LogStatus status;
    status.dropped = s.lines.dropped();
    const bool stalled = s.busy && std::chrono::steady_clock::now() - s.busySince >= s.stalledAfter;
    if ((s.failing || stalled) && !s.lines.empty()) {
        status.waiting = s.lines.size();
        status.sinceMs = s.lines.front().takenMs;
        // Copies of their own: the window keeps them long after the writer has let its own go.
        const QString& path = s.failing ? s.failedPath : s.lines.front().path;
        status.path = QString(path.constData(), path.size());
        status.reason = s.failing ? QString(s.reason.constData(), s.reason.size())
                                  : QStringLiteral("The disk does not answer");
    }
    return status;
}

void LogWriter::setOnChange(std::function<void()> onChange) {
    const std::lock_guard lock(m_state->mutex);
    m_state->onChange = std::move(onChange);
}

bool LogWriter::waitUntilTried(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_state->mutex);
    State& s = *m_state;
    return s.changed.wait_for(
        lock, deadline, [&s] { return s.abandoned || (!s.busy && (!s.due || s.lines.empty())); });
}

void LogWriter::quit(std::chrono::milliseconds deadline) {
    State& s = *m_state;
    {
        std::unique_lock lock(s.mutex);
        if (s.stopping)
            return;
        // The window that listens may be going: a quit tells nobody, and waits out a telling
        // already under way.
        s.onChange = nullptr;
        s.changed.wait(lock, [&s] { return !s.telling; });
        s.due = !s.lines.empty();
    }
    s.changed.notify_all();
    const bool tried = waitUntilTried(deadline);
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.due = false;
    if (!tried) {
        // The disk holds the writer: it is left to finish its call alone, and the lines it
        // could not write are kept for the next run from here.
        s.abandoned = true;
        s.keepWaiting();
    }
    lock.unlock();
    s.changed.notify_all();
    if (m_thread.joinable()) {
        if (tried)
            m_thread.join();
        else
            m_thread.detach();
    }
}

} // namespace vesta::files
