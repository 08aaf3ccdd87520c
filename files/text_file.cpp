#include "files/text_file.h"

#include "files/disk_flush.h"
#include "files/disk_writes.h"

namespace vesta::files {

AppendResult appendLine(const QString& path, const QString& line) {
    QByteArray bytes = line.toLocal8Bit();
    bytes.append("\r\n");

    // Only a regular file of that name takes the line: a FIFO would hold the window until
    // something read it, and a link would send the line wherever it points.
    const RegularFile file = openForAppending(nativePath(path));
    if (!file)
        return AppendResult::failure(refusalText(file));
    std::size_t taken = 0;
    if (const int error = writeAll(file.descriptor, bytes.constData(),
                                   static_cast<std::size_t>(bytes.size()), taken);
        error != 0) {
        // Part of a line would be glued to the start of the next one that fits, so the file
        // goes back to where it ended.
        if (taken > 0)
            truncateTo(file.descriptor, file.size);
        closeFile(file.descriptor);
        return AppendResult::failure(systemText(error));
    }
    // A line that is not on the disk when the call returns is not counted as written.
    const int flushError = flushDescriptor(file.descriptor);
    const int closeError = closeFile(file.descriptor);
    if (flushError != 0)
        return AppendResult::failure(systemText(flushError));
    if (closeError != 0)
        return AppendResult::failure(systemText(closeError));
    return AppendResult::success();
}

} // namespace vesta::files

namespace vesta::files {

LinesResult appendWholeLines(const QString& path, const QByteArray& lines) {
    LinesResult result;
    const RegularFile file = openForAppending(nativePath(path));
    if (!file) {
        result.reason = refusalText(file);
        return result;
    }
    std::size_t taken = 0;
    const int error =
        writeAll(file.descriptor, lines.constData(), static_cast<std::size_t>(lines.size()), taken);
    std::int64_t kept = static_cast<std::int64_t>(taken);
    if (error != 0) {
        // The lines that fit stay; the piece of the one that did not would be glued to the
        // start of the next line written.
        const qsizetype lastEnd = taken == 0 ? -1 : lines.lastIndexOf('\n', qsizetype(taken) - 1);
        kept = lastEnd < 0 ? 0 : lastEnd + 1;
        if (kept != static_cast<std::int64_t>(taken))
            truncateTo(file.descriptor, file.size + kept);
        result.reason = systemText(error);
    }
    if (kept > 0) {
        if (const int flushError = flushDescriptor(file.descriptor); flushError != 0) {
            // The disk may have lost any of it: all of it goes again, so none is in twice.
            truncateTo(file.descriptor, file.size);
            kept = 0;
            result.reason = systemText(flushError);
        }
    }
    // The flush has told of anything the disk lost; a close has nothing more to say about it.
    closeFile(file.descriptor);
    result.bytesIn = kept;
    return result;
}

} // namespace vesta::files
