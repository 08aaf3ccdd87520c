#pragma once

// Private to net/: the pieces both transfers share. Nothing outside this folder includes it, so
// libcurl stays out of the public headers.

#include "net/transfer_limits.h"

#include <cstdio>
#include <curl/curl.h>
#include <memory>

namespace vesta::net::detail {

// Enough for the usual http-to-https and trailing-slash hops, too few for a redirect loop to
// matter.
inline constexpr long kMaxRedirects = 5;
// The name the program gives itself to servers and proxies.
inline constexpr const char* kAgentName = "MyApplication";

// The libcurl calls the transfers make. libcurl is loaded on the first transfer instead of being
// linked: it brings two dozen libraries of its own (TLS, Kerberos, LDAP, SSH, HTTP/2) that would
// be loaded and relocated at every start, and kept in memory, by a monitor that may never
// transfer anything.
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

// libcurl as the process has it: loaded and set up on the first call (exactly once, even if two
// callers race), the same on every later call, set up undone at exit.
struct Library {
    // Null when the library could not be loaded or lacks one of the calls.
    const CurlCalls* calls = nullptr;
    // CURLE_OK when transfers may be made; CURLE_FAILED_INIT when the library is missing, or the
    // result of its process-wide set-up.
    CURLcode status = CURLE_FAILED_INIT;
};
const Library& library();

// The calls of a library whose status is CURLE_OK; only such a library makes handles.
inline const CurlCalls& curl() {
    return *library().calls;
}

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

// Applies options one after the other and keeps the first failure, so a run of settings is checked
// once at its end instead of after every line.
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

// The limits of a transfer, the same for the upload and the download.
void applyTimeLimits(OptionSetter& options, const TransferLimits& limits);

} // namespace vesta::net::detail
