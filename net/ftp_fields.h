#pragma once

// Private to net/: what the upload checks in the texts it sends, the same on every platform.

#include <string_view>

namespace vesta::net::detail {

// True when the field holds CR or LF. The user name, password and remote name each travel in
// one FTP command line; a line break would end it early and the server would run the rest.
inline bool breaksACommandLine(std::string_view field) {
    return field.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace vesta::net::detail
