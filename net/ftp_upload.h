#pragma once

#include "net/transfer_limits.h"

#include <cstdint>
#include <string>

namespace vesta::net {

// What one upload ended with, and the one text the window shows for it.
struct UploadOutcome {
    enum class Kind {
        Stored,  // the server stored the file
        Refused, // the login, the connection, the local file or the transfer failed
        Raised,  // the network library itself could not do its part
    };
    Kind kind = Kind::Refused;
    std::string message;
    // The network library's own code (libcurl's CURLcode, or the Windows error code), kept for
    // diagnosis; 0 when stored. It is never shown.
    std::int32_t code = 0;
};

// Sends localFileName to the FTP server, stored there under remoteFileName, in active mode and
// binary (the bytes go unchanged). Texts are in the system's 8-bit encoding. A port of 0 means the
// FTP default, 21; an empty username logs in anonymously. The password goes only to the server:
// it is never logged, kept or part of any message. A user name, password or remote name holding
// a line break (CR or LF) is refused before anything is sent, since it would end the command it
// travels in and start another. Failures come back in the outcome.
UploadOutcome uploadFile(const std::string& server, const std::string& username,
                         const std::string& password, std::uint16_t port,
                         const std::string& localFileName, const std::string& remoteFileName,
                         const TransferLimits& limits = {});

} // namespace vesta::net
