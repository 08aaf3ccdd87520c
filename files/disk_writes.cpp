#include "files/disk_writes.h"

#include "files/disk_flush.h"

namespace vesta::files {

qint64 writeWhole(QFileDevice& file, const QByteArray& bytes) {
    qint64 taken = 0;
    while (taken < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + taken, bytes.size() - taken);
        if (written <= 0)
            break;
        taken += written;
    }
    return taken;
}

QString flushToDisk(QFileDevice& file) {
    const int error = flushDescriptor(file.handle());
    return error == 0 ? QString() : qt_error_string(error);
}

} // namespace vesta::files
