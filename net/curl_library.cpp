#include "net/curl_library.h"

namespace vesta::net::detail {

namespace {

// Owns libcurl's process-wide set-up; it lives in a function-local static, so the first caller
// runs it exactly once even if two callers race, and it is undone at exit.
class Library {
public:
    Library()
        : m_status(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
    ~Library() {
        if (m_status == CURLE_OK) {
            curl_global_cleanup();
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    CURLcode status() const { return m_status; }

private:
    CURLcode m_status = CURLE_FAILED_INIT;
};

} // namespace

CURLcode libraryStatus() {
    static const Library library;
    return library.status();
}

void applyTimeLimits(OptionSetter& options) {
    options.set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds)
        .set(CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond)
        .set(CURLOPT_LOW_SPEED_TIME, kStallSeconds)
        .set(CURLOPT_SERVER_RESPONSE_TIMEOUT, kServerReplyTimeoutSeconds)
        .set(CURLOPT_ACCEPTTIMEOUT_MS, kActiveConnectBackTimeoutMs);
}

} // namespace vesta::net::detail
