#pragma once

#include "link/sensor_frame.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/pty_pair.h"

#include <QDeadlineTimer>
#include <QThread>
#include <array>
#include <cstdint>
#include <sys/ioctl.h>
#include <vector>

namespace vesta::test {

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
