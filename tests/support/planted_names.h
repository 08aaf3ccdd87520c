#pragma once

#include "tests/support/fifo_watchdog.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

namespace vesta::test {

// What a hostile user may leave at a name the program writes to.
enum class Planted { Fifo, LinkToFile, DanglingLink };

inline const char* describe(Planted what) {
    switch (what) {
    case Planted::Fifo:
        return "a FIFO";
    case Planted::LinkToFile:
        return "a link to a file";
    case Planted::DanglingLink:
        return "a link to nothing";
    }
    return "?";
}

inline QByteArray nameBytes(const QString& path) {
    return QFile::encodeName(path);
}

// Puts it at `name`; a link points at `target`, which a link to a file gets with `content`.
inline bool plant(Planted what, const QString& name, const QString& target,
                  const QByteArray& content) {
    switch (what) {
    case Planted::Fifo:
        return ::mkfifo(nameBytes(name).constData(), 0666) == 0;
    case Planted::LinkToFile: {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        return ::symlink(nameBytes(target).constData(), nameBytes(name).constData()) == 0;
    }
    case Planted::DanglingLink:
        return ::symlink(nameBytes(target).constData(), nameBytes(name).constData()) == 0;
    }
    return false;
}

// Whether `name` still holds what was planted there (not replaced, not turned into a file).
inline bool stillPlanted(Planted what, const QString& name) {
    struct stat status {};
    if (::lstat(nameBytes(name).constData(), &status) != 0)
        return false;
    return what == Planted::Fifo ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode);
}

} // namespace vesta::test
