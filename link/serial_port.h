#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vesta::link {

// The four line fields the program changes; the backend keeps every other driver setting as it
// found it.
struct LineSettings {
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 0;
    std::uint8_t parity = 0;   // 0: none
    std::uint8_t stopBits = 0; // 0: one stop bit

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Read and write time-outs in the Win32 COMMTIMEOUTS sense. On POSIX the read fields map onto
// VMIN/VTIME and a non-blocking descriptor; the write fields are carried through unchanged.
struct PortTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// One serial device, opened exclusively by name. Every step of bringing the port up is its own
// call so that each can fail on its own; the caller decides what a failure means.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens an existing device for reading and writing, held exclusively. The name is UTF-8 and
    // is used exactly as given, in the system's own encoding: on Windows the ANSI code page, so
    // a name that the page cannot carry fails, and a COM name goes to the device namespace
    // (win32DevicePath). Fails when a port is already open on this object, for the terminal the
    // program itself runs in, under whatever name leads to it, and on Windows for a handle that
    // is no serial line.
    virtual bool open(const std::string& name) = 0;
    virtual bool isOpen() const = 0;

    virtual std::optional<LineSettings> readLineSettings() = 0;
    virtual bool applyLineSettings(const LineSettings& settings) = 0;
    virtual std::optional<PortTimeouts> readTimeouts() = 0;
    virtual bool applyTimeouts(const PortTimeouts& timeouts) = 0;

    // Reads what the driver already holds, up to into.size() bytes, never waiting.
    // Returns the number of bytes delivered (possibly 0), or nothing exactly when the device is
    // gone: the read failed, the line was hung up, or the name it was opened by no longer leads
    // to it. The port stays open until closed; a read of a port that is not open fails too.
    virtual std::optional<std::size_t> read(std::span<std::uint8_t> into) = 0;

    // Releases the device, giving back the line settings and time-outs it had at the opening
    // if they were changed; harmless when nothing is open. Dropping the port does the same.
    virtual void close() = 0;
};

// The platform's port: termios on POSIX systems, the Win32 communications API on Windows.
std::unique_ptr<SerialPort> makeSystemSerialPort();

} // namespace vesta::link
