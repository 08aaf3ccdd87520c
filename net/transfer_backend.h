#pragma once

// Private to net/: what each platform's network library does for the two transfers. A back end
// only moves the bytes. The fronts (ftp_upload.cpp, url_download.cpp) check the input, write the
// download beside its destination and word the outcomes.

#include "files/replacing_write.h"
#include "net/transfer_limits.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vesta::net::detail {

// How a back end's part ended. `code`: 0, or the library's failure code (a CURLcode, a Windows
// error or HRESULT). `raised`: why the library could not do its part at all; empty when it did.
struct BackendResult {
    std::int32_t code = 0;
    std::string raised;
};

// Why a library can do nothing, in the same words for every library.
inline constexpr const char* kLibraryNotLoaded = "The network library could not be loaded.";
inline std::string libraryNotStarted(const std::string& why) {
    return "The network library could not start: " + why;
}

// The library's codes for a call refused before it is made, and for a failure of our own.
extern const std::int32_t kRefusedArgument;
extern const std::int32_t kInternalFailure;

// Stores localFileName on the FTP server as remoteFileName, active mode, binary.
BackendResult sendFile(const std::string& server, const std::string& username,
                       const std::string& password, std::uint16_t port,
                       const std::string& localFileName, const std::string& remoteFileName,
                       const TransferLimits& limits);

// Whether the download's library is there and started; a failure carries `code`.
BackendResult downloadLibrary();

// True when the download writes its file by name rather than through a descriptor.
extern const bool kDownloadsByName;

// Fetches url into the destination: 0 or the library's failure code.
std::int32_t fetchUrl(const std::string& url, const files::Destination& destination,
                      const TransferLimits& limits);

// The download's code for a destination that could not be written.
std::int32_t destinationFailure(const files::ReplaceResult& result);

// A name in the system's 8-bit encoding, as the system's file calls take it.
std::filesystem::path localPath(const std::string& name);

} // namespace vesta::net::detail
