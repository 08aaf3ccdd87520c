#include "net/transfer_backend.h"
#include "net/win32_library.h"

namespace vesta::net::detail {

const std::int32_t kRefusedArgument = ERROR_INVALID_PARAMETER;
const std::int32_t kInternalFailure = ERROR_INTERNAL_ERROR;

namespace {

BackendResult refused(DWORD code) {
    return {static_cast<std::int32_t>(code), {}};
}

// WinINet's limits are per wait rather than a rate: a connection that takes longer than the
// connect time-out fails, and so does any one send or receive, of a command or of the data, on
// which nothing moves for the stall time. (A byte rate cannot be asked of FtpPutFileA.)
void applyTimeLimits(const WinInetCalls& wininet, HINTERNET internet,
                     const TransferLimits& limits) {
    DWORD connectMs = static_cast<DWORD>(limits.connectTimeoutSeconds) * 1000;
    DWORD stallMs = static_cast<DWORD>(limits.stallSeconds) * 1000;
    wininet.setOption(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    for (const DWORD option :
         {INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
          INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
        wininet.setOption(internet, option, &stallMs, sizeof stallMs);
    }
}

} // namespace

BackendResult sendFileWith(const WinInetCalls& wininet, const std::string& server,
                           const std::string& username, const std::string& password,
                           std::uint16_t port, const std::string& localFileName,
                           const std::string& remoteFileName, const TransferLimits& limits) {
    // The system's proxy settings; a failure here or in connecting shows as the transfer's.
    InternetHandle internet(
        wininet.open(kAgentName, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0),
        InternetClose{&wininet});
    if (!internet) {
        return refused(::GetLastError());
    }
    applyTimeLimits(wininet, internet.get(), limits);
    // No flags: active mode, the server connects back to us for the data. Port 0 is WinINet's
    // default, 21; no user name logs in anonymously.
    const bool anonymous = username.empty();
    InternetHandle connection(wininet.connect(internet.get(), server.c_str(), port,
                                              anonymous ? nullptr : username.c_str(),
                                              anonymous ? nullptr : password.c_str(),
                                              INTERNET_SERVICE_FTP, 0, 0),
                              InternetClose{&wininet});
    if (!connection) {
        return refused(::GetLastError());
    }
    const BOOL stored = wininet.putFile(connection.get(), localFileName.c_str(),
                                        remoteFileName.c_str(), FTP_TRANSFER_TYPE_BINARY, 0);
    const DWORD error = stored ? ERROR_SUCCESS : ::GetLastError();
    // The connection is closed before the session it belongs to.
    connection.reset();
    internet.reset();
    return stored ? BackendResult{} : refused(error);
}

BackendResult sendFile(const std::string& server, const std::string& username,
                       const std::string& password, std::uint16_t port,
                       const std::string& localFileName, const std::string& remoteFileName,
                       const TransferLimits& limits) {
    const Library<WinInetCalls>& loaded = winInet();
    if (loaded.calls == nullptr) {
        return {ERROR_MOD_NOT_FOUND, kLibraryNotLoaded};
    }
    return sendFileWith(*loaded.calls, server, username, password, port, localFileName,
                        remoteFileName, limits);
}

} // namespace vesta::net::detail
