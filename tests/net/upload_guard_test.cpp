#include "net/upload_outcomes.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vesta::net {
namespace {

// Whatever is raised inside the upload reaches the window as a message of its own words, never
// as an exception.
TEST(UploadGuard, ARaisedFailureIsToldInItsOwnWords) {
    const UploadOutcome told = detail::guardedUpload(
        []() -> UploadOutcome { throw std::runtime_error("the disk went away"); }, 7);
    EXPECT_EQ(told.kind, UploadOutcome::Kind::Raised);
    EXPECT_EQ(told.message, "the disk went away");
    EXPECT_EQ(told.code, 7);

    const UploadOutcome unknown = detail::guardedUpload([]() -> UploadOutcome { throw 42; }, 7);
    EXPECT_EQ(unknown.kind, UploadOutcome::Kind::Raised);
    EXPECT_EQ(unknown.message, "The upload failed unexpectedly.");
}

} // namespace
} // namespace vesta::net
