#pragma once

#include "files/write_result.h"

#include <QImage>
#include <QString>

namespace vesta::files {

// Writes the image as a Windows bitmap, replacing a file of that name. Nothing is created
// beyond the file itself: a missing directory is a failure, as is a file that cannot be
// written or a disk that fills up on the way. The new picture is written beside the old one and
// takes its place, with the old one's permissions, only once it is complete and on the disk, so
// a failure leaves an existing file byte for byte as it was and nothing beside it. Where the
// folder takes no new file but the file itself may be written, the picture is written over the
// old one instead. Only a regular file is written: a link, a FIFO or a device of that name is a
// failure, and stays as it was, as does whatever a link names.
SaveResult saveBmp(const QImage& image, const QString& path);

} // namespace vesta::files
