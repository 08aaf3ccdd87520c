#include "net/win32_library.h"

namespace vesta::net::detail {

namespace {

// GetProcAddress gives every entry point one type; the call's own comes back through the one
// function type that converts to all others.
template <typename Call> bool resolve(HMODULE module, const char* name, Call& call) {
    const FARPROC found = ::GetProcAddress(module, name);
    call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
    return call != nullptr;
}

// The libraries are never unloaded: a transfer's handles may live until the process ends.
template <typename Calls, typename Resolve> class LoadedLibrary {
public:
    LoadedLibrary(const char* file, Resolve resolveAll) {
        const HMODULE module = ::LoadLibraryA(file);
        if (module == nullptr || !resolveAll(module, m_calls)) {
            m_library.failure = kLibraryNotLoaded;
            return;
        }
        m_library.calls = &m_calls;
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    const Library<Calls>& library() const { return m_library; }

private:
    Calls m_calls{};
    Library<Calls> m_library;
};

bool resolveWinInet(HMODULE module, WinInetCalls& calls) {
    // The chain stops at the first name not found; the members after it keep the null from
    // m_calls{}.
    return resolve(module, "InternetOpenA", calls.open) &&
           resolve(module, "InternetConnectA", calls.connect) &&
           resolve(module, "InternetSetOptionA", calls.setOption) &&
           resolve(module, "FtpPutFileA", calls.putFile) &&
           resolve(module, "InternetCloseHandle", calls.closeHandle);
}

bool resolveUrlMon(HMODULE module, UrlMonCalls& calls) {
    return resolve(module, "URLDownloadToFileA", calls.downloadToFile);
}

} // namespace

const Library<WinInetCalls>& winInet() {
    // A local static is initialised once even when threads race to the first call.
    static const LoadedLibrary<WinInetCalls, decltype(&resolveWinInet)> loaded(
        VESTA_WININET_LIBRARY, &resolveWinInet);
    return loaded.library();
}

const Library<UrlMonCalls>& urlMon() {
    static const LoadedLibrary<UrlMonCalls, decltype(&resolveUrlMon)> loaded(VESTA_URLMON_LIBRARY,
                                                                             &resolveUrlMon);
    return loaded.library();
}

} // namespace vesta::net::detail
