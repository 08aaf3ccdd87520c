/*
 * Exercises opening, writing, truncating and replacing on real files, checking both the returned
 * results and what is left on disk. The fixture makes a scratch folder for the running test, and
 * the test puts a plain file, a folder, a link or a FIFO at the name to be opened. A successful
 * open hands over a descriptor that the test has to close itself, often through writeAndClose,
 * before it reads the content back by name. Windows and POSIX have their own ways of making links
 * and their own error codes, and the FIFO and permission checks run on POSIX.
 */
#include "files/regular_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "tests/support/fifo_watchdog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesta::files {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as two bytes on Windows, so comparisons see what was really written. A
// file that cannot be opened reads as an empty string, the same as an empty file.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes on return, so the text has left its buffer before a test opens the same name
// again.
void putContent(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Writes it all and closes the file; true when both went through.
bool writeAndClose(const RegularFile& file, std::string_view text) {
    std::size_t taken = 0;
    const int error = writeAll(file.descriptor, text.data(), text.size(), taken);
    // Closed before either result is looked at, so a failed write does not leave the descriptor
    // open.
    const int closed = closeFile(file.descriptor);
    // The count is compared too: a write that reports no error but took fewer bytes still counts
    // as failed.
    return error == 0 && closed == 0 && taken == text.size();
}

// Everything in the folder, so a test can tell nothing was left beside a file.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets a test compare the list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep test processes running side by side out of one
        // another's folder.
        folder = fs::temp_directory_path() /
                 (std::string("vesta-regular-") + info->name() + "-" + std::to_string(processId()));
        // Process ids come round again, so a folder left by an earlier run that was cut off may
        // already have this name.
        fs::remove_all(folder);
        // create_directory answers false when the folder is already there, so this also proves it
        // is new. A failure here keeps the test body from running.
        ASSERT_TRUE(fs::create_directory(folder));
    }
    void TearDown() override {
        // With an error code passed in, a folder that cannot be removed neither throws nor fails
        // the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static unsigned long long processId() {
#ifdef _WIN32
        return ::GetCurrentProcessId();
#else
        return static_cast<unsigned long long>(::getpid());
#endif
    }

    // Makes a link at `name` to `target`; the answer is empty, or why none could be made.
#ifdef _WIN32
    // This C++ library makes no links on Windows, so the system is asked itself. Wine's
    // CreateSymbolicLinkW answers yes and makes nothing, which only the name's attributes tell.
    // A link made on the Linux side is no help: Wine shows it as the file it names, and opens that.
    static std::string link(const fs::path& target, const fs::path& name) {
        // The flag lets an account without the link privilege make one where Windows is in
        // developer mode.
        if (!::CreateSymbolicLinkW(name.c_str(), target.c_str(),
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            return "CreateSymbolicLinkW failed with error " + std::to_string(::GetLastError());
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return "CreateSymbolicLinkW answered yes and made nothing (GetFileAttributesW: error " +
                   std::to_string(::GetLastError()) +
                   "), as Wine's does; Wine also refuses FSCTL_SET_REPARSE_POINT, for a link or a "
                   "junction, with ERROR_NOT_SUPPORTED";
        // Catches a name that exists but is an ordinary file or folder, which would make the link
        // tests prove nothing.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return "CreateSymbolicLinkW made no reparse point";
        return {};
    }
#else
    static std::string link(const fs::path& target, const fs::path& name) {
        std::error_code error;
        // The overload with an error code does not throw, so a refusal becomes the text a test
        // skips with.
        fs::create_symlink(target, name, error);
        return error ? "no symbolic link: " + error.message() : std::string();
    }
#endif

    // Whether `name` is a link itself, not followed.
    static bool isLink(const fs::path& name) {
#ifdef _WIN32
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        // INVALID_FILE_ATTRIBUTES has all its bits set, so the reparse bit alone would make a
        // missing name look like a link.
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
        return fs::is_symlink(name);
#endif
    }

    fs::path folder;
};

// A refusal of this user's rights is what lets a snapshot fall back to writing in place; a
// failure on the way must not.
TEST(RegularFileCodes, OnlyARefusalOfRightsIsAPermissionRefusal) {
#ifdef _WIN32
    const std::pair<int, bool> cases[] = {
        {ERROR_ACCESS_DENIED, true},   {ERROR_WRITE_PROTECT, true},
        {ERROR_FILE_NOT_FOUND, false}, {ERROR_PATH_NOT_FOUND, false},
        {ERROR_DISK_FULL, false},      {ERROR_SHARING_VIOLATION, false}};
#else
    // A read-only file system, EROFS, is expected not to count as a refusal of rights, while
    // ERROR_WRITE_PROTECT in the Windows table does.
    const std::pair<int, bool> cases[] = {
        {EACCES, true}, {EPERM, true}, {ENOENT, false}, {ENOSPC, false}, {EROFS, false}};
#endif
    for (const auto& [code, refusal] : cases)
        EXPECT_EQ(isPermissionRefusal(code), refusal) << code;
}

TEST_F(RegularFileTest, AppendingCreatesTheFileAndThenAddsAtItsEnd) {
    const fs::path log = folder / "Dati7-2-2012.txt";
    const RegularFile first = openForAppending(log);
    ASSERT_TRUE(first) << first.error;
    EXPECT_EQ(first.size, 0);
    ASSERT_TRUE(writeAndClose(first, "125 | 29.79\r\n"));

    const RegularFile second = openForAppending(log);
    ASSERT_TRUE(second) << second.error;
    // The size is the length found at opening: 11 visible characters plus "\r\n" make 13.
    EXPECT_EQ(second.size, 13);
    ASSERT_TRUE(writeAndClose(second, "126 | 29.80\r\n"));
    EXPECT_EQ(contentOf(log), "125 | 29.79\r\n126 | 29.80\r\n");
}

TEST_F(RegularFileTest, ALineCutShortIsTakenBackToTheLengthBefore) {
    const fs::path log = folder / "Dati7-2-2012.txt";
    putContent(log, "125 | 29.79\r\n");
    const RegularFile file = openForAppending(log);
    ASSERT_TRUE(file);
    std::size_t taken = 0;
    ASSERT_EQ(writeAll(file.descriptor, "126 | 2", 7, taken), 0);
    // The size still holds the 13 bytes found at opening. The 7 bytes of the partial line made the
    // file 20 long, and this cuts it back to 13.
    EXPECT_EQ(truncateTo(file.descriptor, file.size), 0);
    // The same descriptor goes on after the cut. This line has to land at offset 13; written at
    // the old offset 20 it would leave a gap of 7 zero bytes.
    ASSERT_TRUE(writeAndClose(file, "127 | 29.81\r\n"));
    EXPECT_EQ(contentOf(log), "125 | 29.79\r\n127 | 29.81\r\n");
}

TEST_F(RegularFileTest, AFolderAtTheNameIsRefused) {
    const fs::path name = folder / "Dati7-2-2012.txt";
    ASSERT_TRUE(fs::create_directory(name));
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing only" : "appending");
        const RegularFile file = existing ? openExistingForWriting(name) : openForAppending(name);
        EXPECT_FALSE(file);
        // Either answer will do: the system may refuse to open a folder with an error, or the
        // opening may find that it is no regular file.
        EXPECT_TRUE(file.notRegular || file.error != 0);
        // A folder in the way must not pass for a free name.
        EXPECT_FALSE(isMissing(file.error));
        EXPECT_TRUE(fs::is_directory(name));
    }
}

TEST_F(RegularFileTest, AMissingFileIsMissingForWritingInPlace) {
    const RegularFile file = openExistingForWriting(folder / "Grafico7-2-2012.bmp");
    EXPECT_FALSE(file);
    EXPECT_FALSE(file.notRegular);
    EXPECT_TRUE(isMissing(file.error)) << file.error;
    EXPECT_TRUE(namesIn(folder).empty()) << "nothing was created";
}

TEST_F(RegularFileTest, WritingInPlaceStartsAtTheBeginningAndCutsTheRest) {
    const fs::path picture = folder / "Grafico7-2-2012.bmp";
    putContent(picture, "the earlier and longer picture");
    const RegularFile file = openExistingForWriting(picture);
    ASSERT_TRUE(file) << file.error;
    // Still the full 30 bytes, so opening in place has not emptied the file.
    EXPECT_EQ(file.size, 30);
    std::size_t taken = 0;
    ASSERT_EQ(writeAll(file.descriptor, "BM new", 6, taken), 0);
    EXPECT_EQ(taken, 6u);
    // The write covers only the first 6 of 30 bytes. Without the cut the other 24 would stay
    // behind the new content.
    EXPECT_EQ(truncateTo(file.descriptor, 6), 0);
    EXPECT_EQ(closeFile(file.descriptor), 0);
    EXPECT_EQ(contentOf(picture), "BM new");
}

TEST_F(RegularFileTest, ANewFileBesideTakesTheOldOnesPlaceWhole) {
    const fs::path picture = folder / "Grafico7-2-2012.bmp";
    putContent(picture, "the earlier and longer picture");
    fs::path made;
    const RegularFile fresh = createBeside(picture, 0, made);
    ASSERT_TRUE(fresh) << fresh.error;
    // The same folder means the same file system, which a plain rename needs.
    EXPECT_EQ(made.parent_path(), picture.parent_path());
    EXPECT_NE(made, picture);
    // rfind from position 0 can only match at the start, so this checks that the new name is the
    // old one, a dot and whatever follows.
    EXPECT_EQ(made.filename().string().rfind("Grafico7-2-2012.bmp.", 0), 0u) << made.string();
    ASSERT_TRUE(writeAndClose(fresh, "BM new"));
    EXPECT_EQ(contentOf(picture), "the earlier and longer picture") << "untouched until replaced";

    EXPECT_EQ(replaceFile(made, picture), 0);
    EXPECT_EQ(contentOf(picture), "BM new");
    // One name left shows that the temporary one went away with the replacement.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Grafico7-2-2012.bmp"});
}

TEST_F(RegularFileTest, TwoFilesBesideTheSameNameGetNamesOfTheirOwn) {
    const fs::path picture = folder / "Grafico7-2-2012.bmp";
    fs::path first;
    fs::path second;
    const RegularFile a = createBeside(picture, 0, first);
    // The first file is still there and open, so the second call has to settle on another name.
    const RegularFile b = createBeside(picture, 0, second);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(first, second);
    EXPECT_EQ(closeFile(a.descriptor), 0);
    EXPECT_EQ(closeFile(b.descriptor), 0);
    removeFile(first);
    removeFile(second);
    EXPECT_TRUE(namesIn(folder).empty());
}

// A link at the name is never written through, whichever way the file is opened.
TEST_F(RegularFileTest, ALinkAtTheNameIsRefusedAndWhatItNamesKept) {
    const fs::path theirs = folder / "theirs.txt";
    putContent(theirs, "someone else's");
    const fs::path name = folder / "Dati7-2-2012.txt";
    // Where no link can be made the test is skipped with the reason, not failed.
    if (const std::string refused = link(theirs, name); !refused.empty())
        GTEST_SKIP() << refused;
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing only" : "appending");
        const RegularFile file = existing ? openExistingForWriting(name) : openForAppending(name);
        EXPECT_FALSE(file);
        EXPECT_TRUE(file.notRegular) << file.error;
        // Checked after both ways of opening, since a link replaced by a plain file would also
        // leave the other file's content intact.
        EXPECT_TRUE(isLink(name));
        EXPECT_EQ(contentOf(theirs), "someone else's");
    }
}

// Putting a new file in place of a link replaces the link itself; what it names stays.
TEST_F(RegularFileTest, ReplacingALinkLeavesWhatItNamed) {
    const fs::path theirs = folder / "theirs.bmp";
    putContent(theirs, "someone else's picture");
    const fs::path picture = folder / "Grafico7-2-2012.bmp";
    if (const std::string refused = link(theirs, picture); !refused.empty())
        GTEST_SKIP() << refused;
    fs::path made;
    const RegularFile fresh = createBeside(picture, 0, made);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(writeAndClose(fresh, "BM new"));
    ASSERT_EQ(replaceFile(made, picture), 0);
    EXPECT_FALSE(isLink(picture));
    EXPECT_EQ(contentOf(picture), "BM new");
    EXPECT_EQ(contentOf(theirs), "someone else's picture");
}

#ifdef _WIN32
// Wine models no FIFO a program can make by name; its pipes live apart from the file names.
TEST_F(RegularFileTest, AFifoAtTheNameIsRefusedWithoutWaiting) {
    GTEST_SKIP() << "Windows has no FIFO among file names";
}
#else
TEST_F(RegularFileTest, AFifoAtTheNameIsRefusedWithoutWaiting) {
    const fs::path name = folder / "Dati7-2-2012.txt";
    ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0) << std::strerror(errno);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing only" : "appending");
        RegularFile file;
        {
            // Opening a FIFO for writing normally blocks until a reader comes. The inner scope
            // ends the watchdog once the opening is over, and fired() is asked while it still
            // exists.
            const test::FifoWatchdog watchdog(name.string(), std::chrono::seconds(5));
            file = existing ? openExistingForWriting(name) : openForAppending(name);
            EXPECT_FALSE(watchdog.fired()) << "the opening waited for a reader";
        }
        EXPECT_FALSE(file);
        EXPECT_TRUE(file.notRegular) << file.error;
        // Reached with an open descriptor only when the expectation above has failed; it keeps the
        // next pass from starting with a writer left on the FIFO.
        if (file)
            closeFile(file.descriptor);
        struct stat status {};
        // lstat looks at the name itself, so this shows the FIFO was not swapped for something
        // else.
        ASSERT_EQ(::lstat(name.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }
}

// With a reader at the far end the FIFO opens at once; it is closed again all the same.
TEST_F(RegularFileTest, AFifoWithAReaderIsRefusedToo) {
    const fs::path name = folder / "Dati7-2-2012.txt";
    ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
    // O_NONBLOCK lets the reading end open at once though there is no writer yet.
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const RegularFile file = openForAppending(name);
    EXPECT_FALSE(file);
    EXPECT_TRUE(file.notRegular);
    char byte = 0;
    // Zero means end of file: the FIFO is empty and no writer holds it. A byte written would give
    // 1, and a descriptor left open would give -1 with EAGAIN.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing was written, and no writer is left";
    ::close(reader);
}

TEST_F(RegularFileTest, ANewFileBesideKeepsThePermissionsAskedFor) {
    const fs::path picture = folder / "Grafico7-2-2012.bmp";
    fs::path made;
    // 0604 lets the owner read and write and others read, with nothing for the group, a mix that
    // default permissions are unlikely to give by chance.
    const RegularFile fresh = createBeside(picture, 0604, made);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(closeFile(fresh.descriptor), 0);
    struct stat status {};
    ASSERT_EQ(::stat(made.c_str(), &status), 0);
    // st_mode also carries the file type; the mask leaves the permission bits and the set-id and
    // sticky bits, which must be clear.
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}
#endif

} // namespace
} // namespace vesta::files
