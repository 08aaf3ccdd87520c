#pragma once

#include "net/transfer_limits.h"

#include <cstdint>
#include <string>

namespace vesta::net {

// What one download ended with: a result code, or a failure of the network library itself.
struct DownloadOutcome {
    // 0 when the resource was written to the destination, the network library's failure code
    // otherwise (libcurl's CURLcode, or the HRESULT of the Windows download). Only meaningful
    // when nothing was raised.
    std::int32_t code = 0;
    // Why the network library could not be used at all (it could not be loaded, say); empty
    // when the download was tried. Such a failure is no result code: it is the caller's to
    // handle.
    std::string raised;

    bool wasRaised() const { return !raised.empty(); }
};

// Fetches the resource at url into destinationFile. An HTTP error status is a failure. A failed
// download writes nothing: the bytes go to a temporary file beside the destination, which
// replaces the destination only once everything has arrived, so an earlier file is kept whole
// and no partial file is left behind. A destination in a directory that does not exist fails at
// once. Texts are in the system's 8-bit encoding.
DownloadOutcome downloadUrl(const std::string& url, const std::string& destinationFile,
                            const TransferLimits& limits = {});

} // namespace vesta::net
