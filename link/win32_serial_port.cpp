#include "link/win32_serial_port.h"

#include "link/serial_port_list.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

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

class SystemCommCalls final : public Win32CommCalls {
public:
    HANDLE createFile(LPCSTR name, DWORD access, DWORD share, DWORD creation,
                      DWORD flags) override {
        return ::CreateFileA(name, access, share, nullptr, creation, flags, nullptr);
    }
    DWORD getFileType(HANDLE handle) override { return ::GetFileType(handle); }
    BOOL getCommState(HANDLE handle, DCB* state) override { return ::GetCommState(handle, state); }
    BOOL setCommState(HANDLE handle, DCB* state) override { return ::SetCommState(handle, state); }
    BOOL getCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) override {
        return ::GetCommTimeouts(handle, timeouts);
    }
    BOOL setCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) override {
        return ::SetCommTimeouts(handle, timeouts);
    }
    BOOL readFile(HANDLE handle, void* into, DWORD wanted, DWORD* got) override {
        return ::ReadFile(handle, into, wanted, got, nullptr);
    }
    BOOL clearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) override {
        return ::ClearCommError(handle, errors, status);
    }
    BOOL closeHandle(HANDLE handle) override { return ::CloseHandle(handle); }
};

class Win32SerialPort final : public SerialPort {
public:
    explicit Win32SerialPort(Win32CommCalls& calls)
        : m_calls(calls) {}
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;
    ~Win32SerialPort() override { close(); }

    bool open(const std::string& name) override {
        // A name with a NUL in it cannot be passed on as typed.
        if (isOpen() || name.find('\0') != std::string::npos) {
            return false;
        }
        // COM10 and above open only in the device namespace, and every COM name does there.
        const auto systemName = ansiName(win32DevicePath(name));
        if (!systemName) {
            return false;
        }
        // No sharing: while we hold the port nobody else, this program included, can open it.
        const HANDLE handle = m_calls.createFile(systemName->c_str(), GENERIC_READ | GENERIC_WRITE,
                                                 0, OPEN_EXISTING, 0);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        // A name can lead to something other than a serial line: a pipe (whose server then
        // waits on us), a file, the NUL device. Let go of it before anything is asked of it or
        // set on it. What the line was set to before us is given back when we let it go, so
        // that the next program to use it finds it as it was.
        ::ZeroMemory(&m_foundState, sizeof m_foundState);
        m_foundState.DCBlength = sizeof m_foundState;
        if (m_calls.getFileType(handle) != FILE_TYPE_CHAR ||
            !m_calls.getCommState(handle, &m_foundState)) {
            m_calls.closeHandle(handle);
            return false;
        }
        m_handle = handle;
        m_haveState = false;
        ::ZeroMemory(&m_foundTimeouts, sizeof m_foundTimeouts);
        m_foundTimeoutsKept = m_calls.getCommTimeouts(m_handle, &m_foundTimeouts) != 0;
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
        if (!m_calls.getCommState(m_handle, &state)) {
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
        if (!m_calls.setCommState(m_handle, &state)) {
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
        if (!m_calls.getCommTimeouts(m_handle, &current)) {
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
        return m_calls.setCommTimeouts(m_handle, &wanted) != 0;
    }

    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        if (!isOpen()) {
            return std::nullopt;
        }
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(into.size(), static_cast<DWORD>(-1)));
        DWORD got = 0;
        // A USB adapter that has been pulled fails every call on its handle from then on, with
        // whatever error its driver picks (access denied, bad command, device removed, ...).
        bool delivered = m_calls.readFile(m_handle, into.data(), wanted, &got) != 0;
        // A driver set to stop reading on a line error (noise on the cable) fails reads with
        // this one until the error is cleared. A line that is still there reads again once it
        // is; a driver that aborts every read of a pulled adapter goes on failing.
        if (!delivered && ::GetLastError() == ERROR_OPERATION_ABORTED && lineStillThere()) {
            got = 0;
            delivered = m_calls.readFile(m_handle, into.data(), wanted, &got) != 0;
        }
        if (!delivered) {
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
        if (m_stateChanged) {
            m_calls.setCommState(m_handle, &m_foundState);
        }
        if (m_timeoutsChanged && m_foundTimeoutsKept) {
            m_calls.setCommTimeouts(m_handle, &m_foundTimeouts);
        }
        m_stateChanged = false;
        m_timeoutsChanged = false;
        m_calls.closeHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        m_haveState = false;
    }

private:
    // Clears the line's error state, which fails once the device has gone.
    bool lineStillThere() {
        DWORD errors = 0;
        COMSTAT status;
        ::ZeroMemory(&status, sizeof status);
        return m_calls.clearCommError(m_handle, &errors, &status) != 0;
    }

    Win32CommCalls& m_calls;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    DCB m_state{};
    bool m_haveState = false;
    DCB m_foundState{};
    COMMTIMEOUTS m_foundTimeouts{};
    bool m_foundTimeoutsKept = false;
    // Written, in whole or in part.
    bool m_stateChanged = false;
    bool m_timeoutsChanged = false;
};

} // namespace

Win32CommCalls& systemCommCalls() {
    static SystemCommCalls calls;
    return calls;
}

std::unique_ptr<SerialPort> makeWin32SerialPort(Win32CommCalls& calls) {
    return std::make_unique<Win32SerialPort>(calls);
}

std::unique_ptr<SerialPort> makeSystemSerialPort() {
    return makeWin32SerialPort(systemCommCalls());
}

} // namespace vesta::link
