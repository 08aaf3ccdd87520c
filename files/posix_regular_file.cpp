#include "files/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesta::files {

namespace {

constexpr int kNameAttempts = 100;

RegularFile refusedBySystem(int error) {
    RegularFile file;
    file.error = error;
    return file;
}

// What a refused name holds: a link, a FIFO without a reader or a device is no regular file,
// whatever words the system found for it; a folder, a missing name or a locked door keep theirs.
RegularFile refusedAt(const std::filesystem::path& path, int error) {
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
        descriptor = ::open(
            path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return refusedAt(path, errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        RegularFile file;
        file.notRegular = true;
        return file;
    }
    if (::fcntl(descriptor, F_SETFL, flags & O_APPEND) != 0) {
        const int error = errno;
        ::close(descriptor);
        return refusedBySystem(error);
    }
    RegularFile file;
    file.descriptor = descriptor;
    file.size = static_cast<std::int64_t>(status.st_size);
    file.permissions = static_cast<unsigned>(status.st_mode & 0777);
    return file;
}

} // namespace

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
        name += besideSuffix();
        RegularFile file = openDescriptor(name, O_CREAT | O_EXCL);
        if (!file && file.error == EEXIST)
            continue;
        if (!file)
            return file;
        if (permissions != 0 && ::fchmod(file.descriptor, permissions) != 0) {
            const int error = errno;
            ::close(file.descriptor);
            ::unlink(name.c_str());
            return refusedBySystem(error);
        }
        // Held for as long as it is open, and let go by the system when its writer dies.
        ::flock(file.descriptor, LOCK_EX | LOCK_NB);
        made = std::move(name);
        return file;
    }
    return refusedBySystem(EEXIST);
}

HeldFile holdAlone(const std::filesystem::path& path) {
    HeldFile held;
    held.file = openDescriptor(path, O_CREAT);
    if (held.file && ::flock(held.file.descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(held.file.descriptor);
        held.file = refusedBySystem(error);
        held.heldElsewhere = error == EWOULDBLOCK;
    }
    return held;
}

int writeAll(int descriptor, const char* bytes, std::size_t size, std::size_t& taken) {
    taken = 0;
    while (taken < size) {
        const ssize_t written = ::write(descriptor, bytes + taken, size - taken);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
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
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void removeFile(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

void removeIfAbandoned(const std::filesystem::path& path) {
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid() && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
    ::close(descriptor);
}

int cutHere(int descriptor) {
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    return here < 0 ? errno : truncateTo(descriptor, here);
}

bool isPermissionRefusal(int error) {
    return error == EACCES || error == EPERM;
}

bool isMissing(int error) {
    return error == ENOENT;
}

} // namespace vesta::files
