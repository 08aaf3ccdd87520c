#include "files/bmp_file.h"

#include <QBuffer>
#include <QFile>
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

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return SaveResult::failure(file.errorString());
    if (file.write(encoded) != encoded.size()) {
        const QString reason = file.errorString();
        file.close();
        return SaveResult::failure(reason);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return SaveResult::failure(file.errorString());
    return SaveResult::success();
}

} // namespace vesta::files
