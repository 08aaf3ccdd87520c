#include "files/disk_writes.h"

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

qint64 writeWhole(QFileDevice& file, const QByteArray& bytes) {
    qint64 taken = 0;
    while (taken < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + taken, bytes.size() - taken);
        if (written <= 0)
            break;
        taken += written;
    }
    return taken;
}

QString flushToDisk(QFileDevice& file) {
#ifdef _WIN32
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE)
        return qt_error_string(ERROR_INVALID_HANDLE);
    if (::FlushFileBuffers(handle) || ::GetLastError() == ERROR_INVALID_FUNCTION)
        return {};
    return qt_error_string(static_cast<int>(::GetLastError()));
#else
    int status = 0;
    do {
        status = ::fsync(file.handle());
    } while (status != 0 && errno == EINTR);
    if (status == 0 || errno == EINVAL)
        return {};
    return qt_error_string(errno);
#endif
}

} // namespace vesta::files
