#pragma once

// Private to net/: when a transfer that has no time limits of its own counts as stalled.

#include "net/transfer_limits.h"

#include <cstdint>

namespace vesta::net::detail {

// Says when a transfer should be given up. Times are milliseconds of any steady clock.
// Before the server has the request: once the connect time-out has passed since startMs.
// After: once a stretch of stallSeconds has moved fewer bytes than the stall rate asks.
// Each stretch that moves enough starts the next, so a slow but live transfer goes on.
class StallRule {
public:
    StallRule(const TransferLimits& limits, std::uint64_t startMs)
        : m_connectMs(static_cast<std::uint64_t>(limits.connectTimeoutSeconds) * 1000)
        , m_stallMs(static_cast<std::uint64_t>(limits.stallSeconds) * 1000)
        , m_bytesPerSecond(static_cast<std::uint64_t>(limits.stallBytesPerSecond))
        , m_start(startMs)
        , m_stretchStart(startMs) {}

    // The server has the request: from now on the stall rate applies.
    void connected(std::uint64_t nowMs) {
        if (!m_connected) {
            m_connected = true;
            m_stretchStart = nowMs;
            m_stretchBytes = 0;
        }
    }

    // True when the transfer should be given up; bytes is the total moved so far. Call it
    // whenever there is news or a moment to look.
    bool stalled(std::uint64_t nowMs, std::uint64_t bytes) {
        if (!m_connected) {
            return nowMs - m_start >= m_connectMs;
        }
        const std::uint64_t stretch = nowMs - m_stretchStart;
        if (stretch < m_stallMs) {
            return false;
        }
        if ((bytes - m_stretchBytes) * 1000 < m_bytesPerSecond * stretch) {
            return true;
        }
        m_stretchStart = nowMs;
        m_stretchBytes = bytes;
        return false;
    }

private:
    std::uint64_t m_connectMs;
    std::uint64_t m_stallMs;
    std::uint64_t m_bytesPerSecond;
    std::uint64_t m_start;
    std::uint64_t m_stretchStart;
    std::uint64_t m_stretchBytes = 0;
    bool m_connected = false;
};

} // namespace vesta::net::detail
