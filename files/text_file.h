#pragma once

#include "files/write_result.h"

#include <QString>

namespace vesta::files {

// Appends one line to a text file in the locale's 8-bit encoding, ending it with CR LF. The
// file is created when missing and is closed again before the call returns, whatever happens;
// a line that did not reach the file in full (a full disk included) is a failure.
AppendResult appendLine(const QString& path, const QString& line);

} // namespace vesta::files
