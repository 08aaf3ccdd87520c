#pragma once

// Private to net/: the pieces both libcurl transfers share. Only this folder includes it, so
// libcurl stays out of the public headers.

#include "net/transfer_limits.h"

#include <cstdio>
#include <curl/curl.h>
#include <memory>

namespace vesta::net::detail {

// Redirects followed: enough for http-to-https and trailing-slash hops, too few for a loop to
// matter.
inline constexpr long kMaxRedirects = 5;
// The name the program gives itself to servers and proxies.
inline constexpr const char* kAgentName = "MyApplication";

// The libcurl calls the transfers make. libcurl is loaded on the first transfer, not linked, so
// its two dozen libraries (TLS, Kerberos, LDAP, SSH, HTTP/2) cost nothing to a run that never
// transfers.
struct CurlCalls {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_global_cleanup) globalCleanup;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_easy_escape) easyEscape;
    decltype(&::curl_free) freeText;
    decltype(&::curl_url) urlNew;
    decltype(&::curl_url_set) urlSet;
    decltype(&::curl_url_get) urlGet;
    decltype(&::curl_url_cleanup) urlCleanup;
};

// libcurl as the process has it. The first call loads and sets it up, exactly once even if
// callers race; later calls answer the same; the set-up is undone at exit.
struct Library {
    // Null when the library could not be loaded or lacks one of the calls.
    const CurlCalls* calls = nullptr;
    // CURLE_OK when transfers may be made. CURLE_FAILED_INIT when the library is missing;
    // otherwise the result of its process-wide set-up.
    CURLcode status = CURLE_FAILED_INIT;
};
const Library& library();

// The loaded calls. Only for a library whose status is CURLE_OK, the only one that makes handles.
inline const CurlCalls& curl() {
    return *library().calls;
}

// Owners that free libcurl's handles and texts, and close a file.
struct EasyCleanup {
    void operator()(CURL* handle) const { curl().easyCleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct UrlCleanup {
    void operator()(CURLU* handle) const { curl().urlCleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

struct CurlFree {
    void operator()(char* text) const { curl().freeText(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// Applies options in turn and keeps the first failure; after it, no option is applied. So a run
// of settings is checked once, at its end.
class OptionSetter {
public:
    explicit OptionSetter(CURL* handle)
        : m_handle(handle) {}

    template <typename Value> OptionSetter& set(CURLoption option, Value value) {
        if (m_result == CURLE_OK) {
            m_result = curl().easySetopt(m_handle, option, value);
        }
        return *this;
    }

    CURLcode result() const { return m_result; }

private:
    CURL* m_handle = nullptr;
    CURLcode m_result = CURLE_OK;
};

// Sets a transfer's time limits, the same for the upload and the download.
void applyTimeLimits(OptionSetter& options, const TransferLimits& limits);

} // namespace vesta::net::detail
