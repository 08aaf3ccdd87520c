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
