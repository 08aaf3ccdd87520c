#include "net/stall_rule.h"
#include "net/transfer_backend.h"
#include "net/win32_library.h"

#include <string>

namespace vesta::net::detail {

const bool kDownloadsByName = true;

namespace {

// How often a download is looked at while nothing tells of it.
constexpr UINT kWatchIntervalMs = 250;

// Watches one download and aborts it when it stalls: URLDownloadToFileA has no time limits of its
// own. It is told of progress by the download, and looks at the clock on a timer of its own, so
// that a server that sends nothing at all is caught too.
class DownloadWatch final : public IBindStatusCallback, public IHttpNegotiate {
public:
    explicit DownloadWatch(const TransferLimits& limits)
        : m_rule(limits, ::GetTickCount64()) {
        // A message-only window of a predefined class, to carry the timer. The timer fires only
        // if the download dispatches the thread's messages while it waits; Wine's does not, and
        // there only the progress reports are watched.
        m_window = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                     nullptr);
        if (m_window != nullptr) {
            ::SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            ::SetTimer(m_window, 1, kWatchIntervalMs, &DownloadWatch::onTimer);
        }
    }
    ~DownloadWatch() {
        if (m_window != nullptr) {
            ::KillTimer(m_window, 1);
            ::DestroyWindow(m_window);
        }
        releaseBinding();
    }
    DownloadWatch(const DownloadWatch&) = delete;
    DownloadWatch& operator=(const DownloadWatch&) = delete;

    bool stalled() const { return m_stalled; }
    bool errorStatus() const { return m_errorStatus; }

    // IUnknown. The watch lives on its caller's stack, for the length of the download only, so
    // the references are counted but never free it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IBindStatusCallback)) {
            *object = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(id, IID_IHttpNegotiate)) {
            *object = static_cast<IHttpNegotiate*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }

    // IBindStatusCallback.
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding* binding) override {
        releaseBinding();
        m_binding = binding;
        if (m_binding != nullptr) {
            m_binding->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG, ULONG status, LPCWSTR) override {
        if (status != BINDSTATUS_FINDINGRESOURCE && status != BINDSTATUS_CONNECTING) {
            m_rule.connected(::GetTickCount64());
        }
        if (status == BINDSTATUS_DOWNLOADINGDATA || status == BINDSTATUS_ENDDOWNLOADDATA) {
            m_bytes = progress;
        }
        check();
        return m_stalled ? E_ABORT : S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override {
        releaseBinding();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO*) override {
        // A reading fetched again must be the server's latest, not a copy kept from before.
        if (flags != nullptr) {
            *flags |= BINDF_GETNEWESTVERSION;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // IHttpNegotiate. An error page is not the resource: a status of 400 or more fails the
    // download, which would otherwise store the page as if it were the file. So is a redirect
    // that is still one here: the library follows those to other web servers itself, and one it
    // did not follow (to a local file, say) would be stored as an empty file.
    HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD,
                                                   LPWSTR* additionalHeaders) override {
        if (additionalHeaders != nullptr) {
            *additionalHeaders = nullptr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnResponse(DWORD status, LPCWSTR, LPCWSTR,
                                         LPWSTR* additionalHeaders) override {
        if (additionalHeaders != nullptr) {
            *additionalHeaders = nullptr;
        }
        m_rule.connected(::GetTickCount64());
        if (status >= 300) {
            m_errorStatus = true;
            return E_ABORT;
        }
        return S_OK;
    }

private:
    static void CALLBACK onTimer(HWND window, UINT, UINT_PTR, DWORD) {
        auto* watch = reinterpret_cast<DownloadWatch*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        if (watch != nullptr) {
            watch->check();
        }
    }

    void check() {
        if (!m_stalled && m_rule.stalled(::GetTickCount64(), m_bytes)) {
            abort();
        }
    }

    void abort() {
        m_stalled = true;
        if (m_binding != nullptr) {
            m_binding->Abort();
        }
    }

    void releaseBinding() {
        if (m_binding != nullptr) {
            m_binding->Release();
            m_binding = nullptr;
        }
    }

    StallRule m_rule;
    ULONGLONG m_bytes = 0;
    bool m_stalled = false;
    bool m_errorStatus = false;
    ULONG m_references = 1;
    IBinding* m_binding = nullptr;
    HWND m_window = nullptr;
};

// A name between the system's wide form and its 8-bit code page.
std::string narrow(const std::wstring& wide) {
    const int length =
        ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 1u, '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// COM for the length of one download, whatever the thread had before.
class ComScope {
public:
    ComScope()
        : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result)) {
            ::CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_result;
};

} // namespace

BackendResult downloadLibrary() {
    const Library<UrlMonCalls>& loaded = urlMon();
    if (loaded.calls == nullptr) {
        return {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), loaded.failure};
    }
    return {};
}

std::int32_t fetchUrl(const std::string& url, const files::Destination& destination,
                      const TransferLimits& limits) {
    ComScope com;
    DownloadWatch watch(limits);
    HRESULT result = urlMon().calls->downloadToFile(
        nullptr, url.c_str(), narrow(destination.name.native()).c_str(), 0, &watch);
    // An aborted download may still come back as a success of what had arrived.
    if ((watch.stalled() || watch.errorStatus()) && SUCCEEDED(result)) {
        result = watch.stalled() ? E_ABORT : INET_E_DOWNLOAD_FAILURE;
    }
    return result;
}

std::int32_t destinationFailure(const files::ReplaceResult& result) {
    if (result.notRegular) {
        return E_ACCESSDENIED;
    }
    return HRESULT_FROM_WIN32(static_cast<DWORD>(result.error));
}

std::filesystem::path localPath(const std::string& name) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 1u, L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide.data(), length);
    wide.resize(std::char_traits<wchar_t>::length(wide.c_str()));
    return std::filesystem::path(wide);
}

} // namespace vesta::net::detail
