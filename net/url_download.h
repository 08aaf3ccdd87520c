#pragma once

#include "net/transfer_limits.h"

#include <cstdint>
#include <string>

namespace vesta::net {

// What one download ended with: a result code, or a failure of the network library itself.
struct DownloadOutcome {
    // 0 when the resource was written, else the library's failure code (a CURLcode, or the
    // Windows download's HRESULT). Meaningful only when nothing was raised.
    std::int32_t code = 0;
    // Why the library could not be used at all (it could not be loaded, say); empty when the
    // download was tried. It is no result code: the caller handles it.
    std::string raised;

    bool wasRaised() const { return !raised.empty(); }
};

// Fetches the resource at url into destinationFile and answers the outcome. Texts are in the
// system's 8-bit encoding. An HTTP error status is a failure. A destination in a missing
// directory fails at once. A failed download writes nothing: the bytes go to a temporary file
// beside the destination, which replaces it only once all has arrived. So an earlier file stays
// whole and no partial file is left.
DownloadOutcome downloadUrl(const std::string& url, const std::string& destinationFile,
                            const TransferLimits& limits = {});

} // namespace vesta::net
