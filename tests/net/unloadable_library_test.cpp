#include "net/ftp_upload.h"
#include "net/url_download.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace vesta::net {
namespace {

namespace fs = std::filesystem;

// This build of the transfers looks for a network library that does not exist. Nothing is sent
// anywhere: the addresses are never reached.

TEST(UnloadableLibrary, TheDownloadRaisesTheFailureForItsCaller) {
    const fs::path downloads = fs::temp_directory_path() / "vesta-unloadable-download";
    fs::remove_all(downloads);
    ASSERT_TRUE(fs::create_directory(downloads));

    const DownloadOutcome outcome =
        downloadUrl("http://127.0.0.1:9/reading.txt", (downloads / "reading.txt").string());

    EXPECT_TRUE(outcome.wasRaised());
    EXPECT_EQ(outcome.raised, "The network library could not be loaded.");
    EXPECT_TRUE(fs::is_empty(downloads)) << "nothing is written, not even a temporary file";
    fs::remove_all(downloads);
}

TEST(UnloadableLibrary, TheUploadTellsTheFailure) {
    const UploadOutcome outcome =
        uploadFile("127.0.0.1", "sensor", "s3cret", 9, "data.txt", "data.txt");

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Raised);
    EXPECT_EQ(outcome.message, "The network library could not be loaded.");
}

} // namespace
} // namespace vesta::net
