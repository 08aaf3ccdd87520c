#pragma once

#include <filesystem>
#include <functional>

namespace vesta::files {

// Where a replacement's writer puts the new content: an open descriptor at the start of a file,
// and that file's name. A writer that only writes by name gets no descriptor (-1).
struct Destination {
    int descriptor = -1;
    std::filesystem::path name;
};

// How a file is replaced.
struct Replacing {
    // When the folder takes no new file, or will not let the new one take the old one's place
    // (a read-only folder, another user's file in a sticky folder), but the old file itself may
    // be written: write over it. A failure on the way then leaves it cut short.
    bool inPlaceWhenRefused = false;
    // The writer opens the file by its name (a library that takes no descriptor).
    bool byName = false;
};

// What became of a replacement. All zero when the target holds the new content.
struct ReplaceResult {
    // The system's code for a step of the file's own (errno, or GetLastError() on Windows).
    int error = 0;
    // The target is a link, a FIFO, a device or the like: nothing was written anywhere.
    bool notRegular = false;
    // What the writer answered, when it answered other than 0.
    int writerError = 0;

    explicit operator bool() const { return error == 0 && !notRegular && writerError == 0; }
};

// The writer's answer: 0 when all of the content went into the destination, its own non-zero
// code otherwise.
using ContentWriter = std::function<int(const Destination&)>;

// Puts what `write` writes in the place of `target`. The content goes to a new file beside it,
// which takes the target's place, with its permission bits, only once it is complete and on the
// disk; until then the target stays as it was, and a failure leaves nothing beside it. Only a
// regular file (or none) at the target is replaced: a link, a FIFO or a device is refused and
// stays as it was, as does whatever a link names. Leftovers of replacements of the same target
// whose writer was killed are cleared on the way. No folder is created.
ReplaceResult writeReplacing(const std::filesystem::path& target, const Replacing& how,
                             const ContentWriter& write);

} // namespace vesta::files
