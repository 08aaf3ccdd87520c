#pragma once

#include "files/write_result.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vesta::files {

// Appends one line to a text file in the locale's 8-bit encoding, ending it with CR LF. The
// file is created when missing and is closed again before the call returns, whatever happens;
// a line that did not reach the file in full (a full disk included) is a failure. A line goes
// in whole or not at all: when the disk takes only part of it, the file is cut back to the
// length it had before, so the next line does not start in the middle of this one. Only a
// regular file takes lines: a link, a FIFO or a device of that name is a failure, at once.
AppendResult appendLine(const QString& path, const QString& line);

} // namespace vesta::files

namespace vesta::files {

// What became of a run of whole lines handed to appendWholeLines.
struct LinesResult {
    // How many of the run's bytes are in the file and on the disk: always a whole number of
    // lines from the run's start.
    std::int64_t bytesIn = 0;
    // Why not all of them went in; empty when they did.
    QString reason;
};

// Appends a run of whole lines, each already ending with its line end, in one opening and one
// flush. When the disk takes only part of the run, the file keeps the whole lines that fit and
// loses the piece of the next one; when the flush fails, the file goes back to what it held
// before, since nothing of the run can be counted as written. Only a regular file takes lines.
LinesResult appendWholeLines(const QString& path, const QByteArray& lines);

} // namespace vesta::files
