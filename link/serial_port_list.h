#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesta::link {

// One serial port the computer has, as the port box offers it.
struct SerialPortEntry {
    // What goes into the box: the port's name exactly as it is opened, in UTF-8 as the port
    // takes names.
    std::string name;
    // Shown beside the name: the device a stable name leads to on Linux, the driver's device on
    // Windows; empty when there is nothing more to say.
    std::string detail;

    bool operator==(const SerialPortEntry&) const = default;
};

using SerialPortList = std::vector<SerialPortEntry>;
using SerialPortLister = std::function<SerialPortList()>;

// The serial ports of this computer, in the order the box offers them: the device tree under
// "/" on Linux, the system's list of COM ports on Windows.
SerialPortList listSystemSerialPorts();

// The serial ports of a Linux device tree whose /dev and /sys lie under root ("/" for this
// computer). In this order, each group sorted by naturalLess:
// - the stable names in dev/serial/by-id, with the device each leads to as the detail; a name
//   whose device has gone is left out;
// - dev/ttyUSB<n>, then dev/ttyACM<n>;
// - dev/ttyS<n> when sys/class/tty/ttyS<n> has a device behind it whose UART the kernel found:
//   its "type" is not 0. The serial driver makes a number of ttyS entries whether or not there
//   is a UART at their addresses, and those placeholders, type 0 ("unknown"), cannot be opened
//   as a port.
// Nothing here opens a device: only directory entries, links and sysfs attributes are read.
SerialPortList listDevicePorts(const std::filesystem::path& root);

// Orders names the way people count: runs of digits compare by their value, so ttyUSB2 comes
// before ttyUSB10. Names equal in that sense ("ttyS01", "ttyS1") fall back to plain order, so
// that the order is strict.
bool naturalLess(std::string_view a, std::string_view b);

// The name CreateFileA needs for a port the system lists: COM1 to COM9 as they are, any other
// (COM10 and up, or a driver's own name) in the device namespace, \\.\COM10.
std::string win32PortPath(std::string_view portName);

// The Windows list from what the system's table holds: each entry's name as the table gives it
// (COM3) and its driver's device (\Device\Serial0). Sorted by port name, names made openable.
SerialPortList win32PortList(SerialPortList fromTable);

} // namespace vesta::link
