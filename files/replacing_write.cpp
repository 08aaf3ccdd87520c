#include "files/replacing_write.h"

#include "files/disk_flush.h"
#include "files/regular_file.h"

#include <system_error>

namespace vesta::files {

namespace {

ReplaceResult refused(const RegularFile& file) {
    ReplaceResult result;
    result.error = file.error;
    result.notRegular = file.notRegular;
    return result;
}

ReplaceResult failedWith(int error, int writerError = 0) {
    ReplaceResult result;
    result.error = writerError == 0 ? error : 0;
    result.writerError = writerError;
    return result;
}

void removeLeftoversBeside(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        if (isBesideName(target, entry->path()))
            removeIfAbandoned(entry->path());
}

// The target written over from its start and cut to the new length: the only way left when the
// folder will not have a new file take its place.
ReplaceResult writeInPlace(const std::filesystem::path& target, const ContentWriter& write) {
    const RegularFile existing = openExistingForWriting(target);
    if (!existing)
        return refused(existing);
    const int writerError = write({existing.descriptor, target});
    int error = writerError == 0 ? cutHere(existing.descriptor) : 0;
    if (writerError == 0 && error == 0)
        error = flushDescriptor(existing.descriptor);
    const int closeError = closeFile(existing.descriptor);
    return failedWith(error != 0 ? error : closeError, writerError);
}

} // namespace

ReplaceResult writeReplacing(const std::filesystem::path& target, const Replacing& how,
                             const ContentWriter& write) {
    // Opened as this user may write it, never following a link or waiting on a FIFO: the
    // system's refusal (a read-only file, a folder of that name) or anything but a regular file
    // ends here. Its permissions are what the new file gets.
    const RegularFile existing = openExistingForWriting(target);
    if (!existing && !isMissing(existing.error))
        return refused(existing);
    if (existing)
        closeFile(existing.descriptor);
    const bool inPlaceAllowed = existing && how.inPlaceWhenRefused && !how.byName;

    removeLeftoversBeside(target);
    std::filesystem::path beside;
    RegularFile fresh = createBeside(target, existing.permissions, beside);
    if (!fresh) {
        if (inPlaceAllowed && isPermissionRefusal(fresh.error))
            return writeInPlace(target, write);
        return refused(fresh);
    }

    int writerError = 0;
    int error = 0;
    if (how.byName) {
        error = closeFile(fresh.descriptor);
        if (error == 0)
            writerError = write({-1, beside});
        // Opened again to put it on the disk, and only if it is still the file made above.
        if (error == 0 && writerError == 0) {
            fresh = openExistingForWriting(beside);
            if (!fresh)
                error = fresh.notRegular ? -1 : fresh.error;
        } else {
            fresh = {};
        }
    } else {
        writerError = write({fresh.descriptor, beside});
    }
    if (error == 0 && writerError == 0)
        error = flushDescriptor(fresh.descriptor);
    // A link put at the name meanwhile is replaced itself; what it names stays as it was. The
    // new file is still open, and so still marked in use, until it has its place.
    bool placed = false;
    if (error == 0 && writerError == 0) {
        error = replaceFile(beside, target);
        placed = error == 0;
    }
    const int closeError = fresh ? closeFile(fresh.descriptor) : 0;
    if (!placed) {
        removeFile(beside);
        if (inPlaceAllowed && writerError == 0 && isPermissionRefusal(error))
            return writeInPlace(target, write);
        if (error == -1) {
            ReplaceResult result;
            result.notRegular = true;
            return result;
        }
    }
    return failedWith(error != 0 ? error : closeError, writerError);
}

} // namespace vesta::files
