#include "link/serial_port.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <windows.h>

namespace vesta::link {

namespace {

// The name comes in UTF-8, as the window holds it; CreateFileA takes it in the system's ANSI
// code page. A name with a character that the page has no place for is refused: the best-fit
// mapping would open another name ("COMΩ" would become "COMO"), possibly another device. Bytes
// that are not UTF-8 are refused too.
std::optional<std::string> ansiName(const std::string& utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    const int length = static_cast<int>(utf8.size());
    const int wideLength =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        return std::nullopt;
    }
    // A system whose ANSI code page is UTF-8 takes the name as it is.
    if (::GetACP() == CP_UTF8) {
        return utf8;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(),
                              wideLength) != wideLength) {
        return std::nullopt;
    }
    BOOL lossy = FALSE;
    const int ansiLength = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                                 wideLength, nullptr, 0, nullptr, &lossy);
    if (ansiLength <= 0 || lossy) {
        return std::nullopt;
    }
    std::string ansi(static_cast<std::size_t>(ansiLength), '\0');
    if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, ansi.data(),
                              ansiLength, nullptr, &lossy) != ansiLength ||
        lossy) {
        return std::nullopt;
    }
    return ansi;
}

class Win32SerialPort final : public SerialPort {
public:
    Win32SerialPort() = default;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;
    ~Win32SerialPort() override { close(); }

    bool open(const std::string& name) override {
        // A name with a NUL in it cannot be passed on as typed.
        if (isOpen() || name.find('\0') != std::string::npos) {
            return false;
        }
        const auto systemName = ansiName(name);
        if (!systemName) {
            return false;
        }
        // No sharing: while we hold the port nobody else, this program included, can open it.
        const HANDLE handle = ::CreateFileA(systemName->c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        m_handle = handle;
        m_haveState = false;
        // What the port was set to before us, given back when we let it go, so that the next
        // program to use it finds it as it was.
        ::ZeroMemory(&m_foundState, sizeof m_foundState);
        m_foundState.DCBlength = sizeof m_foundState;
        m_foundStateKept = ::GetCommState(m_handle, &m_foundState) != 0;
        ::ZeroMemory(&m_foundTimeouts, sizeof m_foundTimeouts);
        m_foundTimeoutsKept = ::GetCommTimeouts(m_handle, &m_foundTimeouts) != 0;
        m_stateChanged = false;
        m_timeoutsChanged = false;
        return true;
    }

    bool isOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }

    std::optional<LineSettings> readLineSettings() override {
        if (!isOpen()) {
            return std::nullopt;
        }
        DCB state;
        ::ZeroMemory(&state, sizeof state);
        state.DCBlength = sizeof state;
        if (!::GetCommState(m_handle, &state)) {
            return std::nullopt;
        }
        // Kept so that writing the line back leaves every other field as the driver gave it.
        m_state = state;
        m_haveState = true;
        LineSettings settings;
        settings.baudRate = state.BaudRate;
        settings.byteSize = state.ByteSize;
        settings.parity = state.Parity;
        settings.stopBits = state.StopBits;
        return settings;
    }

    bool applyLineSettings(const LineSettings& settings) override {
        if (!isOpen()) {
            return false;
        }
        if (!m_haveState && !readLineSettings()) {
            return false;
        }
        DCB state = m_state;
        state.BaudRate = settings.baudRate;
        state.ByteSize = settings.byteSize;
        state.Parity = settings.parity;
        state.StopBits = settings.stopBits;
        // A change that is refused may still have taken in part.
        m_stateChanged = true;
        if (!::SetCommState(m_handle, &state)) {
            return false;
        }
        m_state = state;
        return true;
    }

    std::optional<PortTimeouts> readTimeouts() override {
        if (!isOpen()) {
            return std::nullopt;
        }
        COMMTIMEOUTS current;
        ::ZeroMemory(&current, sizeof current);
        if (!::GetCommTimeouts(m_handle, &current)) {
            return std::nullopt;
        }
        PortTimeouts timeouts;
        timeouts.readInterval = current.ReadIntervalTimeout;
        timeouts.readTotalMultiplier = current.ReadTotalTimeoutMultiplier;
        timeouts.readTotalConstant = current.ReadTotalTimeoutConstant;
        timeouts.writeTotalMultiplier = current.WriteTotalTimeoutMultiplier;
        timeouts.writeTotalConstant = current.WriteTotalTimeoutConstant;
        return timeouts;
    }

    bool applyTimeouts(const PortTimeouts& timeouts) override {
        if (!isOpen()) {
            return false;
        }
        COMMTIMEOUTS wanted;
        wanted.ReadIntervalTimeout = timeouts.readInterval;
        wanted.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
        wanted.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
        wanted.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
        wanted.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
        m_timeoutsChanged = true;
        return ::SetCommTimeouts(m_handle, &wanted) != 0;
    }

    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        if (!isOpen()) {
            return std::nullopt;
        }
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(into.size(), static_cast<DWORD>(-1)));
        DWORD got = 0;
        // A USB adapter that has been pulled fails every call on its handle from then on.
        if (!::ReadFile(m_handle, into.data(), wanted, &got, nullptr)) {
            // A driver set to stop reading on a line error (noise on the cable) fails reads
            // until the error is cleared: that line is still there.
            if (::GetLastError() == ERROR_OPERATION_ABORTED && lineStillThere()) {
                return std::size_t{0};
            }
            return std::nullopt;
        }
        // An empty read is also what some drivers give once the device has gone; asking for the
        // line's error state tells the two apart, and costs a call only when nothing came.
        if (got == 0 && !lineStillThere()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    }

    void close() override {
        if (!isOpen()) {
            return;
        }
        // A device that has gone refuses; nobody can use it any more anyway.
        if (m_stateChanged && m_foundStateKept) {
            ::SetCommState(m_handle, &m_foundState);
        }
        if (m_timeoutsChanged && m_foundTimeoutsKept) {
            ::SetCommTimeouts(m_handle, &m_foundTimeouts);
        }
        m_stateChanged = false;
        m_timeoutsChanged = false;
        ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        m_haveState = false;
    }

private:
    // Clears the line's error state, which fails once the device has gone.
    bool lineStillThere() {
        DWORD errors = 0;
        COMSTAT status;
        ::ZeroMemory(&status, sizeof status);
        return ::ClearCommError(m_handle, &errors, &status) != 0;
    }

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DCB m_state{};
    bool m_haveState = false;
    DCB m_foundState{};
    bool m_foundStateKept = false;
    COMMTIMEOUTS m_foundTimeouts{};
    bool m_foundTimeoutsKept = false;
    // Written, in whole or in part.
    bool m_stateChanged = false;
    bool m_timeoutsChanged = false;
};

} // namespace

std::unique_ptr<SerialPort> makeSystemSerialPort() {
    return std::make_unique<Win32SerialPort>();
}

} // namespace vesta::link
