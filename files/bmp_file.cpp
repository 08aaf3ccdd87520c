#include "files/bmp_file.h"

#include "files/disk_writes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace vesta::files {

namespace {

// A device takes its bytes as they come and keeps no earlier picture that could be lost;
// replacing it would put a regular file where the device was.
SaveResult writeToDevice(QFile& device, const QByteArray& encoded) {
    if (writeWhole(device, encoded) != encoded.size()) {
        const QString reason = device.errorString();
        device.close();
        return SaveResult::failure(reason);
    }
    device.close();
    if (device.error() != QFileDevice::NoError)
        return SaveResult::failure(device.errorString());
    return SaveResult::success();
}

} // namespace

SaveResult saveBmp(const QImage& image, const QString& path) {
    if (image.isNull())
        return SaveResult::failure(QStringLiteral("The picture is empty"));

    // Encoded in memory first: the image writer neither checks the final flush of a file nor
    // says more than "Unknown error" when the file fails, and an encoding failure then leaves an
    // existing file as it was.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(image))
        return SaveResult::failure(writer.errorString());

    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile device(path);
        if (!device.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            return SaveResult::failure(device.errorString());
        return writeToDevice(device, encoded);
    }
    if (target.exists()) {
        // Opened for appending, which changes nothing in it, to hear in the system's own words
        // whether this user may write it (a directory of that name is refused here too). The
        // replacement below would only ask whether the user who started the program may, and
        // would answer in words of its own.
        QFile existing(path);
        if (!existing.open(QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            return SaveResult::failure(existing.errorString());
    }

    // Written beside the old file, which is replaced only once the new one is complete and on
    // the disk: a disk that fills up on the way leaves the earlier picture as it was. The
    // fallback of writing in place where no file can be made beside it stays off, as it would
    // put the earlier picture at risk again.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return SaveResult::failure(file.errorString());
    if (writeWhole(file, encoded) != encoded.size())
        return SaveResult::failure(file.errorString()); // dropping it removes what was written
    // commit() syncs too, but does not look at the outcome; a picture that did not reach the
    // disk must not take the earlier one's place.
    if (const QString reason = flushToDisk(file); !reason.isEmpty())
        return SaveResult::failure(reason);
    if (!file.commit())
        return SaveResult::failure(file.errorString());
    return SaveResult::success();
}

} // namespace vesta::files
