// The Windows port against a driver of the test's own: the Win32 calls the port makes, answered
// as real drivers answer them, above all once their adapter has been pulled.
#include "core/acquisition.h"
#include "link/win32_serial_port.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace vesta::link {
namespace {

// A fixed reading of the clock: nothing here looks at the time.
class StillClock final : public core::Clock {
public:
    core::ClockReading read() const override { return {}; }
};

// One serial driver. Every call is written into the log by its Win32 name. Once pulled, every
// call on the handle fails with the driver's error; or only reads fail, and the line's error
// state still answers; or, as some drivers do, reads come back empty and only the line's error
// state fails.
class FakeDriver final : public Win32CommCalls {
public:
    enum class Pull { EveryCallFails, OnlyReadsFail, ReadsComeEmpty };

    HANDLE createFile(LPCSTR name, DWORD, DWORD, DWORD, DWORD) override {
        log.push_back(std::string("CreateFileA ") + name);
        if (m_pulled) {
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        ++handlesOpen;
        return kHandle;
    }
    DWORD getFileType(HANDLE) override {
        log.push_back("GetFileType");
        return fileType;
    }
    BOOL getCommState(HANDLE, DCB* into) override {
        log.push_back("GetCommState");
        if (!commState || gone()) {
            return fail();
        }
        *into = state;
        return TRUE;
    }
    BOOL setCommState(HANDLE, DCB* given) override {
        log.push_back("SetCommState");
        if (gone()) {
            return fail();
        }
        state = *given;
        return TRUE;
    }
    BOOL getCommTimeouts(HANDLE, COMMTIMEOUTS* into) override {
        log.push_back("GetCommTimeouts");
        if (gone()) {
            return fail();
        }
        *into = timeouts;
        return TRUE;
    }
    BOOL setCommTimeouts(HANDLE, COMMTIMEOUTS* given) override {
        log.push_back("SetCommTimeouts");
        if (gone()) {
            return fail();
        }
        timeouts = *given;
        return TRUE;
    }
    BOOL readFile(HANDLE, void* into, DWORD wanted, DWORD* got) override {
        log.push_back("ReadFile");
        *got = 0;
        if (abortedReads > 0) {
            --abortedReads;
            ::SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
        if (m_pulled && m_pull != Pull::ReadsComeEmpty) {
            return fail();
        }
        if (m_pulled) {
            return TRUE;
        }
        const DWORD n = std::min<DWORD>(wanted, static_cast<DWORD>(waiting.size()));
        std::copy_n(waiting.begin(), n, static_cast<std::uint8_t*>(into));
        waiting.erase(waiting.begin(), waiting.begin() + n);
        *got = n;
        return TRUE;
    }
    BOOL clearCommError(HANDLE, DWORD* errors, COMSTAT*) override {
        log.push_back("ClearCommError");
        *errors = 0;
        return m_pulled && m_pull != Pull::OnlyReadsFail ? fail() : TRUE;
    }
    BOOL closeHandle(HANDLE) override {
        log.push_back("CloseHandle");
        --handlesOpen;
        return TRUE;
    }

    void pull(DWORD error, Pull how) {
        m_pulled = true;
        m_error = error;
        m_pull = how;
    }

    static inline const HANDLE kHandle = reinterpret_cast<HANDLE>(std::uintptr_t{0x5eed});
    std::vector<std::string> log;
    int handlesOpen = 0;
    DWORD fileType = FILE_TYPE_CHAR;
    bool commState = true;
    // Reads to fail as a driver set to abort on a line error fails them until it is cleared.
    int abortedReads = 0;
    std::vector<std::uint8_t> waiting;

    // What the driver holds for every handle.
    DCB state{};
    COMMTIMEOUTS timeouts{};

private:
    // The settings' calls fail once the whole device has gone.
    bool gone() const { return m_pulled && m_pull == Pull::EveryCallFails; }
    BOOL fail() {
        ::SetLastError(m_error);
        return FALSE;
    }

    bool m_pulled = false;
    DWORD m_error = 0;
    Pull m_pull = Pull::EveryCallFails;
};

struct PullCase {
    const char* error;
    DWORD code;
    FakeDriver::Pull how;
};

void PrintTo(const PullCase& c, std::ostream* out) {
    switch (c.how) {
    case FakeDriver::Pull::EveryCallFails:
        *out << c.error << " from every call";
        break;
    case FakeDriver::Pull::OnlyReadsFail:
        *out << c.error << " from ReadFile alone";
        break;
    case FakeDriver::Pull::ReadsComeEmpty:
        *out << c.error << " from ClearCommError after an empty read";
        break;
    }
}

class Win32PulledAdapter : public ::testing::TestWithParam<PullCase> {
protected:
    FakeDriver driver;
    StillClock clock;
    core::Acquisition acquisition{makeWin32SerialPort(driver), clock};
};

// As the window sees it: the board is gone, the port let go, the attempts running again.
TEST_P(Win32PulledAdapter, IsTheBoardGone) {
    ASSERT_EQ(acquisition.attempt("COM12").indicator, core::Indicator::Open);
    driver.waiting.assign(16, 0);
    EXPECT_FALSE(acquisition.receive(ChannelTypes{}).linkChanged);

    driver.pull(GetParam().code, GetParam().how);
    driver.log.clear();
    const core::ReceiveResult tick = acquisition.receive(ChannelTypes{});
    EXPECT_TRUE(tick.linkChanged);
    EXPECT_EQ(acquisition.linkState(), (core::LinkState{core::Indicator::Trying, true, false}));
    EXPECT_FALSE(acquisition.port().isOpen());
    EXPECT_EQ(driver.handlesOpen, 0);
    EXPECT_EQ(driver.log.back(), "CloseHandle");

    // Each later attempt finds no device, and holds nothing.
    EXPECT_EQ(acquisition.attempt("COM12"),
              (core::LinkState{core::Indicator::Trying, true, false}));
    EXPECT_EQ(driver.handlesOpen, 0);
}

INSTANTIATE_TEST_SUITE_P(DriverErrors, Win32PulledAdapter, ::testing::ValuesIn([] {
                             const std::pair<const char*, DWORD> errors[] = {
                                 {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED},
                                 {"ERROR_BAD_COMMAND", ERROR_BAD_COMMAND},
                                 {"ERROR_GEN_FAILURE", ERROR_GEN_FAILURE},
                                 {"ERROR_DEVICE_REMOVED", ERROR_DEVICE_REMOVED},
                                 {"ERROR_OPERATION_ABORTED", ERROR_OPERATION_ABORTED},
                                 {"ERROR_INVALID_HANDLE", ERROR_INVALID_HANDLE},
                                 {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND},
                                 {"ERROR_DEVICE_NOT_CONNECTED", ERROR_DEVICE_NOT_CONNECTED},
                             };
                             std::vector<PullCase> cases;
                             for (const auto& [name, code] : errors) {
                                 for (const auto how : {FakeDriver::Pull::EveryCallFails,
                                                        FakeDriver::Pull::OnlyReadsFail,
                                                        FakeDriver::Pull::ReadsComeEmpty}) {
                                     cases.push_back({name, code, how});
                                 }
                             }
                             return cases;
                         }()));

// What the port found is what the driver holds again once the port lets go: at CLOSE, and after
// a loss while the driver still takes settings.
TEST(Win32GivenBack, LineAndTimeoutsAtCloseAndAfterALoss) {
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "after a loss" : "at CLOSE");
        FakeDriver driver;
        driver.state.BaudRate = 9600;
        driver.state.StopBits = TWOSTOPBITS;
        driver.state.fOutxCtsFlow = TRUE;
        driver.timeouts = {7, 8, 9, 10, 11};
        StillClock clock;
        core::Acquisition acquisition{makeWin32SerialPort(driver), clock};
        ASSERT_EQ(acquisition.attempt("COM12").indicator, core::Indicator::Open);
        EXPECT_EQ(driver.state.BaudRate, 19200u);
        EXPECT_EQ(driver.timeouts.ReadIntervalTimeout, MAXDWORD);
        if (lost) {
            driver.pull(ERROR_GEN_FAILURE, FakeDriver::Pull::OnlyReadsFail);
            ASSERT_TRUE(acquisition.receive(ChannelTypes{}).linkChanged);
        } else {
            acquisition.close();
        }
        EXPECT_EQ(driver.handlesOpen, 0);
        EXPECT_EQ(driver.state.BaudRate, 9600u);
        EXPECT_EQ(driver.state.StopBits, TWOSTOPBITS);
        EXPECT_TRUE(driver.state.fOutxCtsFlow);
        const COMMTIMEOUTS& t = driver.timeouts;
        EXPECT_EQ((std::vector<DWORD>{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier,
                                      t.ReadTotalTimeoutConstant, t.WriteTotalTimeoutMultiplier,
                                      t.WriteTotalTimeoutConstant}),
                  (std::vector<DWORD>{7, 8, 9, 10, 11}));
    }
}

// A line error on a driver set to abort on one is no pull: cleared, the line reads on.
TEST(Win32LineError, AbortedReadIsClearedAndTheBytesCome) {
    FakeDriver driver;
    auto port = makeWin32SerialPort(driver);
    ASSERT_TRUE(port->open("COM3"));
    driver.waiting = {1, 2, 3};
    driver.abortedReads = 1;
    std::vector<std::uint8_t> chunk(1024);
    EXPECT_EQ(port->read(chunk), std::size_t{3});
    EXPECT_TRUE(port->isOpen());
}

struct NotALineCase {
    const char* what;
    DWORD fileType;
    bool commState;
};

void PrintTo(const NotALineCase& c, std::ostream* out) {
    *out << c.what;
}

class Win32NotALine : public ::testing::TestWithParam<NotALineCase> {};

// A pipe's server would wait on us, a file or the NUL device would be written to: each is let go
// before anything is asked of it or set on it.
TEST_P(Win32NotALine, IsLetGoAtOnce) {
    FakeDriver driver;
    driver.fileType = GetParam().fileType;
    driver.commState = GetParam().commState;
    auto port = makeWin32SerialPort(driver);
    EXPECT_FALSE(port->open(R"(\\.\pipe\board)"));
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(driver.handlesOpen, 0);
    for (const std::string& call : driver.log) {
        EXPECT_TRUE(call.starts_with("CreateFileA") || call == "GetFileType" ||
                    call == "GetCommState" || call == "CloseHandle")
            << call;
    }
}

INSTANTIATE_TEST_SUITE_P(Handles, Win32NotALine,
                         ::testing::Values(NotALineCase{"a pipe", FILE_TYPE_PIPE, true},
                                           NotALineCase{"a file", FILE_TYPE_DISK, true},
                                           NotALineCase{"of no known type", FILE_TYPE_UNKNOWN,
                                                        true},
                                           NotALineCase{"a character device without comm state",
                                                        FILE_TYPE_CHAR, false}));

TEST(Win32DeviceName, ComNamesGoToTheDeviceNamespace) {
    FakeDriver driver;
    for (const char* typed : {"COM12", "com27", "COM3:", R"(\\.\COM12)"}) {
        auto port = makeWin32SerialPort(driver);
        EXPECT_TRUE(port->open(typed)) << typed;
    }
    const std::vector<std::string> opened = {R"(CreateFileA \\.\COM12)", R"(CreateFileA \\.\COM27)",
                                             R"(CreateFileA \\.\COM3)", R"(CreateFileA \\.\COM12)"};
    std::vector<std::string> created;
    std::copy_if(driver.log.begin(), driver.log.end(), std::back_inserter(created),
                 [](const std::string& call) { return call.starts_with("CreateFileA"); });
    EXPECT_EQ(created, opened);
}

} // namespace
} // namespace vesta::link
