#pragma once

// What the transfers' tests need from the platform they run on. The behaviours are written once
// (transfer_contract_test.cpp); each back end's test file answers these: where its servers are,
// the codes its library gives, and what it cannot show where it runs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vesta::net::contract {

namespace fs = std::filesystem;

inline constexpr const char* kUser = "sensor";
inline constexpr const char* kPassword = "s3cret-Pa55";

// Bytes that a text-mode transfer would change: lone CR, lone LF, CR LF, NUL and every other
// byte value, repeated until there is enough to span several network reads.
inline std::string awkwardBytes(int repeats) {
    std::string one("line one\r\nline two\nlone\rcarriage\0nul\r\n\n\r", 40);
    for (int value = 0; value < 256; ++value) {
        one.push_back(static_cast<char>(value));
    }
    std::string all;
    for (int i = 0; i < repeats; ++i) {
        all += one;
    }
    return all;
}

// The servers one test talks to and the folders they work on.
class TestServers {
public:
    TestServers();
    ~TestServers();
    TestServers(const TestServers&) = delete;
    TestServers& operator=(const TestServers&) = delete;

    // Empty when the servers and folders are there, otherwise why not.
    std::string problem() const;

    // The port of a server by name: "ftp" (the one account over ftpRoot, its commands in
    // journal), "ftp-ipv6" (the same on ::1), "ftp-late" (connects for the data half a second
    // late), "http" (over served), "http-ipv6", "closed" (nobody listens), or a way of holding
    // a transfer up: "unanswered" or one of slow_server.py's modes. 0 when there is none.
    std::uint16_t port(const std::string& name);

    // Empty when the test starts.
    fs::path ftpRoot() const;
    // payload.bin, and moved/index.html behind the redirect of "/moved".
    fs::path served() const;
    // Every command line the "ftp" server has received.
    fs::path journal() const;
    // An empty folder of the test's own.
    fs::path work() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Run once before the transfers: loopback must not go through a proxy from the environment.
void keepLoopbackDirect();

// The library's codes for the outcomes the tests expect.
struct ExpectedCodes {
    std::int32_t loginDenied;
    std::int32_t uploadCannotConnect;
    std::int32_t localFileMissing;
    std::int32_t uploadTimedOut;
    std::int32_t destinationFolderMissing;
    std::int32_t notFound;
    std::int32_t downloadCannotConnect;
    std::int32_t destinationRefused;
    std::int32_t redirectToFileRefused;
    std::int32_t downloadTimedOut;
};
extern const ExpectedCodes kCodes;

// A code in the library's own words, for a failure's message.
std::string describe(std::int32_t code);

// The behaviours a back end may be unable to show where it runs.
enum class Behaviour { UploadLimits, DownloadLimits, UploadToIpv6 };
// Why the behaviour cannot be shown here, or nothing when it can.
std::optional<std::string> cannotShow(Behaviour behaviour);

// A remote name with characters that mean something in a URL, as many of them as the platform's
// file names hold.
extern const char* const kUrlCharactersName;

// What a hostile user may leave at the download's destination.
enum class Planted { LinkToFile, DanglingLink, Fifo };

inline const char* nameOf(Planted what) {
    switch (what) {
    case Planted::LinkToFile:
        return "LinkToFile";
    case Planted::DanglingLink:
        return "DanglingLink";
    case Planted::Fifo:
        return "Fifo";
    }
    return "Unknown";
}

// Test names carry the case; this keeps ctest from listing its raw bytes as well.
inline void PrintTo(Planted what, std::ostream* out) {
    *out << nameOf(what);
}
// The ones this platform's files can hold.
std::vector<Planted> plantable();
bool makeFifo(const fs::path& name);

// Turns a hang on a FIFO into a failure: past the deadline it reads the FIFO, so that a writer
// waiting for a reader goes on, and fired() says it had to.
class HangWatch {
public:
    explicit HangWatch(const fs::path& fifo);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;
    bool fired() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vesta::net::contract
