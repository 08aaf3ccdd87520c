#pragma once

#include "net/transfer_limits.h"

#include <cstdint>
#include <string>

namespace vesta::net {

// What one upload ended with, and the text the window shows for it.
struct UploadOutcome {
    enum class Kind {
        Stored,  // the server stored the file
        Refused, // the login, the connection, the local file or the transfer failed
        Raised,  // the network library itself could not do its part
    };
    Kind kind = Kind::Refused;
    std::string message;
    // The library's own code (a CURLcode, or a Windows error code); 0 when stored. Kept for
    // diagnosis, never shown.
    std::int32_t code = 0;
};

// Stores localFileName on the FTP server as remoteFileName, in active mode and binary (the
// bytes go unchanged). Answers the outcome; failures come back in it, never thrown.
// Texts are in the system's 8-bit encoding. Port 0 means the FTP default, 21; an empty username
// logs in anonymously. The password goes only to the server: never logged, kept or in a message.
// A user name, password or remote name holding CR or LF is refused before anything is sent,
// since it would end its command and start another.
UploadOutcome uploadFile(const std::string& server, const std::string& username,
                         const std::string& password, std::uint16_t port,
                         const std::string& localFileName, const std::string& remoteFileName,
                         const TransferLimits& limits = {});

} // namespace vesta::net
