/*
 * Checks that flushDescriptor answers 0 for a written file and the system's error code when the
 * flush is refused. Thin wrappers give both platforms the same open, write and close calls, so the
 * test bodies stay mostly shared. The fixture gives each test a directory of its own, created
 * before the body runs and removed afterwards.
 */
#include "files/disk_flush.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vesta::files {
namespace {

// The C runtime's descriptors, which is what QFile hands out as its handle().
#ifdef _WIN32
int openDescriptor(const std::filesystem::path& path, int flags) {
    // Binary mode stops the runtime from expanding "\n" to "\r\n". In text mode the 16-byte line
    // of WrittenFileFlushes would take 17 bytes on disk and fail its size check.
    return ::_wopen(path.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}
constexpr int kWriteOnly = _O_WRONLY | _O_CREAT | _O_TRUNC;
constexpr int kReadOnly = _O_RDONLY;
int writeText(int descriptor, std::string_view text) {
    return ::_write(descriptor, text.data(), static_cast<unsigned>(text.size()));
}
int closeDescriptor(int descriptor) {
    return ::_close(descriptor);
}
#else
int openDescriptor(const std::filesystem::path& path, int flags) {
    // The mode counts only when O_CREAT makes a new file, and the process umask still applies to
    // it.
    return ::open(path.c_str(), flags | O_CLOEXEC, 0644);
}
constexpr int kWriteOnly = O_WRONLY | O_CREAT | O_TRUNC;
constexpr int kReadOnly = O_RDONLY;
const std::filesystem::path kNullDevice = "/dev/null";
int writeText(int descriptor, std::string_view text) {
    return static_cast<int>(::write(descriptor, text.data(), text.size()));
}
int closeDescriptor(int descriptor) {
    return ::close(descriptor);
}
#endif

class DiskFlush : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep tests and simultaneous runs out of each other's
        // directories.
        folder = std::filesystem::temp_directory_path() /
                 (std::string("vesta-flush-") + info->name() + "-" + std::to_string(processId()));
        // create_directory returns false for a directory that already exists, so leftovers under
        // the same name have to go first.
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static unsigned long long processId() {
#ifdef _WIN32
        return ::GetCurrentProcessId();
#else
        return static_cast<unsigned long long>(::getpid());
#endif
    }

    std::filesystem::path folder;
};

TEST_F(DiskFlush, WrittenFileFlushes) {
    const auto path = folder / "Dati7-2-2012.txt";
    const int descriptor = openDescriptor(path, kWriteOnly);
    ASSERT_GE(descriptor, 0);
    const std::string_view line = "12:00:00 21.50\r\n";
    ASSERT_EQ(writeText(descriptor, line), static_cast<int>(line.size()));
    // The flush has to come before the close, since it needs a descriptor that is still open.
    EXPECT_EQ(flushDescriptor(descriptor), 0);
    closeDescriptor(descriptor);
    EXPECT_EQ(std::filesystem::file_size(path), line.size());
}

#ifndef _WIN32
// Windows has no one answer for the null device (Wine refuses it as access denied).
TEST_F(DiskFlush, NullDeviceHasNothingToLose) {
    const int descriptor = openDescriptor(kNullDevice, kWriteOnly);
    ASSERT_GE(descriptor, 0);
    // A system may answer a sync on a device with an error such as EINVAL; the expected result
    // here is still 0.
    EXPECT_EQ(flushDescriptor(descriptor), 0);
    closeDescriptor(descriptor);
}
#endif

// A refusal comes back with the system's own code, which the caller turns into words.
TEST_F(DiskFlush, RefusalCarriesTheSystemsCode) {
#ifdef _WIN32
    // Windows flushes only a handle that may write.
    const auto path = folder / "read-only.txt";
    // kReadOnly carries no create flag, so the file must be made through a writing descriptor
    // first.
    const int writer = openDescriptor(path, kWriteOnly);
    ASSERT_GE(writer, 0);
    closeDescriptor(writer);
    const int descriptor = openDescriptor(path, kReadOnly);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(flushDescriptor(descriptor), static_cast<int>(ERROR_ACCESS_DENIED));
    closeDescriptor(descriptor);
#else
    // POSIX flushes a read-only descriptor too; a closed one is refused.
    const int descriptor = openDescriptor(kNullDevice, kReadOnly);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(closeDescriptor(descriptor), 0);
    // Nothing may be opened between the close and this call: the system could hand out the same
    // number again, and the flush would then reach a valid descriptor.
    EXPECT_EQ(flushDescriptor(descriptor), EBADF);
#endif
}

} // namespace
} // namespace vesta::files
