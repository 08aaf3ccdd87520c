#include "net/curl_library.h"

#include <QLibrary>

namespace vesta::net::detail {

namespace {

// The file the system's loader finds libcurl by: its major version on Unix-like systems, the DLL
// the build found on Windows.
QLibrary& libcurlFile() {
#if defined(VESTA_CURL_LIBRARY)
    static QLibrary file(QStringLiteral(VESTA_CURL_LIBRARY));
#else
    static QLibrary file(QStringLiteral("curl"), 4);
#endif
    return file;
}

template <typename Call> bool resolve(QLibrary& file, const char* name, Call& call) {
    call = reinterpret_cast<Call>(file.resolve(name));
    return call != nullptr;
}

bool load(CurlCalls& calls) {
    QLibrary& file = libcurlFile();
    // Every call is looked up here, so a library too old for one of them is refused before any
    // transfer starts rather than halfway through one.
    return file.load() && resolve(file, "curl_global_init", calls.globalInit) &&
           resolve(file, "curl_global_cleanup", calls.globalCleanup) &&
           resolve(file, "curl_easy_init", calls.easyInit) &&
           resolve(file, "curl_easy_cleanup", calls.easyCleanup) &&
           resolve(file, "curl_easy_setopt", calls.easySetopt) &&
           resolve(file, "curl_easy_perform", calls.easyPerform) &&
           resolve(file, "curl_easy_strerror", calls.easyStrerror) &&
           resolve(file, "curl_easy_escape", calls.easyEscape) &&
           resolve(file, "curl_free", calls.freeText) && resolve(file, "curl_url", calls.urlNew) &&
           resolve(file, "curl_url_set", calls.urlSet) &&
           resolve(file, "curl_url_get", calls.urlGet) &&
           resolve(file, "curl_url_cleanup", calls.urlCleanup);
}

// Owns libcurl's process-wide set-up. The library itself is never unloaded: the set-up's undoing
// runs at exit and needs it, and a transfer's handles may live until then.
class LoadedLibrary {
public:
    LoadedLibrary() {
        if (!load(m_calls)) {
            return;
        }
        m_library.calls = &m_calls;
        m_library.status = m_calls.globalInit(CURL_GLOBAL_DEFAULT);
    }
    ~LoadedLibrary() {
        if (m_library.status == CURLE_OK) {
            m_calls.globalCleanup();
        }
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    const Library& library() const { return m_library; }

private:
    CurlCalls m_calls{};
    Library m_library;
};

} // namespace

const Library& library() {
    static const LoadedLibrary loaded;
    return loaded.library();
}

void applyTimeLimits(OptionSetter& options, const TransferLimits& limits) {
    options.set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeoutSeconds))
        .set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.stallBytesPerSecond))
        .set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallSeconds))
        // The stall check above does not watch an FTP server's replies to commands.
        .set(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(limits.stallSeconds))
        // In active mode the server connects back to us for the data; it is as near as the
        // connection we already have to it, so the same bound as for connecting applies.
        .set(CURLOPT_ACCEPTTIMEOUT_MS, limits.connectTimeoutSeconds * 1000L);
}

} // namespace vesta::net::detail
