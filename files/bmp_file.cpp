#include "files/bmp_file.h"

#include "files/disk_writes.h"
#include "files/replacing_write.h"

#include <QBuffer>
#include <QImageWriter>

namespace vesta::files {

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

    // A folder that refuses a new file may still let this user write the file itself: over the
    // earlier picture, then, since that is the only way left.
    const ReplaceResult result =
        writeReplacing(nativePath(path), {.inPlaceWhenRefused = true}, [&](const Destination& to) {
            std::size_t taken = 0;
            return writeAll(to.descriptor, encoded.constData(),
                            static_cast<std::size_t>(encoded.size()), taken);
        });
    if (result)
        return SaveResult::success();
    if (result.notRegular)
        return SaveResult::failure(QStringLiteral("Not a regular file"));
    return SaveResult::failure(systemText(result.error != 0 ? result.error : result.writerError));
}

} // namespace vesta::files
