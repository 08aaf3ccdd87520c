#pragma once

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace vesta::test {

// A bitmap file read back by the toolkit's own BMP reader, content sniffing off, so a file in
// any other format fails to load.
inline QImage readBmp(const QString& path) {
    QImageReader reader(path, "bmp");
    reader.setAutoDetectImageFormat(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Why the system refuses to open this path for writing, in Qt's words; empty when it does not.
inline QString writeRefusalOf(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        return {};
    return file.errorString();
}

} // namespace vesta::test
