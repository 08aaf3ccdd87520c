#pragma once

namespace vesta::files {

// Waits until the system has put the new bytes of an open file, given by its C runtime
// descriptor, on the disk. 0 on success, otherwise the system's own error code: errno on POSIX
// systems, GetLastError() on Windows. A device that has nothing to flush and says so (a line
// printer, the null device on POSIX systems) has nothing to lose, which counts as a success.
//
// Kept apart from Qt so that the Windows branch builds, and runs under Wine, in the
// cross-compiled checks.
int flushDescriptor(int descriptor);

} // namespace vesta::files
