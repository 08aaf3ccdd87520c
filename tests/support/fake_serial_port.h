#pragma once

#include "link/serial_port.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vesta::test {

// A serial port in memory. It records every call that acts on the port, in order, lets a test
// make any one step fail, hands out queued chunks on read and counts the handles it holds, so a
// test can show that none is ever lost. isOpen() is a question, not a step, and is not recorded.
class FakeSerialPort final : public link::SerialPort {
public:
    enum class Step {
        Open,
        ReadLineSettings,
        ApplyLineSettings,
        ReadTimeouts,
        ApplyTimeouts,
        Read,
        Close,
    };
    static constexpr std::size_t kStepCount = 7;

    struct Call {
        Step step = Step::Open;
        std::string name;              // Open: the name as passed
        link::LineSettings settings{}; // ApplyLineSettings: what was asked for
        link::PortTimeouts timeouts{}; // ApplyTimeouts: what was asked for
        std::size_t requested = 0;     // Read: the room offered
        bool succeeded = false;
    };

    static std::string_view stepName(Step step) {
        switch (step) {
        case Step::Open:
            return "open";
        case Step::ReadLineSettings:
            return "readLineSettings";
        case Step::ApplyLineSettings:
            return "applyLineSettings";
        case Step::ReadTimeouts:
            return "readTimeouts";
        case Step::ApplyTimeouts:
            return "applyTimeouts";
        case Step::Read:
            return "read";
        case Step::Close:
            return "close";
        }
        return "?";
    }
    // How a step shows in a test's name and in its failure messages.
    friend void PrintTo(Step step, std::ostream* out) { *out << stepName(step); }

    // --- what the test sets up ------------------------------------------------------------

    // When set, only this exact name opens; otherwise any name but the empty one does.
    void setDeviceName(std::string name) { m_deviceName = std::move(name); }
    // An absent device fails every open, as a board that is not plugged in.
    void setPresent(bool present) { m_present = present; }
    // Makes every later call of that step fail until cleared.
    void setFailing(Step step, bool failing = true) { m_failing[index(step)] = failing; }
    void clearFailures() { m_failing.fill(false); }

    // What the driver reports before anything is applied; applying changes it.
    void setDriverSettings(const link::LineSettings& settings) { m_driverSettings = settings; }
    void setDriverTimeouts(const link::PortTimeouts& timeouts) { m_driverTimeouts = timeouts; }
    const link::LineSettings& driverSettings() const { return m_driverSettings; }
    const link::PortTimeouts& driverTimeouts() const { return m_driverTimeouts; }

    // Chunks are handed out in order, one per read; a chunk larger than the room offered is
    // split and its rest delivered by the next read. An empty queue reads 0 bytes.
    void queueChunk(std::vector<std::uint8_t> bytes) {
        m_chunks.push_back(Chunk{std::move(bytes)});
    }
    // The read that reaches this place in the queue fails.
    void queueReadFailure() { m_chunks.push_back(Chunk{{}, true}); }
    std::size_t queuedChunks() const { return m_chunks.size(); }

    // Called after every recorded call, with the call; lets a test keep one log of the port's
    // steps together with other events.
    void onCall(std::function<void(const Call&)> observer) { m_observer = std::move(observer); }

    // --- what the test looks at -----------------------------------------------------------

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Step> steps() const {
        std::vector<Step> steps;
        steps.reserve(m_calls.size());
        for (const Call& call : m_calls) {
            steps.push_back(call.step);
        }
        return steps;
    }
    void clearCalls() { m_calls.clear(); }

    // Handles held right now (0 or 1) and over the port's life.
    int openHandles() const { return m_open ? 1 : 0; }
    int handlesOpened() const { return m_opened; }
    int handlesClosed() const { return m_closed; }
    const std::string& openName() const { return m_openName; }

    // --- link::SerialPort ------------------------------------------------------------------

    bool open(const std::string& name) override {
        const bool ok = !failing(Step::Open) && !m_open && m_present && !name.empty() &&
                        (!m_deviceName || *m_deviceName == name);
        if (ok) {
            m_open = true;
            m_openName = name;
            ++m_opened;
        }
        Call call = simpleCall(Step::Open, ok);
        call.name = name;
        record(std::move(call));
        return ok;
    }

    bool isOpen() const override { return m_open; }

    std::optional<link::LineSettings> readLineSettings() override {
        const bool ok = m_open && !failing(Step::ReadLineSettings);
        record(simpleCall(Step::ReadLineSettings, ok));
        if (!ok) {
            return std::nullopt;
        }
        return m_driverSettings;
    }

    bool applyLineSettings(const link::LineSettings& settings) override {
        const bool ok = m_open && !failing(Step::ApplyLineSettings);
        if (ok) {
            m_driverSettings = settings;
        }
        Call call = simpleCall(Step::ApplyLineSettings, ok);
        call.settings = settings;
        record(std::move(call));
        return ok;
    }

    std::optional<link::PortTimeouts> readTimeouts() override {
        const bool ok = m_open && !failing(Step::ReadTimeouts);
        record(simpleCall(Step::ReadTimeouts, ok));
        if (!ok) {
            return std::nullopt;
        }
        return m_driverTimeouts;
    }

    bool applyTimeouts(const link::PortTimeouts& timeouts) override {
        const bool ok = m_open && !failing(Step::ApplyTimeouts);
        if (ok) {
            m_driverTimeouts = timeouts;
        }
        Call call = simpleCall(Step::ApplyTimeouts, ok);
        call.timeouts = timeouts;
        record(std::move(call));
        return ok;
    }

    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        std::optional<std::size_t> delivered;
        if (m_open && !failing(Step::Read)) {
            delivered = deliver(into);
        }
        Call call = simpleCall(Step::Read, delivered.has_value());
        call.requested = into.size();
        record(std::move(call));
        return delivered;
    }

    void close() override {
        const bool wasOpen = m_open;
        if (wasOpen) {
            m_open = false;
            m_openName.clear();
            ++m_closed;
        }
        record(simpleCall(Step::Close, wasOpen));
    }

private:
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        bool fails = false;
    };

    static std::size_t index(Step step) { return static_cast<std::size_t>(step); }
    bool failing(Step step) const { return m_failing[index(step)]; }

    static Call simpleCall(Step step, bool succeeded) {
        Call call;
        call.step = step;
        call.succeeded = succeeded;
        return call;
    }

    void record(Call call) {
        m_calls.push_back(std::move(call));
        if (m_observer) {
            m_observer(m_calls.back());
        }
    }

    std::optional<std::size_t> deliver(std::span<std::uint8_t> into) {
        if (m_chunks.empty()) {
            return std::size_t{0};
        }
        Chunk& chunk = m_chunks.front();
        if (chunk.fails) {
            m_chunks.pop_front();
            return std::nullopt;
        }
        const std::size_t count = std::min(into.size(), chunk.bytes.size());
        std::copy_n(chunk.bytes.begin(), count, into.begin());
        chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + static_cast<long>(count));
        if (chunk.bytes.empty()) {
            m_chunks.pop_front();
        }
        return count;
    }

    std::optional<std::string> m_deviceName;
    bool m_present = true;
    std::array<bool, kStepCount> m_failing{};
    link::LineSettings m_driverSettings{9600, 7, 2, 2};
    link::PortTimeouts m_driverTimeouts{10, 20, 30, 40, 50};
    std::deque<Chunk> m_chunks;
    std::function<void(const Call&)> m_observer;
    std::vector<Call> m_calls;
    bool m_open = false;
    std::string m_openName;
    int m_opened = 0;
    int m_closed = 0;
};

} // namespace vesta::test
