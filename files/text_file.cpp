#include "files/text_file.h"

#include <QFile>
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

namespace {

// Waits until the system has put the file's new bytes on the disk, so that a line reported as
// written survives a power cut. Empty on success, the system's reason otherwise. A device that
// keeps nothing to flush (a line printer, the null device) has nothing to lose, which is fine.
QString flushToDisk(QFile& file) {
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

} // namespace

AppendResult appendLine(const QString& path, const QString& line) {
    QByteArray bytes = line.toLocal8Bit();
    bytes.append("\r\n");

    // Unbuffered, so that write() itself meets the disk's refusal; through Qt's buffer the
    // error would surface only at close, where it is easy to lose.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return AppendResult::failure(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // Taken before close(), which clears the error of an earlier write.
        const QString reason = file.errorString();
        file.close();
        return AppendResult::failure(reason);
    }
    if (const QString reason = flushToDisk(file); !reason.isEmpty()) {
        file.close();
        return AppendResult::failure(reason);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return AppendResult::failure(file.errorString());
    return AppendResult::success();
}

} // namespace vesta::files
