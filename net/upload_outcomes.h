#pragma once

// Private to net/: the outcomes an upload ends with and the texts the window shows for them, the
// same whichever network library did the work.

#include "net/ftp_upload.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace vesta::net::detail {

// A Refused outcome with the bare text "ERROR: ". It never carries the server's reply, which
// could echo what the user typed.
inline UploadOutcome refusedUpload(std::int32_t code) {
    return {UploadOutcome::Kind::Refused, "ERROR: ", code};
}

inline UploadOutcome raisedUpload(std::string description, std::int32_t code) {
    return {UploadOutcome::Kind::Raised, std::move(description), code};
}

inline UploadOutcome storedUpload(const std::string& localFileName) {
    return {UploadOutcome::Kind::Stored, "File: " + localFileName + " uploaded successfully!", 0};
}

// Runs the upload and answers its outcome. Anything it throws becomes a Raised outcome with the
// message and `internalError`, the library's code for a failure of its caller; nothing is thrown
// into the window.
template <typename Upload>
UploadOutcome guardedUpload(Upload&& upload, std::int32_t internalError) {
    try {
        return std::forward<Upload>(upload)();
    } catch (const std::exception& failure) {
        return raisedUpload(failure.what(), internalError);
    } catch (...) {
        return raisedUpload("The upload failed unexpectedly.", internalError);
    }
}

} // namespace vesta::net::detail
