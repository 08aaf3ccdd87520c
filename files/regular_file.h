#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace vesta::files {

// An open regular file, or why there is none. The descriptor is the C runtime's, as QFile and
// flushDescriptor take it; the error is the system's own code (errno on POSIX systems,
// GetLastError() on Windows). A name that holds something other than a regular file (a link, a
// FIFO, a device) is refused without a system code: opening it never waits, never follows the
// link and never writes through it.
struct RegularFile {
    int descriptor = -1;
    int error = 0;
    bool notRegular = false;
    // Its length when it was opened.
    std::int64_t size = 0;
    // Its read, write and run bits when it was opened (POSIX systems only), for a file that
    // replaces it. Set-ID and sticky bits are left out: a replacement never gains them.
    unsigned permissions = 0;

    explicit operator bool() const { return descriptor >= 0; }
};

// For appending, created when missing: the temperature log and the journals.
RegularFile openForAppending(const std::filesystem::path& path);

// An existing file, for writing over from its start: the picture that cannot be replaced. A
// missing file is refused with the system's "no such file".
RegularFile openExistingForWriting(const std::filesystem::path& path);

// A new file next to `target`, under a name nothing else holds (`target` with a random suffix),
// given `permissions` on POSIX systems (0: those a new file gets). `made` is set to its name.
// While it is open, it is marked as in use, so that removeIfAbandoned leaves it alone.
RegularFile createBeside(const std::filesystem::path& target, unsigned permissions,
                         std::filesystem::path& made);

// A file, created when missing, held for as long as it stays open so that no other process
// holds it at the same time (a lock the system lets go when its holder dies). Held elsewhere,
// it is refused with `heldElsewhere` set.
struct HeldFile {
    RegularFile file;
    bool heldElsewhere = false;
};
HeldFile holdAlone(const std::filesystem::path& path);

// Hands all `size` bytes to the file at its current position. 0 when all went, otherwise the
// system's code for the refusal (a full disk, for one); `taken` tells how many went before it.
int writeAll(int descriptor, const char* bytes, std::size_t size, std::size_t& taken);

// Cuts the file, or extends it, to `size` bytes. 0 or the system's code.
int truncateTo(int descriptor, std::int64_t size);

// 0 or the system's code; the descriptor is gone either way.
int closeFile(int descriptor);

// Puts `from` in the place of `to`. A link at `to` is itself replaced, never what it names.
// 0 or the system's code.
int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file that is not wanted after all; nothing is said if it cannot be.
void removeFile(const std::filesystem::path& path);

// The random suffix createBeside puts after the target's name, and whether `name` is one such
// name for `target` (both in the same folder).
std::filesystem::path::string_type besideSuffix();
bool isBesideName(const std::filesystem::path& target, const std::filesystem::path& name);

// Removes a file that createBeside made and nobody writes any more (its writer was killed): only
// a regular file, only one of this user's (POSIX systems), only one no open writer marks as in
// use. Anything else at the name is left as it is.
void removeIfAbandoned(const std::filesystem::path& path);

// Cuts the file at its current position: what a shorter write over it leaves behind goes.
// 0 or the system's code.
int cutHere(int descriptor);

// Whether the system's code says the user may not do this here (as a folder that takes no new
// file says), rather than that something failed on the way.
bool isPermissionRefusal(int error);

// Whether the system's code says the name holds nothing.
bool isMissing(int error);

} // namespace vesta::files
