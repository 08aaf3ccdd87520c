/*
 * Opens, creates, writes, cuts, closes and replaces files straight through the system's calls,
 * once for Windows and once for POSIX systems. Each opening function goes through one shared
 * helper, openHandle or openDescriptor, which opens first and then examines what it got, so the
 * check applies to the very object that will be written. The descriptor in the result belongs to
 * the caller, who passes it to writeAll and truncateTo and finally to closeFile. Failures come
 * back as system codes, picked up before any clean-up call can change them.
 */
#include "files/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#ifdef _WIN32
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
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesta::files {

namespace {

// Six letters, so a name left behind by a crash is not taken again and a planted one is skipped.
std::filesystem::path::string_type randomSuffix() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    // Both bounds are inclusive. The array holds 62 characters and a terminating zero, so sizeof
    // is 63 and the highest index is 61, the digit 9.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::filesystem::path::string_type suffix(1, '.');
    for (int i = 0; i < 6; ++i)
        suffix.push_back(static_cast<std::filesystem::path::value_type>(kLetters[pick(source)]));
    return suffix;
}

// Bounds the search for a free name, so createBeside ends even if each name it tries is taken.
constexpr int kNameAttempts = 100;

#ifdef _WIN32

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
    // On success the descriptor owns the handle, and closing the descriptor closes both. Only when
    // this fails must the handle be closed by itself.
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(handle);
        // The C runtime reports this failure through errno, not GetLastError(), so a fixed system
        // code stands in for it.
        return refusedBySystem(ERROR_TOO_MANY_OPEN_FILES);
    }
    RegularFile file;
    file.descriptor = descriptor;
    // The size comes in two unsigned 32-bit halves. A high half of 1 and a low half of 5 give
    // 4294967296 + 5 = 4294967301 bytes.
    file.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return file;
}

RegularFile openHandle(const std::filesystem::path& path, DWORD disposition) {
    // Other programs may read, write, rename or delete the file while it is open here. None of the
    // dispositions passed in empties an existing file.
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

#else

RegularFile refusedBySystem(int error) {
    RegularFile file;
    file.error = error;
    return file;
}

// What a refused name holds: a link, a FIFO without a reader or a device is no regular file,
// whatever words the system found for it; a folder, a missing name or a locked door keep theirs.
RegularFile refusedAt(const std::filesystem::path& path, int error) {
    // The code arrives as an argument, so lstat may overwrite errno freely. lstat looks at the
    // link itself, where stat would report on its target: a link refused with ELOOP thus ends up
    // as notRegular with code 0, while a folder keeps EISDIR.
    struct stat status {};
    RegularFile file = refusedBySystem(error);
    if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
        file.error = 0;
        file.notRegular = true;
    }
    return file;
}

// Opened without waiting (a FIFO would wait for a reader) and without following a link; only a
// regular file is kept, and then it waits for its writes as a file does.
RegularFile openDescriptor(const std::filesystem::path& path, int flags) {
    int descriptor = -1;
    do {
        // O_NONBLOCK makes a FIFO without a reader fail at once, O_NOCTTY keeps a terminal from
        // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
        // later. The mode 0666 matters only when a file is created, and the process's umask
        // narrows it.
        descriptor = ::open(
            path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return refusedAt(path, errno);
    struct stat status {};
    // A FIFO that has a reader, or a device, can open successfully, so the type is checked again
    // on the descriptor itself.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        RegularFile file;
        file.notRegular = true;
        return file;
    }
    // F_SETFL replaces the whole set of changeable status flags. Passing only O_APPEND clears
    // O_NONBLOCK and keeps append mode where it was asked for; passing 0 throughout would lose it.
    if (::fcntl(descriptor, F_SETFL, flags & O_APPEND) != 0) {
        const int error = errno;
        ::close(descriptor);
        return refusedBySystem(error);
    }
    RegularFile file;
    file.descriptor = descriptor;
    file.size = static_cast<std::int64_t>(status.st_size);
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
    // type: 0100644 becomes 0644.
    file.permissions = static_cast<unsigned>(status.st_mode & 07777);
    return file;
}

#endif

} // namespace

#ifdef _WIN32

RegularFile openForAppending(const std::filesystem::path& path) {
    RegularFile file = openHandle(path, OPEN_ALWAYS);
    // A handle opened this way starts at offset 0, so without the move to the end the first write
    // would go over the old contents. The distance is zero, counted from the end.
    if (file) {
        LARGE_INTEGER end{};
        if (!::SetFilePointerEx(handleOf(file.descriptor), end, nullptr, FILE_END)) {
            const DWORD error = ::GetLastError();
            ::_close(file.descriptor);
            return refusedBySystem(error);
        }
    }
    return file;
}

RegularFile openExistingForWriting(const std::filesystem::path& path) {
    // Nothing is cut off here: old bytes past the new contents remain until truncateTo removes
    // them.
    return openHandle(path, OPEN_EXISTING);
}

RegularFile createBeside(const std::filesystem::path& target, unsigned,
                         std::filesystem::path& made) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path name = target;
        name += randomSuffix();
        RegularFile file = openHandle(name, CREATE_NEW);
        // Only a taken name is worth another try; a failure such as a missing folder would meet
        // the next name as well. `made` is set on success alone.
        if (!file && file.error == ERROR_FILE_EXISTS)
            continue;
        if (file)
            made = std::move(name);
        return file;
    }
    return refusedBySystem(ERROR_FILE_EXISTS);
}

int writeAll(int descriptor, const char* bytes, std::size_t size, std::size_t& taken) {
    taken = 0;
    const HANDLE handle = handleOf(descriptor);
    while (taken < size) {
        // WriteFile counts in 32 bits, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes pieces of 1, 1 and 0.5 GiB if each is written whole.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - taken, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes + taken, chunk, &written, nullptr))
            return static_cast<int>(::GetLastError());
        // A write that succeeds without taking a byte would repeat forever, so it ends the loop as
        // a full disk.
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
    // SetEndOfFile cuts at the current position, so the move must come first. It also leaves the
    // position at the new end, whereas ftruncate in the POSIX branch does not move it.
    if (!::SetFilePointerEx(handle, where, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
        return static_cast<int>(::GetLastError());
    return 0;
}

int closeFile(int descriptor) {
    return ::_close(descriptor) == 0 ? 0 : static_cast<int>(_doserrno);
}

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, so `from` has to be on the
    // same volume as `to`, as a name from createBeside is.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return static_cast<int>(::GetLastError());
}

void removeFile(const std::filesystem::path& path) {
    ::DeleteFileW(path.c_str());
}

bool isPermissionRefusal(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

bool isMissing(int error) {
    // Windows tells a missing file from a missing folder on the way to it; ENOENT in the POSIX
    // branch covers both.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

#else

RegularFile openForAppending(const std::filesystem::path& path) {
    return openDescriptor(path, O_APPEND | O_CREAT);
}

RegularFile openExistingForWriting(const std::filesystem::path& path) {
    return openDescriptor(path, 0);
}

RegularFile createBeside(const std::filesystem::path& target, unsigned permissions,
                         std::filesystem::path& made) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path name = target;
        name += randomSuffix();
        RegularFile file = openDescriptor(name, O_CREAT | O_EXCL);
        if (!file && file.error == EEXIST)
            continue;
        if (!file)
            return file;
        // The umask has already narrowed the mode given to open, so the wanted bits are set on the
        // descriptor: under umask 022 a new file gets 0644 even if 0664 is wanted. On failure the
        // file is removed here, since the caller never learns its name.
        if (permissions != 0 && ::fchmod(file.descriptor, permissions) != 0) {
            const int error = errno;
            ::close(file.descriptor);
            ::unlink(name.c_str());
            return refusedBySystem(error);
        }
        made = std::move(name);
        return file;
    }
    return refusedBySystem(EEXIST);
}

int writeAll(int descriptor, const char* bytes, std::size_t size, std::size_t& taken) {
    taken = 0;
    while (taken < size) {
        const ssize_t written = ::write(descriptor, bytes + taken, size - taken);
        if (written < 0) {
            // Interrupted before any byte went, so `taken` still holds and the same bytes are
            // offered again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        // A write may take less than it was offered: of 100 bytes, 60 may go first, and the next
        // round offers the remaining 40 from offset 60.
        taken += static_cast<std::size_t>(written);
    }
    return 0;
}

int truncateTo(int descriptor, std::int64_t size) {
    int status = 0;
    do {
        status = ::ftruncate(descriptor, static_cast<off_t>(size));
    } while (status != 0 && errno == EINTR);
    return status == 0 ? 0 : errno;
}

int closeFile(int descriptor) {
    // Linux closes the descriptor even when close() reports an interruption.
    return ::close(descriptor) == 0 || errno == EINTR ? 0 : errno;
}

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename works only within one file system, which is why the replacement is made in the
    // target's own folder. Anyone opening `to` meanwhile finds the old file or the new one, never
    // a gap.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void removeFile(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

bool isPermissionRefusal(int error) {
    return error == EACCES || error == EPERM;
}

bool isMissing(int error) {
    return error == ENOENT;
}

#endif

} // namespace vesta::files
