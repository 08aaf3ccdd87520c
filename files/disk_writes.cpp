/*
 * Turns Qt strings into system paths, and error codes or refused opens into text.
 */
#include "files/disk_writes.h"

#include <QFile>

namespace vesta::files {

std::filesystem::path nativePath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString systemText(int error) {
    return qt_error_string(error);
}

QString refusalText(const RegularFile& file) {
    // Tested first, because a refusal of this kind can leave the error code at 0.
    if (file.notRegular)
        return QStringLiteral("Not a regular file");
    return systemText(file.error);
}

} // namespace vesta::files
