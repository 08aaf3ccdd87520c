#include "core/port_connection.h"

namespace vesta::core {

using link::kMaxDword;
using link::LineSettings;

namespace {

constexpr LineSettings kBoardLine{19200, 8, 0, 0};

// Steps 5 to 8 of an attempt. Each one may fail on its own; the caller releases the port then,
// so a port is never left held, nor read, with the driver's own settings and timeouts.
bool configure(SerialPort& port) {
    auto settings = port.readLineSettings();
    if (!settings) {
        return false;
    }
    settings->baudRate = kBoardLine.baudRate;
    settings->byteSize = kBoardLine.byteSize;
    settings->parity = kBoardLine.parity;
    settings->stopBits = kBoardLine.stopBits;
    if (!port.applyLineSettings(*settings)) {
        return false;
    }

    auto timeouts = port.readTimeouts();
    if (!timeouts) {
        return false;
    }
    // Together these make every read return at once with whatever has arrived; the write
    // time-outs stay as the driver reported them.
    timeouts->readInterval = kMaxDword;
    timeouts->readTotalMultiplier = 0;
    timeouts->readTotalConstant = 0;
    return port.applyTimeouts(*timeouts);
}

} // namespace

bool openPort(SerialPort& port, const std::string& name, ConnectionControls& controls,
              TimeOrigin origin) {
    controls.setIndicator(Indicator::Trying);
    if (origin == TimeOrigin::Restart) {
        controls.markStart();
    }

    // Opening the same device again would fail (it is held exclusively) and the open one would
    // be lost, blocked until the program ends; so a new attempt starts from a released port.
    if (port.isOpen()) {
        port.close();
    }

    if (!port.open(name)) {
        return false;
    }
    if (!configure(port)) {
        port.close();
        return false;
    }

    controls.setRetryTimerEnabled(false);
    controls.setPollTimerEnabled(true);
    controls.setIndicator(Indicator::Open);
    return true;
}

void releaseLostPort(SerialPort& port, ConnectionControls& controls) {
    // Released at once: a node that comes back under the same name can then be opened, and a
    // descriptor left on a hung-up line would read nothing for ever.
    port.close();
    controls.setPollTimerEnabled(false);
    controls.setIndicator(Indicator::Trying);
    controls.setRetryTimerEnabled(true);
}

void closePort(SerialPort& port, ConnectionControls& controls) {
    controls.setPollTimerEnabled(false);
    if (port.isOpen()) {
        port.close();
    }
    controls.setIndicator(Indicator::Closed);
}

} // namespace vesta::core
