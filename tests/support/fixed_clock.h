#pragma once

#include "app/clock.h"

#include <cstdint>

namespace vesta::test {

// A clock that reads whatever the test last set. Its steady count goes with the date and time,
// as a clock nobody sets does, until the test steps the date and time alone.
class FixedClock final : public core::Clock {
public:
    explicit FixedClock(QDateTime at)
        : m_at(std::move(at)) {}
    core::ClockReading read() const override {
        const QDateTime at = now();
        return app::clockReading(at, at.toMSecsSinceEpoch() + m_stepped);
    }
    // The date and time a reading finds, as a reading does.
    QDateTime now() const {
        const QDateTime at = m_at;
        m_at = m_at.addMSecs(m_eachReading);
        return at;
    }

    // Time has passed up to this moment: both readings move on together.
    void set(QDateTime at) { m_at = std::move(at); }
    void set(int year, int month, int day, int hour, int minute, int second) {
        set(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
    }
    // The date and time are set to this, by hand or by a time server: the steady count stays.
    void step(QDateTime at) {
        m_stepped += m_at.toMSecsSinceEpoch() - at.toMSecsSinceEpoch();
        m_at = std::move(at);
    }

    // From now on every reading of the date and time finds the clock this much further on, as a
    // running clock does between two readings.
    void moveOnEachReading(std::int64_t msecs) { m_eachReading = msecs; }

private:
    mutable QDateTime m_at;
    std::int64_t m_eachReading = 0;
    // How far all the steps so far moved the date and time, taken off again for the steady count.
    std::int64_t m_stepped = 0;
};

} // namespace vesta::test
