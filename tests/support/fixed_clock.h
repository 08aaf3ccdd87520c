#pragma once

#include "app/clock.h"

namespace vesta::test {

// A clock that reads whatever the test last set.
class FixedClock final : public app::Clock {
public:
    explicit FixedClock(QDateTime at)
        : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }
    void set(QDateTime at) { m_at = std::move(at); }
    void set(int year, int month, int day, int hour, int minute, int second) {
        m_at = QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    }

private:
    QDateTime m_at;
};

} // namespace vesta::test
