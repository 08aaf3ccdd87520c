#include "net/curl_library.h"
#include "net/transfer_backend.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace vesta::net::detail {

const std::int32_t kRefusedArgument = CURLE_BAD_FUNCTION_ARGUMENT;
const std::int32_t kInternalFailure = CURLE_FAILED_INIT;

namespace {

BackendResult refused(CURLcode code) {
    return {static_cast<std::int32_t>(code), {}};
}

BackendResult raised(std::string description, CURLcode code) {
    return {static_cast<std::int32_t>(code), std::move(description)};
}

// libcurl's own reader would take a read error for the end of the file and report a cut-off
// upload as a success; this one aborts the transfer instead.
std::size_t readLocalFile(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto* file = static_cast<std::FILE*>(userData);
    const std::size_t got = std::fread(buffer, 1, size * count, file);
    if (got == 0 && std::ferror(file)) {
        return CURL_READFUNC_ABORT;
    }
    return got;
}

// The address of the file on the server. The host goes through libcurl's URL parser, which rejects
// anything that is not a host name (a user part, a path), and the file name is percent-encoded
// whole, slashes included, so no part of it is read as a dot segment and the server is asked to
// store exactly the name given.
CURLcode buildUrl(CURL* easy, const std::string& server, std::uint16_t port,
                  const std::string& remoteFileName, std::string& url) {
    UrlHandle address(curl().urlNew());
    if (!address) {
        return CURLE_OUT_OF_MEMORY;
    }
    const bool bareIpv6 = server.find(':') != std::string::npos && !server.starts_with('[');
    const std::string host = bareIpv6 ? "[" + server + "]" : server;
    CurlText escaped(
        curl().easyEscape(easy, remoteFileName.data(), static_cast<int>(remoteFileName.size())));
    if (!escaped) {
        return CURLE_OUT_OF_MEMORY;
    }
    const std::string path = std::string("/") + escaped.get();
    const std::string portText = std::to_string(port);
    const bool bad = curl().urlSet(address.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
                     curl().urlSet(address.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
                     (port != 0 && curl().urlSet(address.get(), CURLUPART_PORT, portText.c_str(),
                                                 0) != CURLUE_OK) ||
                     curl().urlSet(address.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK;
    char* whole = nullptr;
    if (bad || curl().urlGet(address.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK) {
        return CURLE_URL_MALFORMAT;
    }
    CurlText owned(whole);
    url = owned.get();
    return CURLE_OK;
}

} // namespace

BackendResult sendFile(const std::string& server, const std::string& username,
                       const std::string& password, std::uint16_t port,
                       const std::string& localFileName, const std::string& remoteFileName,
                       const TransferLimits& limits) {
    if (const Library& loaded = library(); loaded.status != CURLE_OK) {
        return raised(loaded.calls == nullptr
                          ? kLibraryNotLoaded
                          : libraryNotStarted(loaded.calls->easyStrerror(loaded.status)),
                      loaded.status);
    }

    // Only a regular file is sent, and its size is declared so that a file cut short while it is
    // read fails the transfer instead of leaving a shorter copy on the server.
    std::error_code error;
    const auto size = std::filesystem::file_size(localFileName, error);
    if (error) {
        return refused(CURLE_READ_ERROR);
    }
    FileHandle file(std::fopen(localFileName.c_str(), "rb"));
    if (!file) {
        return refused(CURLE_READ_ERROR);
    }

    EasyHandle easy(curl().easyInit());
    if (!easy) {
        return raised("The network library could not create a transfer.", CURLE_FAILED_INIT);
    }

    std::string url;
    if (const CURLcode built = buildUrl(easy.get(), server, port, remoteFileName, url);
        built != CURLE_OK) {
        return built == CURLE_OUT_OF_MEMORY ? raised("Out of memory.", built) : refused(built);
    }

    // The proxy is left to libcurl, which takes the system's settings from the environment.
    // No error buffer and no verbose trace: both could hold the login.
    OptionSetter options(easy.get());
    options.set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "ftp")
        .set(CURLOPT_USERAGENT, kAgentName)
        .set(CURLOPT_UPLOAD, 1L)
        .set(CURLOPT_READFUNCTION, &readLocalFile)
        .set(CURLOPT_READDATA, file.get())
        .set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size))
        // Active mode: the server connects back to the address of our control connection.
        .set(CURLOPT_FTPPORT, "-")
        .set(CURLOPT_TRANSFERTEXT, 0L)
        // One STOR with the name as given, rather than a walk through its directories.
        .set(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    if (!username.empty()) {
        options.set(CURLOPT_USERNAME, username.c_str()).set(CURLOPT_PASSWORD, password.c_str());
    }
    applyTimeLimits(options, limits);
    if (options.result() != CURLE_OK) {
        return options.result() == CURLE_OUT_OF_MEMORY
                   ? raised("Out of memory.", options.result())
                   : raised(std::string("The network library refused a transfer setting: ") +
                                curl().easyStrerror(options.result()),
                            options.result());
    }

    const CURLcode result = curl().easyPerform(easy.get());
    if (result != CURLE_OK) {
        return refused(result);
    }
    return {};
}

} // namespace vesta::net::detail
