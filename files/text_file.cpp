#include "files/text_file.h"

#include "files/disk_writes.h"

#include <QFile>

namespace vesta::files {

AppendResult appendLine(const QString& path, const QString& line) {
    QByteArray bytes = line.toLocal8Bit();
    bytes.append("\r\n");

    // Unbuffered, so that write() itself meets the disk's refusal; through Qt's buffer the
    // error would surface only at close, where it is easy to lose.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return AppendResult::failure(file.errorString());
    const qint64 lengthBefore = file.size();
    const qint64 taken = writeWhole(file, bytes);
    if (taken != bytes.size()) {
        // Taken before anything else touches the file: close() clears the error of the write.
        const QString reason = file.errorString();
        // Part of a line would be glued to the start of the next one that fits, so the file
        // goes back to where it ended. A device took nothing and has no length to go back to.
        if (taken > 0)
            file.resize(lengthBefore);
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
