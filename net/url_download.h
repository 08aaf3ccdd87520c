#pragma once

#include <cstdint>
#include <string>

namespace vesta::net {

// Fetches the resource at url into destinationFile and returns 0, or a non-zero libcurl result
// code (CURLcode) on failure. An HTTP error status is a failure. A failed download writes
// nothing: the bytes go to a temporary file beside the destination, which replaces the
// destination only once everything has arrived, so an earlier file is kept whole and no
// partial file is left behind. A destination in a directory that does not exist fails at once.
// Texts are in the system's 8-bit encoding.
std::int32_t downloadUrl(const std::string& url, const std::string& destinationFile);

} // namespace vesta::net
