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
    // Shown instead of the name and its detail when not empty: the name Windows gives the port
    // ("USB-SERIAL CH340 (COM12)"), which carries the port name itself.
    std::string label = {};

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

// The name CreateFileA is given for a port name as the user typed or picked it. A COM name, in
// any case, of any number, with or without a colon after it ("COM12", "com3", "COM12:"), goes
// into the device namespace as \\.\COM12: CreateFileA finds only COM1 to COM9 by their bare
// names. A name already in that namespace, and any other, is passed on as it is.
std::string win32DevicePath(std::string_view name);

// Whether the name is "COM" followed by a number and nothing else, as Windows names its ports.
bool isComPortName(std::string_view name);

// One device of Windows' Ports class as SetupAPI describes it: the port name kept in its device
// key (COM12) and its friendly name ("USB-SERIAL CH340 (COM12)"), either possibly empty.
struct PortDevice {
    std::string portName;
    std::string friendlyName;
};

// The Windows list. Each device whose port name is a COM name gives a row shown by its friendly
// name, with the port name put in brackets after it when the friendly name does not carry it
// already; devices of the class that are no COM port (printer ports) are left out. Each port of
// the system's table (the registry's SERIALCOMM: the port name and its driver's device) that no
// device gave is added as that table has it, so a port SetupAPI knows nothing of is still
// offered. One row for each port name, whatever its case, the first one given kept; sorted by
// port name as people count, so COM2 comes before COM10. COM names are offered as they are
// (the port opens them in the device namespace); any other name of the table in that namespace.
SerialPortList win32PortList(const std::vector<PortDevice>& devices, SerialPortList fromTable);

} // namespace vesta::link
