#pragma once

#include "link/serial_port.h"

#include <string>

namespace vesta::link {

// Colour of the connection indicator: white closed, red trying or failed, green open.
enum class Indicator { White, Red, Green };

// What opening and closing the port drive in the window.
class ConnectionControls {
public:
    virtual ~ConnectionControls() = default;
    virtual void setIndicator(Indicator colour) = 0;
    // Restarts the elapsed-time origin (the window's SegnaInizio).
    virtual void markStart() = 0;
    virtual void setRetryTimerEnabled(bool enabled) = 0;
    virtual void setPollTimerEnabled(bool enabled) = 0;
};

// Whether an opening attempt restarts the elapsed-time origin. A new acquisition does; an
// attempt that takes up again a board that went away keeps its time axis going.
enum class TimeOrigin { Restart, Keep };

// One opening attempt on the device called name: red, new time origin (unless kept), open,
// configure 19200 8N1 with reads that return at once, then stop retrying, start polling and turn
// green. An attempt that fails at any step leaves the indicator red, the timers untouched and no
// device held. A port that is already open is closed first, so its handle is never lost.
// True when the port is open at the end.
bool openPort(SerialPort& port, const std::string& name, ConnectionControls& controls,
              TimeOrigin origin = TimeOrigin::Restart);

// The device went away under the open port: releases it, turns the indicator red, stops
// polling (nothing can come until it is back) and starts the opening attempts again.
void releaseLostPort(SerialPort& port, ConnectionControls& controls);

// Stops polling, releases the port if one is open, turns the indicator white.
void closePort(SerialPort& port, ConnectionControls& controls);

} // namespace vesta::link
