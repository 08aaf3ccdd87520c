#pragma once

// Windows only: the port on the Win32 communications calls, which a test can stand in for.

#include "link/serial_port.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <memory>
#include <windows.h>

namespace vesta::link {

// The system calls the port makes, each as Win32 has it (less the arguments the port always
// passes as null). A call that fails sets the thread's last error, as the system's do.
class Win32CommCalls {
public:
    virtual ~Win32CommCalls() = default;
    virtual HANDLE createFile(LPCSTR name, DWORD access, DWORD share, DWORD creation,
                              DWORD flags) = 0;
    virtual DWORD getFileType(HANDLE handle) = 0;
    virtual BOOL getCommState(HANDLE handle, DCB* state) = 0;
    virtual BOOL setCommState(HANDLE handle, DCB* state) = 0;
    virtual BOOL getCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL setCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL readFile(HANDLE handle, void* into, DWORD wanted, DWORD* got) = 0;
    virtual BOOL clearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) = 0;
    virtual BOOL closeHandle(HANDLE handle) = 0;
};

// The system's own calls. They keep no state of their own.
Win32CommCalls& systemCommCalls();

// A port that makes its calls through these; they must outlive it.
std::unique_ptr<SerialPort> makeWin32SerialPort(Win32CommCalls& calls);

} // namespace vesta::link
