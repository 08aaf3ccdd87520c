#include "net/curl_library.h"
#include "net/url_download.h"

#include <QSaveFile>
#include <QString>

namespace vesta::net {

namespace {

using namespace detail;

// Called from inside libcurl, so nothing may be thrown through it; a short count makes libcurl
// stop with a write error.
std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* userData) {
    try {
        auto* file = static_cast<QSaveFile*>(userData);
        const auto length = static_cast<qint64>(size * count);
        return file->write(data, length) == length ? size * count : 0;
    } catch (...) {
        return 0;
    }
}

DownloadOutcome withCode(CURLcode code) {
    return {static_cast<std::int32_t>(code), {}};
}

} // namespace

DownloadOutcome downloadUrl(const std::string& url, const std::string& destinationFile,
                            const TransferLimits& limits) {
    // A library that is missing or will not start is no failure of this download: it goes to
    // the caller as a failure of its own.
    if (const Library& loaded = library(); loaded.status != CURLE_OK) {
        return {static_cast<std::int32_t>(loaded.status),
                loaded.calls == nullptr ? "The network library could not be loaded."
                                        : std::string("The network library could not start: ") +
                                              loaded.calls->easyStrerror(loaded.status)};
    }

    // QSaveFile writes to a temporary file in the destination's own directory (so the final
    // rename never crosses file systems) and throws it away unless commit() is reached. It does
    // not create directories, so a destination in a missing one fails here, before any traffic.
    QSaveFile file(QString::fromLocal8Bit(destinationFile));
    if (!file.open(QIODevice::WriteOnly)) {
        return withCode(CURLE_WRITE_ERROR);
    }

    EasyHandle easy(curl().easyInit());
    if (!easy) {
        return withCode(CURLE_FAILED_INIT);
    }

    OptionSetter options(easy.get());
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps,file")
        .set(CURLOPT_USERAGENT, kAgentName)
        .set(CURLOPT_WRITEFUNCTION, &writeToFile)
        .set(CURLOPT_WRITEDATA, &file)
        // An error page is not the resource: a status of 400 or more fails the download.
        .set(CURLOPT_FAILONERROR, 1L)
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, kMaxRedirects)
        // A web server may send us on to another web server, never to a local file or elsewhere.
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    applyTimeLimits(options, limits);
    if (options.result() != CURLE_OK) {
        return withCode(options.result());
    }

    if (const CURLcode result = curl().easyPerform(easy.get()); result != CURLE_OK) {
        return withCode(result);
    }
    return withCode(file.commit() ? CURLE_OK : CURLE_WRITE_ERROR);
}

} // namespace vesta::net
