#include "files/text_file.h"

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
    if (file.write(bytes) != bytes.size()) {
        // Taken before close(), which clears the error of an earlier write.
        const QString reason = file.errorString();
        file.close();
        return AppendResult::failure(reason);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return AppendResult::failure(file.errorString());
    return AppendResult::success();
}

} // namespace vesta::files
