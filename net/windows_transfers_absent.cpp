#include "net/ftp_upload.h"
#include "net/url_download.h"

// A Windows build configured without its transfers (VESTA_WINDOWS_TRANSFERS=OFF): the window
// works in full, and both transfers fail at once, saying why.
namespace vesta::net {

UploadOutcome uploadFile(const std::string&, const std::string&, const std::string&, std::uint16_t,
                         const std::string&, const std::string&) {
    return {UploadOutcome::Kind::Raised, "This build of the program cannot transfer files", -1};
}

std::int32_t downloadUrl(const std::string&, const std::string&) {
    return -1;
}

} // namespace vesta::net
