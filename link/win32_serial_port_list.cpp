#include "link/win32_serial_port_list.h"

// The Ports class's GUID is defined, not only declared, here.
#include <algorithm>
#include <array>
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

namespace vesta::link {

namespace {

// In UTF-8, as the port takes names: the port itself turns a name into the ANSI code page for
// CreateFileA, the one place that conversion is made.
std::string utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) {
        return {};
    }
    const int wide = static_cast<int>(length);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, wide, converted.data(), bytes, nullptr, nullptr);
    return converted;
}

// A stored text need not carry its terminating NUL, or may carry several.
std::string storedText(const wchar_t* text, DWORD bytes) {
    std::size_t length = bytes / sizeof(wchar_t);
    while (length > 0 && text[length - 1] == L'\0') {
        --length;
    }
    return utf8(text, length);
}

// Friendly and port names are short; one too long for this is passed over.
using TextBuffer = std::array<wchar_t, 256>;

std::string friendlyName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    TextBuffer text{};
    DWORD type = 0;
    DWORD bytes = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(
            devices, &device, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(text.data()),
            static_cast<DWORD>(text.size() * sizeof(wchar_t)), &bytes) ||
        type != REG_SZ) {
        return {};
    }
    return storedText(text.data(), std::min<DWORD>(bytes, text.size() * sizeof(wchar_t)));
}

// The port's name lives in the device's own key, where the port's class installer put it.
std::string portName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key =
        ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    TextBuffer text{};
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LONG result = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                           reinterpret_cast<BYTE*>(text.data()), &bytes);
    ::RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    return storedText(text.data(), bytes);
}

} // namespace

std::vector<PortDevice> listPortDevices() {
    std::vector<PortDevice> found;
    const HDEVINFO devices =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return found;
    }
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        found.push_back({portName(devices, device), friendlyName(devices, device)});
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return found;
}

SerialPortList listRegistryPorts(HKEY key, const std::vector<PortDevice>& devices) {
    SerialPortList found;
    // Device and port names are short; a value too long for these is no port we could open.
    std::array<wchar_t, 256> device{};
    std::array<wchar_t, 256> port{};
    for (DWORD index = 0;; ++index) {
        DWORD deviceLength = static_cast<DWORD>(device.size());
        DWORD portBytes = static_cast<DWORD>(port.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG result =
            ::RegEnumValueW(key, index, device.data(), &deviceLength, nullptr, &type,
                            reinterpret_cast<BYTE*>(port.data()), &portBytes);
        if (result == ERROR_MORE_DATA) {
            continue;
        }
        if (result != ERROR_SUCCESS) {
            break; // ERROR_NO_MORE_ITEMS, or the key went away under us
        }
        if (type != REG_SZ) {
            continue;
        }
        std::string name = storedText(port.data(), portBytes);
        if (name.empty()) {
            continue;
        }
        found.push_back({std::move(name), utf8(device.data(), deviceLength), {}});
    }
    return win32PortList(devices, std::move(found));
}

SerialPortList listSystemSerialPorts() {
    const std::vector<PortDevice> devices = listPortDevices();
    HKEY key = nullptr;
    // The key exists only while some serial port does.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS) {
        return win32PortList(devices, {});
    }
    SerialPortList ports = listRegistryPorts(key, devices);
    ::RegCloseKey(key);
    return ports;
}

} // namespace vesta::link
