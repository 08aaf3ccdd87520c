#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace vesta::files {

// Hands all the bytes to an open, unbuffered file and returns how many it took: all of them, or
// fewer when the system refused the rest. A write that the system cuts short carries no reason
// of its own, so what is left is offered again until the system takes nothing: that refusal
// leaves its reason (a full disk, for one) in the file's errorString().
qint64 writeWhole(QFileDevice& file, const QByteArray& bytes);

// Waits until the system has put the file's new bytes on the disk, so that what is reported as
// written survives a power cut. Empty on success, the system's reason otherwise. A device that
// keeps nothing to flush (a line printer, the null device) has nothing to lose, which is fine.
QString flushToDisk(QFileDevice& file);

} // namespace vesta::files
