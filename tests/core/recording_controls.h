#pragma once

#include "core/port_connection.h"

#include <string>
#include <vector>

namespace vesta::test {

// Stands in for the window: keeps the indicator and both timers as a window would, and writes
// every call into a log that a test can share with a fake port.
class RecordingControls final : public core::ConnectionControls {
public:
    explicit RecordingControls(std::vector<std::string>& log)
        : m_log(log) {}

    void setIndicator(core::Indicator colour) override {
        indicator = colour;
        m_log.push_back(std::string("indicator ") + colourName(colour));
    }
    void markStart() override {
        ++starts;
        m_log.push_back("markStart");
    }
    void setRetryTimerEnabled(bool enabled) override {
        retryTimer = enabled;
        m_log.push_back(enabled ? "retry on" : "retry off");
    }
    void setPollTimerEnabled(bool enabled) override {
        pollTimer = enabled;
        m_log.push_back(enabled ? "poll on" : "poll off");
    }

    static const char* colourName(core::Indicator colour) {
        switch (colour) {
        case core::Indicator::Closed:
            return "white";
        case core::Indicator::Trying:
            return "red";
        case core::Indicator::Open:
            return "green";
        }
        return "?";
    }

    // As the window is created: white, both timers running.
    core::Indicator indicator = core::Indicator::Closed;
    bool retryTimer = true;
    bool pollTimer = true;
    int starts = 0;

private:
    std::vector<std::string>& m_log;
};

} // namespace vesta::test
