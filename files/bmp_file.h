#pragma once

#include "files/write_result.h"

#include <QImage>
#include <QString>

namespace vesta::files {

// Writes the image as a Windows bitmap, replacing a file of that name. Nothing is created
// beyond the file itself: a missing directory is a failure, as is a file that cannot be
// written or a disk that fills up on the way.
SaveResult saveBmp(const QImage& image, const QString& path);

} // namespace vesta::files
