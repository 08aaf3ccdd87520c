#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesta::link {

// One serial port the computer has, as the port box offers it.
struct SerialPortEntry {
    // What goes into the box: the name exactly as the port opens it, in UTF-8.
    std::string name;
    // Shown beside the name: the device a stable name leads to on Linux, the driver's device on
    // Windows. Empty when there is nothing more to say.
    std::string detail;
    // When not empty, shown instead of the name and detail: Windows' name for the port, which
    // carries the port name ("USB-SERIAL CH340 (COM12)").
    std::string label = {};

    bool operator==(const SerialPortEntry&) const = default;
};

using SerialPortList = std::vector<SerialPortEntry>;
using SerialPortLister = std::function<SerialPortList()>;

// This computer's serial ports, in the box's order: listDevicePorts("/") on Linux, the
// system's COM ports on Windows.
SerialPortList listSystemSerialPorts();

// The serial ports of a Linux tree whose /dev and /sys lie under root. Opens no device: it
// reads only directory entries, links and sysfs attributes. In this order, each group sorted by
// naturalLess:
// - the stable names in dev/serial/by-id, the device each leads to as detail; a name whose
//   device has gone is left out;
// - dev/ttyUSB<n>, then dev/ttyACM<n>;
// - dev/ttyS<n> when sys/class/tty/ttyS<n> has a device whose "type" is not 0. The driver makes
//   ttyS placeholders of type 0 ("unknown") with no UART behind them; they cannot be opened.
SerialPortList listDevicePorts(const std::filesystem::path& root);

// Orders names as people count: runs of digits compare by value, so ttyUSB2 comes before
// ttyUSB10. Names equal that way ("ttyS01", "ttyS1") fall back to plain order, so it is strict.
bool naturalLess(std::string_view a, std::string_view b);

// The name CreateFileA gets for a port name as typed or picked. A COM name of any case and
// number, with or without a trailing colon ("COM12", "com3", "COM12:"), becomes \\.\COM12,
// since CreateFileA finds only COM1 to COM9 by bare name. A name already in that namespace, and
// any other, is passed on as it is.
std::string win32DevicePath(std::string_view name);

// True when the name is "COM" followed by a number and nothing else, as Windows names ports.
bool isComPortName(std::string_view name);

// One device of Windows' Ports class as SetupAPI describes it. Either field may be empty.
struct PortDevice {
    // The port name in the device key (COM12).
    std::string portName;
    // "USB-SERIAL CH340 (COM12)".
    std::string friendlyName;
};

// The Windows list: one row per port name whatever its case, the first given kept, sorted as
// people count (COM2 before COM10).
// - Each device with a COM port name gives a row labelled by its friendly name, with the port
//   name in brackets after it unless already there. Other devices (printer ports) are left out.
// - Each port of fromTable (the registry's SERIALCOMM: port name and driver's device) that no
//   device gave is added as the table has it, so a port SetupAPI does not know is still offered.
// COM names are offered bare, since the port opens them in the device namespace; any other name
// from the table is offered in that namespace.
SerialPortList win32PortList(const std::vector<PortDevice>& devices, SerialPortList fromTable);

} // namespace vesta::link
