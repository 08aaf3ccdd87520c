#include "net/url_download.h"

#include "net/transfer_backend.h"

namespace vesta::net {

DownloadOutcome downloadUrl(const std::string& url, const std::string& destinationFile,
                            const TransferLimits& limits) {
    // A library that is missing or will not start is no failure of this download: it goes to
    // the caller as a failure of its own.
    if (detail::BackendResult library = detail::downloadLibrary(); !library.raised.empty()) {
        return {library.code, std::move(library.raised)};
    }

    // The destination is written as a picture is: beside it, taking its place only once
    // everything has arrived, and never through a link or into a FIFO.
    std::int32_t fetched = 0;
    const files::ReplaceResult written = files::writeReplacing(
        detail::localPath(destinationFile), {.byName = detail::kDownloadsByName},
        [&](const files::Destination& destination) {
            fetched = detail::fetchUrl(url, destination, limits);
            return fetched == 0 ? 0 : 1;
        });
    if (written.writerError != 0) {
        return {fetched, {}};
    }
    return {written ? 0 : detail::destinationFailure(written), {}};
}

} // namespace vesta::net
