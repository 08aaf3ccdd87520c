#pragma once

#include <QDateTime>
#include <cstdint>

namespace vesta::app {

// One reading of the local date and time. Tests hand the window a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// hour × 3600 + minute × 60 + second, 0 to 86399.
inline std::int32_t secondsOfDay(const QTime& time) {
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

} // namespace vesta::app
