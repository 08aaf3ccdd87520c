/*
 * Pushes an open file's written data to the disk and folds the outcome into one integer, with a
 * separate branch for Windows and for POSIX systems.
 */
#include "files/disk_flush.h"

#include <cerrno>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vesta::files {

int flushDescriptor(int descriptor) {
#ifdef _WIN32
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    if (::FlushFileBuffers(handle))
        return 0;
    // Read at once, before another system call can replace the code.
    const DWORD error = ::GetLastError();
    return error == ERROR_INVALID_FUNCTION ? 0 : static_cast<int>(error);
#else
    int status = 0;
    // A signal can interrupt fsync before it finishes, so EINTR means asking again.
    do {
        status = ::fsync(descriptor);
    } while (status != 0 && errno == EINTR);
    if (status == 0 || errno == EINVAL)
        return 0;
    return errno;
#endif
}

} // namespace vesta::files
