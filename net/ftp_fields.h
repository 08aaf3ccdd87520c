#pragma once

// Private to net/: what the upload checks in the texts it sends, the same on every platform.

#include <string_view>

namespace vesta::net::detail {

// The user name, password and remote name each travel in one FTP command line; a CR or LF in
// one would end that command early and have the server run the rest as commands of its own.
inline bool breaksACommandLine(std::string_view field) {
    return field.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace vesta::net::detail
