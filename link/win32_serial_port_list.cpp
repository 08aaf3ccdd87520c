#include "link/win32_serial_port_list.h"

#include <array>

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

} // namespace

SerialPortList listRegistryPorts(HKEY key) {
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
        // A stored text need not carry its terminating NUL, or may carry several.
        std::size_t portLength = portBytes / sizeof(wchar_t);
        while (portLength > 0 && port[portLength - 1] == L'\0') {
            --portLength;
        }
        if (portLength == 0) {
            continue;
        }
        found.push_back({utf8(port.data(), portLength), utf8(device.data(), deviceLength)});
    }
    return win32PortList(std::move(found));
}

SerialPortList listSystemSerialPorts() {
    HKEY key = nullptr;
    // The key exists only while some serial port does.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS) {
        return {};
    }
    SerialPortList ports = listRegistryPorts(key);
    ::RegCloseKey(key);
    return ports;
}

} // namespace vesta::link
