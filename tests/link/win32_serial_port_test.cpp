// The Windows port against simulated boards. Under Wine the boards are the board simulator on
// pseudo-terminals of the build machine, which the Wine prefix maps as COM1 (a board that
// streams all along), COM2 (one unplugged and plugged in again every eleven seconds) and COM3
// (a name whose device never exists); VESTA_BOARD_FOLDER names the folder of their links,
// which also holds more names for the steady board (tests/link/win32_boards.py sets them up).
#include "core/acquisition.h"
#include "link/frame_assembler.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"
#include "link/serial_port_list.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/borrowed_port.h"
#include "tests/support/still_clock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace vesta::link {

void PrintTo(const LineSettings& line, std::ostream* out) {
    *out << line.baudRate << " baud, " << int{line.byteSize} << " bits, parity " << int{line.parity}
         << ", stop bits " << int{line.stopBits};
}

namespace {

using core::Indicator;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: Wine on a loaded machine can be slow to schedule, and the cycling board is away
// for a second out of every eleven.
constexpr auto kDeadline = 30s;
constexpr auto kPoll = 20ms;

constexpr const char* kSteady = "COM1";
constexpr const char* kCycling = "COM2";
constexpr LineSettings kBoardLine{19200, 8, 0, 0};

bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// In UTF-8, as the port takes names.
std::string boardFolder() {
    const wchar_t* folder = ::_wgetenv(L"VESTA_BOARD_FOLDER");
    if (folder == nullptr || *folder == L'\0') {
        return {};
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, folder, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, folder, -1, text.data(), length, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(length) - 1);
    return text;
}

class Win32SerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        folder = boardFolder();
        if (folder.empty()) {
            GTEST_SKIP() << "no simulated boards: the win64-wine tests name their folder in "
                            "VESTA_BOARD_FOLDER";
        }
    }

    // A press of OPEN: true when it turns the indicator green.
    bool opens(const std::string& name) {
        return acquisition.open(name).indicator == Indicator::Open;
    }
    // Attempts as the retry timer makes them, until one turns the indicator green.
    bool openWithin(const std::string& name) {
        const auto giveUp = Clock::now() + kDeadline;
        while (acquisition.attempt(name).indicator != Indicator::Open) {
            if (Clock::now() >= giveUp) {
                return false;
            }
            std::this_thread::sleep_for(kPoll);
        }
        return true;
    }

    // Polls as the receiver does until the assembler accepts a frame; nothing when the board
    // goes away or the deadline passes first.
    std::optional<FrameBytes> nextFrame() {
        const auto giveUp = Clock::now() + kDeadline;
        while (Clock::now() < giveUp) {
            const auto got = port->read(chunk);
            if (!got) {
                return std::nullopt;
            }
            const auto bytes = std::span<const std::uint8_t>(chunk).first(*got);
            if (assembler.append(bytes) == FrameAssembler::Outcome::Accepted) {
                return assembler.frame();
            }
            if (*got == 0) {
                std::this_thread::sleep_for(kPoll);
            }
        }
        return std::nullopt;
    }

    // What the device itself holds, read through a handle that changes nothing.
    std::optional<LineSettings> lineOfTheDevice(const std::string& name) {
        auto other = makeSystemSerialPort();
        if (!other->open(name)) {
            return std::nullopt;
        }
        return other->readLineSettings();
    }

    // Sets the device's line through a handle of the test's own, which leaves it so.
    static bool setLineOfTheDevice(const std::string& name, const LineSettings& line) {
        const HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return false;
        }
        DCB state;
        ::ZeroMemory(&state, sizeof state);
        state.DCBlength = sizeof state;
        bool set = ::GetCommState(handle, &state) != 0;
        if (set) {
            state.BaudRate = line.baudRate;
            state.ByteSize = line.byteSize;
            state.Parity = line.parity;
            state.StopBits = line.stopBits;
            set = ::SetCommState(handle, &state) != 0;
        }
        ::CloseHandle(handle);
        return set;
    }

    std::string folder;
    std::unique_ptr<SerialPort> port = makeSystemSerialPort();
    test::StillClock clock;
    // The program's connection steps over the test's port.
    core::Acquisition acquisition{test::borrow(*port), clock};
    const core::LinkState& link() const { return acquisition.linkState(); }
    FrameAssembler assembler;
    std::array<std::uint8_t, 1024> chunk{};
};

TEST_F(Win32SerialPort, OpensTheBoardByEitherNameAndAgainAfterClosing) {
    for (const std::string name : {"COM1", "\\\\.\\COM1"}) {
        SCOPED_TRACE(name);
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening == 0 ? "first opening" : "after closing");
            ASSERT_TRUE(opens(name));
            EXPECT_EQ(link().indicator, Indicator::Open);
            EXPECT_EQ(port->readLineSettings(), kBoardLine);
            const auto timeouts = port->readTimeouts();
            ASSERT_TRUE(timeouts);
            EXPECT_EQ(timeouts->readInterval, kMaxDword);
            EXPECT_EQ(timeouts->readTotalMultiplier, 0u);
            EXPECT_EQ(timeouts->readTotalConstant, 0u);
            EXPECT_TRUE(nextFrame()) << "no frame from the board";

            acquisition.close();
            EXPECT_FALSE(port->isOpen());
            EXPECT_EQ(link().indicator, Indicator::Closed);
            EXPECT_FALSE(link().polling);
        }
    }
}

// The port gives the device back the line it found there. Another line goes first, set through
// a handle of the test's own that gives nothing back, so that the board's own 19200 8N1 cannot
// pass for what was found; it differs in speed and stop bits only, since a pseudo-terminal always
// carries eight bits without parity. Read back through a second handle, the line is the device's
// own and not what one handle remembers.
TEST_F(Win32SerialPort, LineSettingsReachTheDeviceAndAreGivenBackWhenLetGo) {
    const auto found = lineOfTheDevice(kSteady);
    ASSERT_TRUE(found);
    const LineSettings other{9600, 8, 0, 2}; // two stop bits
    ASSERT_TRUE(setLineOfTheDevice(kSteady, other));
    ASSERT_EQ(lineOfTheDevice(kSteady), other);

    ASSERT_TRUE(opens(kSteady));
    EXPECT_EQ(port->readLineSettings(), kBoardLine);
    if (underWine()) {
        // Only Wine lets a second handle in while the port is held.
        EXPECT_EQ(lineOfTheDevice(kSteady), kBoardLine);
    }
    acquisition.close();
    EXPECT_EQ(lineOfTheDevice(kSteady), other) << "after CLOSE";

    // Quitting drops the port without a CLOSE.
    ASSERT_TRUE(opens(kSteady));
    port.reset();
    EXPECT_EQ(lineOfTheDevice(kSteady), other) << "after the port's end";

    EXPECT_TRUE(setLineOfTheDevice(kSteady, *found));
}

TEST_F(Win32SerialPort, FramesArriveWholeAndInOrder) {
    ASSERT_TRUE(opens(kSteady));
    ChannelTypes lm35{};
    for (auto& type : lm35) {
        type.lm35 = true;
    }
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < 4; ++i) {
        const auto frame = nextFrame();
        ASSERT_TRUE(frame) << "frame " << i << " did not come";
        const std::uint32_t number = test::frameNumber(*frame);
        // Channel 1 carries the frame's number too: the bytes at offsets 2, 3 and 13 to 15
        // agree only when nothing was lost, added or changed on the way.
        EXPECT_EQ(channelReading(*frame, 1), number % 1024) << "frame " << number;
        for (std::size_t channel = 1; channel <= kChannelCount; ++channel) {
            ASSERT_TRUE(decodeReading(channelReading(*frame, channel), lm35[channel - 1]))
                << "frame " << number << " channel " << channel;
        }
        EXPECT_NEAR(*decodeReading(channelReading(*frame, 1), lm35[0]),
                    (number % 1024) * 500.0 / 1024.0, 0.001);
        numbers.push_back(number);
    }
    EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) ==
                numbers.end())
        << "frames out of order";
}

// The board sends a frame every 250 ms. Once what queued up is read, a read finds nothing and
// must say so at once: a read that waited would take until the next frame.
TEST_F(Win32SerialPort, ReadsReturnAtOnceWhenNothingHasCome) {
    ASSERT_TRUE(opens(kSteady));
    const auto giveUp = Clock::now() + kDeadline;
    std::optional<std::size_t> got;
    while ((got = port->read(chunk)) && *got != 0 && Clock::now() < giveUp) {
    }
    ASSERT_EQ(got, std::size_t{0}) << "the queue never ran dry";

    // The fastest of a few reads in a row, so that one slow turn of a loaded machine does not
    // count; a read that waits for the next frame is slow every time.
    auto fastest = Clock::duration::max();
    int empty = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        got = port->read(chunk);
        fastest = std::min(fastest, Clock::now() - start);
        ASSERT_TRUE(got);
        empty += *got == 0 ? 1 : 0;
    }
    EXPECT_GT(empty, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(fastest).count(), 100);
    EXPECT_TRUE(port->isOpen());
}

TEST_F(Win32SerialPort, NamesThatLeadToNoBoardFail) {
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"a COM name mapped to nothing", "COM250"},
        {"a COM name whose device is absent", "COM3"},
        {"an empty name", ""},
        {"a device that is no serial line", "NUL"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        EXPECT_FALSE(opens(bad.name));
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(link().indicator, Indicator::Trying);
        // A failed attempt touches no timer, so the attempts go on.
        EXPECT_TRUE(link().retrying);
        EXPECT_TRUE(link().polling);
    }
}

TEST_F(Win32SerialPort, HeldPortIsRefusedToASecondOpening) {
    ASSERT_TRUE(opens(kSteady));
    auto second = makeSystemSerialPort();
    const bool opened = second->open(kSteady);
    if (opened && underWine()) {
        GTEST_SKIP() << "Wine hands out a second handle to a serial port already held; only "
                        "Windows refuses it";
    }
    EXPECT_FALSE(opened);
}

// The port box's list comes from the system's own table of serial ports, which Wine fills for
// the COM names it maps: the boards are there, under names that open them.
TEST_F(Win32SerialPort, ThePortListOffersTheBoardsUnderNamesThatOpenThem) {
    const SerialPortList ports = listSystemSerialPorts();
    for (const char* board : {kSteady, kCycling}) {
        SCOPED_TRACE(board);
        const auto entry = std::find_if(ports.begin(), ports.end(),
                                        [&](const SerialPortEntry& e) { return e.name == board; });
        ASSERT_NE(entry, ports.end());
        EXPECT_FALSE(entry->detail.empty());
    }
    EXPECT_TRUE(openWithin(kSteady));
    EXPECT_EQ(link().indicator, Indicator::Open);
}

TEST_F(Win32SerialPort, UnpluggedBoardIsLetGoAndTakenUpAgain) {
    ASSERT_TRUE(openWithin(kCycling)) << "the cycling board never came";
    const int starts = clock.reads;

    // Its terminal goes within ten seconds: reads (which come back empty between frames) then
    // fail, because the line's state can no longer be read.
    const auto giveUp = Clock::now() + kDeadline;
    bool gone = false;
    while (!gone && Clock::now() < giveUp) {
        gone = !port->read(chunk);
        if (!gone) {
            std::this_thread::sleep_for(kPoll);
        }
    }
    ASSERT_TRUE(gone) << "the unplug was not seen";
    EXPECT_TRUE(acquisition.receive({}).linkChanged) << "the poll after the unplug";
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(link().indicator, Indicator::Trying);
    EXPECT_FALSE(link().polling);
    EXPECT_TRUE(link().retrying);

    // Back a second later on a new terminal under the same name; taking it up again keeps the
    // time axis going.
    ASSERT_TRUE(openWithin(kCycling)) << "the board did not come back";
    EXPECT_EQ(clock.reads, starts);
    assembler.clear();
    EXPECT_TRUE(nextFrame()) << "no frame after the replug";
    acquisition.close();
    EXPECT_EQ(link().indicator, Indicator::Closed);
}

// "café" in UTF-8 is "cafÃ©" when taken byte for byte in code page 1252, a name that leads
// nowhere; only the conversion finds the board.
TEST_F(Win32SerialPort, NameInTheAnsiCodePageReachesItsDevice) {
    ASSERT_EQ(::GetACP(), 1252u) << "these names are chosen for code page 1252";
    ASSERT_TRUE(opens(folder + "/caf\xc3\xa9"));
    EXPECT_TRUE(nextFrame()) << "no frame through the name café";
}

TEST_F(Win32SerialPort, NameOutsideTheAnsiCodePageIsRefused) {
    ASSERT_EQ(::GetACP(), 1252u) << "these names are chosen for code page 1252";
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        // Code page 1252 has no omega; its best fit is O, and "boardO" leads to the board.
        {"a character the code page lacks", folder + "/board\xce\xa9"},
        // "café" in code page 1252 itself, which leads to the board if passed on unconverted.
        {"bytes that are not UTF-8", folder + "/caf\xe9"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.what);
        auto fresh = makeSystemSerialPort();
        EXPECT_FALSE(fresh->open(refused.name));
        EXPECT_FALSE(fresh->isOpen());
    }
}

} // namespace
} // namespace vesta::link
