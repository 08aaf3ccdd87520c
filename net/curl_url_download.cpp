#include "files/regular_file.h"
#include "net/curl_library.h"
#include "net/transfer_backend.h"

namespace vesta::net::detail {

const bool kDownloadsByName = false;

namespace {

// Called from inside libcurl, so nothing may be thrown through it; a short count makes libcurl
// stop with a write error.
std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* userData) {
    const int descriptor = *static_cast<const int*>(userData);
    std::size_t taken = 0;
    return files::writeAll(descriptor, data, size * count, taken) == 0 ? size * count : 0;
}

} // namespace

BackendResult downloadLibrary() {
    if (const Library& loaded = library(); loaded.status != CURLE_OK) {
        return {static_cast<std::int32_t>(loaded.status),
                loaded.calls == nullptr
                    ? kLibraryNotLoaded
                    : libraryNotStarted(loaded.calls->easyStrerror(loaded.status))};
    }
    return {};
}

std::int32_t fetchUrl(const std::string& url, const files::Destination& destination,
                      const TransferLimits& limits) {
    EasyHandle easy(curl().easyInit());
    if (!easy) {
        return CURLE_FAILED_INIT;
    }
    int descriptor = destination.descriptor;
    OptionSetter options(easy.get());
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps,file")
        .set(CURLOPT_USERAGENT, kAgentName)
        .set(CURLOPT_WRITEFUNCTION, &writeToFile)
        .set(CURLOPT_WRITEDATA, &descriptor)
        // An error page is not the resource: a status of 400 or more fails the download.
        .set(CURLOPT_FAILONERROR, 1L)
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, kMaxRedirects)
        // A web server may send us on to another web server, never to a local file or elsewhere.
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    applyTimeLimits(options, limits);
    if (options.result() != CURLE_OK) {
        return options.result();
    }
    return curl().easyPerform(easy.get());
}

std::int32_t destinationFailure(const files::ReplaceResult&) {
    return CURLE_WRITE_ERROR;
}

std::filesystem::path localPath(const std::string& name) {
    return std::filesystem::path(name);
}

} // namespace vesta::net::detail
