#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vesta::link {

// The four line fields the program changes. The backend keeps every other driver setting as it
// found it.
struct LineSettings {
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 0;
    std::uint8_t parity = 0;   // 0: none
    std::uint8_t stopBits = 0; // 0: one stop bit

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Time-outs in the Win32 COMMTIMEOUTS sense, in milliseconds. On POSIX the read fields map onto
// VMIN/VTIME and a non-blocking descriptor; the write fields are only kept and read back.
struct PortTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// One serial device, opened exclusively by name. Each step of bringing it up is its own call
// that answers its own failure; the caller decides what a failure means.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens an existing device for reading and writing, exclusively. True when it is open.
    // The name is UTF-8, used exactly as given in the system's encoding. On Windows that is the
    // ANSI code page: a name it cannot carry fails, and a COM name goes to the device namespace
    // (win32DevicePath). Fails when this object already has a port open, for the program's own
    // terminal under any name, and on Windows for a handle that is no serial line.
    virtual bool open(const std::string& name) = 0;
    virtual bool isOpen() const = 0;

    // Each fails (nothing, or false) when no port is open or the driver refuses.
    virtual std::optional<LineSettings> readLineSettings() = 0;
    virtual bool applyLineSettings(const LineSettings& settings) = 0;
    virtual std::optional<PortTimeouts> readTimeouts() = 0;
    virtual bool applyTimeouts(const PortTimeouts& timeouts) = 0;

    // Reads what the driver already holds, up to into.size() bytes, never waiting. Answers the
    // bytes delivered (possibly 0). Answers nothing exactly when the device is gone: the read
    // failed, the line hung up, or its name no longer leads to it. A port not open answers
    // nothing too. The port stays open until closed.
    virtual std::optional<std::size_t> read(std::span<std::uint8_t> into) = 0;

    // Releases the device and gives back any line settings and time-outs changed since the
    // opening. Harmless when nothing is open. Destroying the port does the same.
    virtual void close() = 0;
};

// A new port, not open: termios on POSIX systems, the Win32 communications API on Windows.
std::unique_ptr<SerialPort> makeSystemSerialPort();

} // namespace vesta::link
