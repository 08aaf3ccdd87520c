#include "net/ftp_upload.h"

#include "net/ftp_fields.h"
#include "net/transfer_backend.h"
#include "net/upload_outcomes.h"

namespace vesta::net {

UploadOutcome uploadFile(const std::string& server, const std::string& username,
                         const std::string& password, std::uint16_t port,
                         const std::string& localFileName, const std::string& remoteFileName,
                         const TransferLimits& limits) {
    return detail::guardedUpload(
        [&] {
            // Both libraries send the login as it is given, line breaks and all.
            if (detail::breaksACommandLine(username) || detail::breaksACommandLine(password) ||
                detail::breaksACommandLine(remoteFileName)) {
                return detail::refusedUpload(detail::kRefusedArgument);
            }
            const detail::BackendResult sent = detail::sendFile(
                server, username, password, port, localFileName, remoteFileName, limits);
            if (!sent.raised.empty()) {
                return detail::raisedUpload(sent.raised, sent.code);
            }
            if (sent.code != 0) {
                return detail::refusedUpload(sent.code);
            }
            return detail::storedUpload(localFileName);
        },
        detail::kInternalFailure);
}

} // namespace vesta::net
