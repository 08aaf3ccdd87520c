#pragma once

#include "files/write_result.h"

#include <QString>

namespace vesta::files {

// Appends one line to a text file in the locale's 8-bit encoding, ending it with CR LF. The
// file is created when missing and is closed again before the call returns, whatever happens;
// a line that did not reach the file in full (a full disk included) is a failure. A line goes
// in whole or not at all: when the disk takes only part of it, the file is cut back to the
// length it had before, so the next line does not start in the middle of this one. Only a
// regular file takes lines: a link, a FIFO or a device of that name is a failure, at once.
AppendResult appendLine(const QString& path, const QString& line);

} // namespace vesta::files
