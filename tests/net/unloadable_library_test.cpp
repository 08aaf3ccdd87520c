#include "net/ftp_upload.h"
#include "net/url_download.h"
#include "tests/net/net_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesta::net {
namespace {

// This build of the transfers looks for a network library that does not exist. Nothing is sent
// anywhere: the addresses are never reached.

TEST(UnloadableLibrary, TheDownloadRaisesTheFailureForItsCaller) {
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());

    const DownloadOutcome outcome = downloadUrl("http://127.0.0.1:9/reading.txt",
                                                downloads.filePath("reading.txt").toStdString());

    EXPECT_TRUE(outcome.wasRaised());
    EXPECT_EQ(outcome.raised, "The network library could not be loaded.");
    EXPECT_EQ(test::entriesUnder(downloads.path()), QStringList{});
}

TEST(UnloadableLibrary, TheUploadTellsTheFailure) {
    const UploadOutcome outcome =
        uploadFile("127.0.0.1", "sensor", "s3cret", 9, "data.txt", "data.txt");

    EXPECT_EQ(outcome.kind, UploadOutcome::Kind::Raised);
    EXPECT_EQ(outcome.message, "The network library could not be loaded.");
}

} // namespace
} // namespace vesta::net
