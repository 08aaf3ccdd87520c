#pragma once

#include "files/regular_file.h"

#include <QString>
#include <filesystem>

namespace vesta::files {

// The name as the system's calls take it: the locale's 8-bit bytes on POSIX systems, UTF-16 on
// Windows.
std::filesystem::path nativePath(const QString& path);

// The system's words for one of its codes (errno on POSIX systems, GetLastError() on Windows).
QString systemText(int error);

// Why a file could not be opened, in words for the user.
QString refusalText(const RegularFile& file);

} // namespace vesta::files
