/*
 * Does the Win32 side of the file work: opening, writing, cutting, replacing and deleting. The
 * openings for writing pass their handle to adopt, which turns it into a C runtime descriptor or
 * closes it; from then on the descriptor owns the handle, and closeFile ends both. Writes and cuts
 * fetch the handle back from the descriptor and share its one file pointer, so where one step
 * leaves it matters to the next. Failures travel as Win32 error codes, with 0 for success.
 */
#include "files/regular_file.h"

#include <algorithm>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace vesta::files {

namespace {

constexpr int kNameAttempts = 100;

RegularFile refusedBySystem(DWORD error) {
    RegularFile file;
    file.error = static_cast<int>(error);
    return file;
}

RegularFile notRegular() {
    RegularFile file;
    file.notRegular = true;
    return file;
}

// Only a file on a disk, not a folder and not a link (a reparse point is opened as itself, never
// followed), becomes a descriptor; anything else is closed again.
RegularFile adopt(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ::CloseHandle(handle);
        return notRegular();
    }
    // On success the descriptor takes the handle over, so CloseHandle is called only when this
    // fails.
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    // The C runtime reports this failure through errno, not GetLastError, so a fixed Win32 code
    // stands in.
    if (descriptor < 0) {
        ::CloseHandle(handle);
        return refusedBySystem(ERROR_TOO_MANY_OPEN_FILES);
    }
    RegularFile file;
    file.descriptor = descriptor;
    // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 5
    // give 4294967301.
    file.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return file;
}

RegularFile openHandle(const std::filesystem::path& path, DWORD disposition) {
    const HANDLE handle = ::CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return refusedBySystem(::GetLastError());
    return adopt(handle);
}

HANDLE handleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

} // namespace

RegularFile openForAppending(const std::filesystem::path& path) {
    RegularFile file = openHandle(path, OPEN_ALWAYS);
    if (file) {
        // A new handle points at byte 0, and WriteFile starts at the pointer; without this move
        // the first line would overwrite the start of the file.
        LARGE_INTEGER end{};
        if (!::SetFilePointerEx(handleOf(file.descriptor), end, nullptr, FILE_END)) {
            // Read before _close, which may change the thread's last error.
            const DWORD error = ::GetLastError();
            ::_close(file.descriptor);
            return refusedBySystem(error);
        }
    }
    return file;
}

RegularFile openExistingForWriting(const std::filesystem::path& path) {
    return openHandle(path, OPEN_EXISTING);
}

RegularFile createBeside(const std::filesystem::path& target, unsigned,
                         std::filesystem::path& made) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path name = target;
        name += besideSuffix();
        RegularFile file = openHandle(name, CREATE_NEW);
        // Only a name already taken leads to another try; any other failure would meet the next
        // name too, so it is returned at once.
        if (!file && file.error == ERROR_FILE_EXISTS)
            continue;
        if (file)
            made = std::move(name);
        return file;
    }
    return refusedBySystem(ERROR_FILE_EXISTS);
}

HeldFile holdAlone(const std::filesystem::path& path) {
    // Shared with nobody who writes: a second holder's opening is refused while this is open.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    HeldFile held;
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        held.file = refusedBySystem(error);
        // Only a sharing violation means that somebody has the file open; a refusal such as access
        // denied leaves the flag unset, and WaitingFile::hold then carries on without a hold.
        held.heldElsewhere = error == ERROR_SHARING_VIOLATION;
        return held;
    }
    held.file = adopt(handle);
    return held;
}

int writeAll(int descriptor, const char* bytes, std::size_t size, std::size_t& taken) {
    taken = 0;
    const HANDLE handle = handleOf(descriptor);
    while (taken < size) {
        // WriteFile counts in 32 bits, so large buffers go in pieces of at most 1 GiB: 2.5 GiB
        // takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - taken, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes + taken, chunk, &written, nullptr))
            return static_cast<int>(::GetLastError());
        // A success that wrote nothing would keep the loop running forever, so it ends as a full
        // disk.
        if (written == 0)
            return ERROR_DISK_FULL;
        taken += written;
    }
    return 0;
}

int truncateTo(int descriptor, std::int64_t size) {
    const HANDLE handle = handleOf(descriptor);
    LARGE_INTEGER where{};
    where.QuadPart = size;
    // SetEndOfFile cuts at the pointer, hence the move first. The pointer stays at the new end,
    // where the next write continues.
    if (!::SetFilePointerEx(handle, where, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
        return static_cast<int>(::GetLastError());
    return 0;
}

int closeFile(int descriptor) {
    // _doserrno keeps the system's own code, in the same numbering as the other errors here; errno
    // would not.
    return ::_close(descriptor) == 0 ? 0 : static_cast<int>(_doserrno);
}

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return static_cast<int>(::GetLastError());
}

void removeFile(const std::filesystem::path& path) {
    ::DeleteFileW(path.c_str());
}

void removeIfAbandoned(const std::filesystem::path& path) {
    // Shared with nobody: a file some writer still holds open is refused, and kept.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info{};
    // Checked through the open handle, so the file examined is the very one deleted, even if the
    // name changes hands meanwhile.
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
        // This only marks the file; it goes once the handle is closed.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    ::CloseHandle(handle);
}

// Cuts at the current pointer, which after writeAll is just past the last byte written; truncateTo
// takes an explicit length instead.
int cutHere(int descriptor) {
    if (!::SetEndOfFile(handleOf(descriptor)))
        return static_cast<int>(::GetLastError());
    return 0;
}

bool isPermissionRefusal(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

bool isMissing(int error) {
    // The second code covers a missing folder on the way to the file.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace vesta::files
