#include "link/serial_port_list.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace vesta::link {

namespace fs = std::filesystem;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "ttyUSB12" with prefix "ttyUSB": the prefix followed by a number and nothing else.
bool isNumbered(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || !name.starts_with(prefix)) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       isDigit);
}

void sortNaturally(SerialPortList& ports) {
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return naturalLess(a.name, b.name);
    });
}

// The entries of one folder; a folder that is missing or unreadable has none. Errors are
// values here: a device that goes away while we look must not throw through the window.
std::vector<fs::directory_entry> entriesOf(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        entries.push_back(*it);
    }
    return entries;
}

// Whether the kernel found a UART behind ttySn: it has a device, and that device's port type is
// known. The 8250 driver registers its configured number of ports (often 4 or 32) whether or not
// anything answers at their addresses; the ones where nothing did keep type 0, PORT_UNKNOWN.
// Their device link does not tell them apart: before Linux 6.5 it led to the "serial8250"
// platform device, which also carries real legacy ports, and since then every port's leads to
// the serial-base bus, placeholder or not.
bool hasUart(const fs::path& root, const std::string& ttyName) {
    const fs::path tty = root / "sys/class/tty" / ttyName;
    std::error_code error;
    if (!fs::exists(tty / "device", error)) {
        return false;
    }
    std::ifstream typeFile(tty / "type");
    long type = 0;
    if (!(typeFile >> type)) {
        // Every serial-core port has the attribute; without it all we know is the device.
        return true;
    }
    return type != 0;
}

SerialPortList stableNames(const fs::path& dev) {
    SerialPortList ports;
    for (const fs::directory_entry& entry : entriesOf(dev / "serial" / "by-id")) {
        std::error_code error;
        const fs::path device = fs::canonical(entry.path(), error);
        // A link left behind by a board that has just gone leads nowhere.
        if (error || fs::is_directory(device, error)) {
            continue;
        }
        const std::string name = entry.path().string();
        const std::string target = device.string();
        ports.push_back({name, target == name ? std::string() : target});
    }
    sortNaturally(ports);
    return ports;
}

} // namespace

bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the two numbers by value: without their leading zeros, the longer one is
            // the larger, and of two as long the first differing digit decides.
            while (i < a.size() && a[i] == '0') {
                ++i;
            }
            while (j < b.size() && b[j] == '0') {
                ++j;
            }
            const std::size_t digitsA = i;
            const std::size_t digitsB = j;
            while (i < a.size() && isDigit(a[i])) {
                ++i;
            }
            while (j < b.size() && isDigit(b[j])) {
                ++j;
            }
            const std::string_view numberA = a.substr(digitsA, i - digitsA);
            const std::string_view numberB = b.substr(digitsB, j - digitsB);
            if (numberA.size() != numberB.size()) {
                return numberA.size() < numberB.size();
            }
            if (numberA != numberB) {
                return numberA < numberB;
            }
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    const std::size_t restA = a.size() - i;
    const std::size_t restB = b.size() - j;
    if (restA != restB) {
        return restA < restB;
    }
    return a < b;
}

SerialPortList listDevicePorts(const fs::path& root) {
    const fs::path dev = root / "dev";
    SerialPortList ports = stableNames(dev);

    SerialPortList usb;
    SerialPortList acm;
    SerialPortList onBoard;
    for (const fs::directory_entry& entry : entriesOf(dev)) {
        // The name first: /dev holds a hundred or more entries, few of them serial ports, and
        // only those are worth a look at the file system.
        const std::string file = entry.path().filename().string();
        SerialPortList* group = isNumbered(file, "ttyUSB")   ? &usb
                                : isNumbered(file, "ttyACM") ? &acm
                                : isNumbered(file, "ttyS")   ? &onBoard
                                                             : nullptr;
        std::error_code error;
        if (group == nullptr || !entry.exists(error) || entry.is_directory(error) ||
            (group == &onBoard && !hasUart(root, file))) {
            continue;
        }
        group->push_back({entry.path().string(), {}});
    }
    for (SerialPortList* group : {&usb, &acm, &onBoard}) {
        sortNaturally(*group);
        ports.insert(ports.end(), group->begin(), group->end());
    }
    return ports;
}

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (sameIgnoringCase(text.substr(at, part.size()), part)) {
            return true;
        }
    }
    return false;
}

constexpr std::string_view kDeviceNamespace = "\\\\.\\";

} // namespace

bool isComPortName(std::string_view name) {
    return name.size() > 3 && sameIgnoringCase(name.substr(0, 3), "COM") &&
           std::all_of(name.begin() + 3, name.end(), isDigit);
}

std::string win32DevicePath(std::string_view name) {
    std::string_view port = name;
    if (port.ends_with(':')) {
        port.remove_suffix(1);
    }
    if (!isComPortName(port)) {
        return std::string(name);
    }
    std::string path(kDeviceNamespace);
    path += "COM";
    path += port.substr(3);
    return path;
}

SerialPortList win32PortList(const std::vector<PortDevice>& devices, SerialPortList fromTable) {
    SerialPortList ports;
    const auto known = [&ports](std::string_view name) {
        return std::find_if(ports.begin(), ports.end(), [name](const SerialPortEntry& port) {
            return sameIgnoringCase(port.name, name);
        });
    };
    for (const PortDevice& device : devices) {
        if (!isComPortName(device.portName) || known(device.portName) != ports.end()) {
            continue;
        }
        SerialPortEntry port{device.portName, {}, device.friendlyName};
        if (!port.label.empty() && !containsIgnoringCase(port.label, "(" + port.name + ")")) {
            port.label += " (" + port.name + ")";
        }
        ports.push_back(std::move(port));
    }
    for (SerialPortEntry& listed : fromTable) {
        const auto port = known(listed.name);
        if (port == ports.end()) {
            ports.push_back(std::move(listed));
        } else if (port->label.empty() && port->detail.empty()) {
            // A device without a friendly name: the table's driver's device is all there is.
            port->detail = std::move(listed.detail);
        }
    }
    sortNaturally(ports);
    // Any other name would be taken for a file in the working folder.
    for (SerialPortEntry& port : ports) {
        if (!isComPortName(port.name) && !port.name.starts_with(kDeviceNamespace)) {
            port.name.insert(0, kDeviceNamespace);
        }
    }
    return ports;
}

#ifndef _WIN32
SerialPortList listSystemSerialPorts() {
    return listDevicePorts("/");
}
#endif

} // namespace vesta::link
