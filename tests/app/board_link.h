#pragma once

#include "link/sensor_frame.h"
#include "tests/support/pty_pair.h"

#include <QDeadlineTimer>
#include <QThread>
#include <array>
#include <cstdint>
#include <sys/ioctl.h>
#include <vector>

namespace vesta::test {

// A frame as the board sends it, with five readings.
inline link::FrameBytes sensorFrame(std::array<std::uint16_t, 5> readings) {
    link::FrameBytes frame{};
    frame[0] = link::kStartMarker;
    frame[1] = 0x55;
    for (std::size_t k = 0; k < readings.size(); ++k) {
        frame[2 + 2 * k] = static_cast<std::uint8_t>(readings[k] & 0xFF);
        frame[3 + 2 * k] = static_cast<std::uint8_t>(readings[k] >> 8);
    }
    frame[12] = link::kSecondMarker;
    frame[13] = 0x0D;
    frame[14] = 0x0A;
    frame[15] = 0x00;
    return frame;
}

// Writes bytes as the board would and waits until the terminal holds at least that many, so
// the next poll is sure to see them all.
inline bool sendAndSettle(PtyPair& board, std::span<const std::uint8_t> bytes) {
    int before = 0;
    ::ioctl(board.slaveFd(), FIONREAD, &before);
    if (!board.write(bytes)) {
        return false;
    }
    const QDeadlineTimer deadline(5000);
    int queued = 0;
    while (!deadline.hasExpired()) {
        if (::ioctl(board.slaveFd(), FIONREAD, &queued) == 0 &&
            queued >= before + static_cast<int>(bytes.size())) {
            return true;
        }
        QThread::msleep(1);
    }
    return false;
}

} // namespace vesta::test
