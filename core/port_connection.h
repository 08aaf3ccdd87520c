#pragma once

#include "link/serial_port.h"

#include <string>

namespace vesta::core {

using link::SerialPort;

// What the connection indicator tells: no attempt made yet or closed, an attempt under way or
// failed, the port open and configured.
enum class Indicator { Closed, Trying, Open };

// What opening and closing the port drive: the indicator, the time origin and the two timers.
class ConnectionControls {
public:
    virtual ~ConnectionControls() = default;
    virtual void setIndicator(Indicator state) = 0;
    // Restarts the elapsed-time origin.
    virtual void markStart() = 0;
    virtual void setRetryTimerEnabled(bool enabled) = 0;
    virtual void setPollTimerEnabled(bool enabled) = 0;
};

// Whether an opening attempt restarts the elapsed-time origin. A new acquisition does; an
// attempt that takes up again a board that went away keeps its time axis going.
enum class TimeOrigin { Restart, Keep };

// One opening attempt on the device called name: trying, new time origin (unless kept), open,
// configure 19200 8N1 with reads that return at once, then stop retrying, start polling and show
// open. An attempt that fails at any step leaves the indicator trying, the timers untouched and no
// device held. A port that is already open is closed first, so its handle is never lost.
// True when the port is open at the end.
bool openPort(SerialPort& port, const std::string& name, ConnectionControls& controls,
              TimeOrigin origin = TimeOrigin::Restart);

// The device went away under the open port: releases it, shows trying, stops
// polling (nothing can come until it is back) and starts the opening attempts again.
void releaseLostPort(SerialPort& port, ConnectionControls& controls);

// Stops polling, releases the port if one is open, shows closed.
void closePort(SerialPort& port, ConnectionControls& controls);

} // namespace vesta::core
