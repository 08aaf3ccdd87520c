#pragma once

// Private to net/: the Windows libraries the transfers call, loaded on the first transfer.

#include "net/transfer_backend.h"

#include <memory>
#include <string>
#include <urlmon.h>
#include <windows.h>
#include <wininet.h>

namespace vesta::net::detail {

// The name the program gives itself to servers and proxies.
inline constexpr const char* kAgentName = "MyApplication";

// WinINet and URL monikers come with every Windows but are looked up when first needed, not
// linked. One that is missing (a stripped-down system, a Wine without them) fails its transfer
// with a message instead of stopping the program from starting.
struct WinInetCalls {
    decltype(&::InternetOpenA) open;
    decltype(&::InternetConnectA) connect;
    decltype(&::InternetSetOptionA) setOption;
    decltype(&::FtpPutFileA) putFile;
    decltype(&::InternetCloseHandle) closeHandle;
};

struct UrlMonCalls {
    decltype(&::URLDownloadToFileA) downloadToFile;
};

// A library as the process has it: loaded on the first call, the same on every later call.
template <typename Calls> struct Library {
    // Null when the library could not be loaded or lacks one of the calls; then failure says so.
    const Calls* calls = nullptr;
    std::string failure;
};

const Library<WinInetCalls>& winInet();
const Library<UrlMonCalls>& urlMon();

// Closes a WinINet handle through the calls that made it.
struct InternetClose {
    const WinInetCalls* calls = nullptr;
    void operator()(void* handle) const { calls->closeHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetClose>;

// The upload through the given calls: the loaded library's, or a test's record of them.
BackendResult sendFileWith(const WinInetCalls& wininet, const std::string& server,
                           const std::string& username, const std::string& password,
                           std::uint16_t port, const std::string& localFileName,
                           const std::string& remoteFileName, const TransferLimits& limits);

} // namespace vesta::net::detail
