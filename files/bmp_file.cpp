#include "files/bmp_file.h"

#include "files/disk_flush.h"
#include "files/disk_writes.h"

#include <QBuffer>
#include <QImageWriter>

namespace vesta::files {

namespace {

// All of the picture into an open file, then onto the disk; the file is closed either way.
// Empty on success, the system's reason otherwise.
QString writePicture(const RegularFile& file, const QByteArray& encoded, bool cutToLength) {
    std::size_t taken = 0;
    int error = writeAll(file.descriptor, encoded.constData(),
                         static_cast<std::size_t>(encoded.size()), taken);
    if (error == 0 && cutToLength)
        error = truncateTo(file.descriptor, encoded.size());
    if (error == 0)
        error = flushDescriptor(file.descriptor);
    const int closeError = closeFile(file.descriptor);
    if (error == 0)
        error = closeError;
    return error == 0 ? QString() : systemText(error);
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

    // The day's earlier picture, opened as this user may write it: the system's own words when
    // not (a read-only file, a folder of that name), and a refusal of anything but a regular
    // file, so that neither a FIFO nor a link of that name is written through. It is also the
    // way in when its folder takes no new file.
    const std::filesystem::path target = nativePath(path);
    const RegularFile existing = openExistingForWriting(target);
    if (!existing && !isMissing(existing.error))
        return SaveResult::failure(refusalText(existing));

    // Written beside the earlier file, which is replaced only once the new one is complete and
    // on the disk: a disk that fills up on the way leaves the earlier picture as it was.
    std::filesystem::path beside;
    const RegularFile fresh = createBeside(target, existing.permissions, beside);
    if (!fresh) {
        // A folder that refuses a new file may still let this user write the file itself:
        // over the earlier picture, then, since that is the only way left.
        if (existing && isPermissionRefusal(fresh.error)) {
            const QString reason = writePicture(existing, encoded, true);
            return reason.isEmpty() ? SaveResult::success() : SaveResult::failure(reason);
        }
        if (existing)
            closeFile(existing.descriptor);
        return SaveResult::failure(refusalText(fresh));
    }
    if (existing)
        closeFile(existing.descriptor);

    if (const QString reason = writePicture(fresh, encoded, false); !reason.isEmpty()) {
        removeFile(beside);
        return SaveResult::failure(reason);
    }
    // A link put at the name meanwhile is replaced itself; what it named stays as it was.
    if (const int error = replaceFile(beside, target); error != 0) {
        removeFile(beside);
        return SaveResult::failure(systemText(error));
    }
    return SaveResult::success();
}

} // namespace vesta::files
