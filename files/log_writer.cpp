#include "files/log_writer.h"

#include "files/text_file.h"

#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vesta::files {

namespace {

// How long a quit waits for the copy in the data folder to take what still waits.
constexpr std::chrono::seconds kKeeperPatience{2};

} // namespace

struct LogWriter::State {
    explicit State(const Options& options)
        : lines(options.capacity)
        , stalledAfter(options.stalledAfter)
        , keep(options.keepFolder) {}

    mutable std::mutex mutex;
    std::condition_variable changed;
    WaitingLines lines;
    const std::chrono::milliseconds stalledAfter;
    std::uint64_t nextSequence = 1;
    // Lines up to this one hold no more memory than their bytes need.
    std::uint64_t squeezedThrough = 0;
    // Something is there to try: a new line, or the rest of a backlog that goes in.
    bool due = false;
    bool busy = false;
    std::chrono::steady_clock::time_point busySince;
    // The run being written while busy, and the log's length before it once that is known.
    std::uint64_t runFirst = 0;
    std::uint64_t runLast = 0;
    QString runPath;
    std::int64_t runLogSize = 0;
    bool runLogSizeKnown = false;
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

    // The data folder's copy is the keeper's: a thread of its own writes it, with this lock
    // held and the state's let go, so that neither a hung log disk nor a hung data folder holds
    // up the window. Taken before the state's lock, never while holding it.
    std::mutex keepMutex;
    WaitingFile keep;
    // Lines up to this one are in the copy; made 0, with a new generation, once all went in.
    std::uint64_t keptThrough = 0;
    std::uint64_t keepGeneration = 0;
    // The copy holds lines, or may: it is to go once every line is in.
    bool copyHoldsLines = false;
    // What the keeper is asked to do: keep the lines not yet kept; remove the copy.
    bool keepDue = false;
    bool clearDue = false;
    // The current write has outlasted the writer's patience and its lines are being kept.
    bool stallKept = false;
    bool keeperBusy = false;
    bool keeperDone = false;

    // Every line handed over has had its attempt.
    bool writerIdle() const { return !busy && (!due || lines.empty()); }
    bool hasUnkept() const { return !lines.empty() && lines.back().sequence > keptThrough; }
    bool keeperIdle() const {
        return !keeperBusy && !(keep.enabled() && (clearDue || (keepDue && hasUnkept())));
    }
    bool stalled(std::chrono::steady_clock::time_point now) const {
        return busy && now - busySince >= stalledAfter;
    }

    // Before a run goes in: a run with kept lines is marked first, so that a crash or a hang in
    // the middle of the write leaves the next start able to tell which of them reached the log.
    void markRunIfKept(std::unique_lock<std::mutex>& lock, std::uint64_t first, std::uint64_t last,
                       const QString& path, std::int64_t logSize) {
        if (!keep.enabled() || (first > keptThrough && !keeperBusy))
            return;
        lock.unlock();
        {
            const std::lock_guard keeping(keepMutex);
            std::uint64_t through = 0;
            {
                const std::lock_guard reading(mutex);
                through = keptThrough;
            }
            if (first <= through)
                keep.markWriting(first, std::min(last, through), path, logSize);
        }
        lock.lock();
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
            const std::uint64_t newestBefore = nextSequence - 1;
            busy = true;
            busySince = std::chrono::steady_clock::now();
            stallKept = false;
            runFirst = first;
            runLast = last;
            runPath = path;
            runLogSizeKnown = false;
            const bool keeping = keep.enabled();
            // The keeper times the write from here.
            changed.notify_all();
            lock.unlock();

            const std::int64_t logSize = keeping ? QFileInfo(path).size() : 0;
            lock.lock();
            runLogSize = logSize;
            runLogSizeKnown = true;
            markRunIfKept(lock, first, last, path, logSize);
            lock.unlock();
            const LinesResult result = appendWholeLines(path, run);

            lock.lock();
            busy = false;
            runLogSizeKnown = false;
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
                    clearDue = clearDue || copyHoldsLines || keeperBusy;
                    keptThrough = 0;
                    ++keepGeneration;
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
                keepDue = true;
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

    // The keeper: lines that wait go into the data folder's copy as soon as an attempt failed
    // or the write under way has outlasted the writer's patience, and at a quit.
    void keepRun() {
        std::unique_lock lock(mutex);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            if (busy && !stallKept && stalled(now)) {
                stallKept = true;
                keepDue = true;
            }
            if (keeperIdle()) {
                if (keepDue) {
                    // Whoever waits for the lines to be kept learns that nothing more will be.
                    keepDue = false;
                    changed.notify_all();
                }
                if (stopping) {
                    keeperDone = true;
                    changed.notify_all();
                    return;
                }
                if (busy && !stallKept)
                    changed.wait_until(lock, busySince + stalledAfter);
                else
                    changed.wait(lock);
                continue;
            }
            keepOnce(lock);
        }
    }

    void keepOnce(std::unique_lock<std::mutex>& lock) {
        const bool clearFirst = clearDue;
        clearDue = false;
        if (clearFirst)
            copyHoldsLines = false;
        const std::uint64_t generation = keepGeneration;
        // A long refusal would grow the copy without end: past twice the room, made afresh;
        // never while a run is written, whose mark would go with it.
        const bool afresh =
            !clearFirst && !busy && keep.recordCount() > 2 * lines.size() + kRunLines;
        std::vector<WaitingLine> taken;
        for (std::size_t i = lines.size(); i > 0; --i) {
            const WaitingLine& line = lines.at(i - 1);
            if (!afresh && line.sequence <= keptThrough)
                break;
            taken.push_back(line);
        }
        std::reverse(taken.begin(), taken.end());
        keepDue = false;
        keeperBusy = true;
        lock.unlock();

        {
            const std::lock_guard keeping(keepMutex);
            if (clearFirst)
                keep.clear();
            std::vector<const WaitingLine*> records;
            records.reserve(taken.size());
            for (const WaitingLine& line : taken)
                records.push_back(&line);
            bool kept = records.empty();
            if (!records.empty())
                kept = afresh ? keep.rewrite(records) : keep.append(records);
            std::uint64_t first = 0;
            std::uint64_t through = 0;
            QString path;
            std::int64_t logSize = 0;
            {
                const std::lock_guard updating(mutex);
                if (kept && !taken.empty()) {
                    copyHoldsLines = true;
                    if (generation == keepGeneration)
                        keptThrough = std::max(keptThrough, taken.back().sequence);
                }
                // A run already under way whose lines are now kept is marked here, since its
                // writer may be inside the write.
                if (busy && runLogSizeKnown && runFirst <= keptThrough) {
                    first = runFirst;
                    through = std::min(runLast, keptThrough);
                    path = runPath;
                    logSize = runLogSize;
                }
            }
            if (through != 0)
                keep.markWriting(first, through, path, logSize);
        }

        lock.lock();
        keeperBusy = false;
        changed.notify_all();
    }
};

LogWriter::LogWriter(Options options)
    : m_state(std::make_shared<State>(options)) {
    State& s = *m_state;
    std::vector<WaitingLine> earlier = s.keep.load();
    if (!earlier.empty()) {
        s.nextSequence = earlier.back().sequence + 1;
        s.keptThrough = earlier.back().sequence;
        s.copyHoldsLines = true;
        s.lines.pushFront(std::move(earlier));
        s.due = true;
    }
    m_thread = std::thread([state = m_state] { state->run(); });
    m_keeper = std::thread([state = m_state] { state->keepRun(); });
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
        // Behind a write that does not come back, each line is kept as it comes.
        if (s.busy && s.stallKept)
            s.keepDue = true;
    }
    m_state->changed.notify_all();
}

LogStatus LogWriter::status() const {
    const std::lock_guard lock(m_state->mutex);
    const State& s = *m_state;
    LogStatus status;
    status.dropped = s.lines.dropped();
    const bool stalled = s.stalled(std::chrono::steady_clock::now());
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
    return s.changed.wait_for(lock, deadline,
                              [&s] { return s.abandoned || (s.writerIdle() && s.keeperIdle()); });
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
    std::unique_lock lock(s.mutex);
    const bool tried = s.changed.wait_for(lock, deadline, [&s] { return s.writerIdle(); });
    s.stopping = true;
    s.due = false;
    if (!tried) {
        // The disk holds the writer: it is left to finish its call alone, and the keeper keeps
        // the lines it could not write, with the mark of the write under way.
        s.abandoned = true;
    }
    s.keepDue = true;
    s.changed.notify_all();
    // The copy is on a disk of its own, which may hang as well: then what still waits is lost
    // with the program, and the window is not held up for it.
    const bool kept = s.changed.wait_for(lock, kKeeperPatience, [&s] { return s.keeperDone; });
    lock.unlock();
    if (m_keeper.joinable()) {
        if (kept)
            m_keeper.join();
        else
            m_keeper.detach();
    }
    if (m_thread.joinable()) {
        if (tried)
            m_thread.join();
        else
            m_thread.detach();
    }
}

} // namespace vesta::files
