// The Windows port against simulated boards. Under Wine the boards are the board simulator on
// pseudo-terminals of the build machine, which the Wine prefix maps as COM1 (a board that
// streams all along), COM2 (one unplugged and plugged in again every eleven seconds) and COM3
// (a name whose device never exists), and COM12 and COM27 to the steady board too, names that
// open only in the device namespace; VESTA_BOARD_FOLDER names the folder of their links,
// which also holds more names for the steady board (tests/link/win32_boards.py sets them up).
#include "core/acquisition.h"
#include "link/frame_assembler.h"
#include "link/sensor_frame.h"
#include "link/serial_port.h"
#include "link/serial_port_list.h"
#include "link/win32_serial_port.h"
#include "link/win32_serial_port_list.h"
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
#include <cwchar>
#include <devguid.h>
#include <functional>
#include <gtest/gtest.h>
#include <initguid.h>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <setupapi.h>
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

// Windows opens COM10 and above only as \\.\COM10; the names are taken as a user types them.
TEST_F(Win32SerialPort, ComNamesOpenAsTypedTenAndAboveToo) {
    for (const std::string name : {"COM12", "com27", "COM12:", "\\\\.\\COM12"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(opens(name));
        assembler.clear();
        EXPECT_TRUE(nextFrame()) << "no frame from the board";
        acquisition.close();
    }
}

// Time-outs set through the test's own handle, read back through another: on Windows they are
// the driver's, for every handle. Wine keeps them with each handle, and a fresh handle always
// finds Wine's own; the driver of tests/link/win32_port_calls_test.cpp shows it there.
std::optional<COMMTIMEOUTS> timeoutsOfTheDevice(const char* name, const COMMTIMEOUTS* set) {
    const HANDLE handle =
        ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    COMMTIMEOUTS timeouts = set != nullptr ? *set : COMMTIMEOUTS{};
    const bool done = set != nullptr ? ::SetCommTimeouts(handle, &timeouts) != 0
                                     : ::GetCommTimeouts(handle, &timeouts) != 0;
    ::CloseHandle(handle);
    return done ? std::optional(timeouts) : std::nullopt;
}

bool sameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

// The system's calls, but reads fail as a pulled adapter's do while the test says so: a loss
// on a device that is still there to take its settings back.
class FailingReads final : public Win32CommCalls {
public:
    HANDLE createFile(LPCSTR n, DWORD a, DWORD s, DWORD c, DWORD f) override {
        return m_system.createFile(n, a, s, c, f);
    }
    DWORD getFileType(HANDLE h) override { return m_system.getFileType(h); }
    BOOL getCommState(HANDLE h, DCB* d) override { return m_system.getCommState(h, d); }
    BOOL setCommState(HANDLE h, DCB* d) override { return m_system.setCommState(h, d); }
    BOOL getCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override {
        return m_system.getCommTimeouts(h, t);
    }
    BOOL setCommTimeouts(HANDLE h, COMMTIMEOUTS* t) override {
        return m_system.setCommTimeouts(h, t);
    }
    BOOL readFile(HANDLE h, void* into, DWORD wanted, DWORD* got) override {
        if (failing) {
            *got = 0;
            ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
        return m_system.readFile(h, into, wanted, got);
    }
    BOOL clearCommError(HANDLE h, DWORD* e, COMSTAT* s) override {
        return m_system.clearCommError(h, e, s);
    }
    BOOL closeHandle(HANDLE h) override { return m_system.closeHandle(h); }

    bool failing = false;

private:
    Win32CommCalls& m_system = systemCommCalls();
};

TEST_F(Win32SerialPort, TimeoutsAreGivenBackAtCloseAndAfterALoss) {
    const COMMTIMEOUTS other{7, 8, 9, 10, 11};
    ASSERT_TRUE(timeoutsOfTheDevice(kSteady, &other));
    const auto seen = timeoutsOfTheDevice(kSteady, nullptr);
    ASSERT_TRUE(seen);
    if (underWine() && !sameTimeouts(*seen, other)) {
        GTEST_SKIP() << "Wine keeps a port's time-outs with the handle they were set through, so "
                        "another handle cannot see them given back; only Windows shows it";
    }
    ASSERT_TRUE(opens(kSteady));
    acquisition.close();
    const auto afterClose = timeoutsOfTheDevice(kSteady, nullptr);
    ASSERT_TRUE(afterClose);
    EXPECT_TRUE(sameTimeouts(*afterClose, other)) << "after CLOSE";

    FailingReads calls;
    auto lost = makeWin32SerialPort(calls);
    core::Acquisition losing{test::borrow(*lost), clock};
    ASSERT_EQ(losing.open(kSteady).indicator, Indicator::Open);
    calls.failing = true;
    ASSERT_TRUE(losing.receive({}).linkChanged);
    EXPECT_FALSE(lost->isOpen());
    const auto afterLoss = timeoutsOfTheDevice(kSteady, nullptr);
    ASSERT_TRUE(afterLoss);
    EXPECT_TRUE(sameTimeouts(*afterLoss, other)) << "after the loss";
}

// The line, on the other hand, is the device's under Wine too.
TEST_F(Win32SerialPort, LineSettingsAreGivenBackAfterALoss) {
    const auto found = lineOfTheDevice(kSteady);
    ASSERT_TRUE(found);
    const LineSettings other{9600, 8, 0, 2};
    ASSERT_TRUE(setLineOfTheDevice(kSteady, other));
    FailingReads calls;
    auto lost = makeWin32SerialPort(calls);
    core::Acquisition losing{test::borrow(*lost), clock};
    ASSERT_EQ(losing.open(kSteady).indicator, Indicator::Open);
    calls.failing = true;
    ASSERT_TRUE(losing.receive({}).linkChanged);
    EXPECT_FALSE(lost->isOpen());
    EXPECT_EQ(lineOfTheDevice(kSteady), other);
    EXPECT_TRUE(setLineOfTheDevice(kSteady, *found));
}

// A pipe's server given as the port: the handle is let go at once, nothing written or set on
// it, and every attempt does the same.
TEST_F(Win32SerialPort, NamedPipeIsRefusedAndLetGo) {
    const std::string name =
        "\\\\.\\pipe\\vestalumen-board-" + std::to_string(::GetCurrentProcessId());
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "first attempt" : "second attempt");
        const HANDLE server =
            ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               4096, 4096, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(opens(name));
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(link().indicator, Indicator::Trying);
        // The client came and went: the server finds its pipe broken, with nothing sent.
        char byte = 0;
        DWORD got = 0;
        EXPECT_FALSE(::ReadFile(server, &byte, 1, &got, nullptr));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
        EXPECT_EQ(got, 0u);
        ::CloseHandle(server);
    }
}

// Registers a device of the Ports class in the system, as a driver's installation does, and
// removes it again.
class PortsClassDevice {
public:
    PortsClassDevice(const wchar_t* friendlyName, const wchar_t* portName) {
        m_set = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
        m_device.cbSize = sizeof m_device;
        if (m_set == INVALID_HANDLE_VALUE) {
            return;
        }
        // One left behind by a run that did not get to remove it.
        SP_DEVINFO_DATA left{};
        left.cbSize = sizeof left;
        if (::SetupDiOpenDeviceInfoW(m_set, kInstance, nullptr, 0, &left)) {
            ::SetupDiRemoveDevice(m_set, &left);
        }
        if (!::SetupDiCreateDeviceInfoW(m_set, kInstance, &GUID_DEVCLASS_PORTS, nullptr, nullptr, 0,
                                        &m_device) ||
            !::SetupDiRegisterDeviceInfo(m_set, &m_device, 0, nullptr, nullptr, nullptr)) {
            return;
        }
        m_registered = true;
        const auto bytes = [](const wchar_t* text) {
            return static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
        };
        const HKEY key = ::SetupDiCreateDevRegKeyW(m_set, &m_device, DICS_FLAG_GLOBAL, 0, DIREG_DEV,
                                                   nullptr, nullptr);
        m_made =
            ::SetupDiSetDeviceRegistryPropertyW(m_set, &m_device, SPDRP_FRIENDLYNAME,
                                                reinterpret_cast<const BYTE*>(friendlyName),
                                                bytes(friendlyName)) &&
            key != INVALID_HANDLE_VALUE &&
            ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName),
                             bytes(portName)) == ERROR_SUCCESS;
        if (key != INVALID_HANDLE_VALUE) {
            ::RegCloseKey(key);
        }
    }
    ~PortsClassDevice() {
        if (m_registered) {
            ::SetupDiRemoveDevice(m_set, &m_device);
        }
        if (m_set != INVALID_HANDLE_VALUE) {
            ::SetupDiDestroyDeviceInfoList(m_set);
        }
    }
    PortsClassDevice(const PortsClassDevice&) = delete;
    PortsClassDevice& operator=(const PortsClassDevice&) = delete;
    bool made() const { return m_made; }

private:
    static constexpr const wchar_t* kInstance = L"ROOT\\PORTS\\7764";
    HDEVINFO m_set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_device{};
    bool m_registered = false;
    bool m_made = false;
};

// Wine maps its COM names in the SERIALCOMM table and has no device for them in the Ports
// class; a device registered there shows by its friendly name, and its row opens the board.
TEST_F(Win32SerialPort, ThePortListShowsTheFriendlyNameOfADevice) {
    const std::vector<PortDevice> found = listPortDevices();
    std::cout << "SetupAPI gives " << found.size() << " devices of the Ports class\n";
    for (const PortDevice& device : found) {
        std::cout << "SetupAPI gives " << device.portName << ": " << device.friendlyName << '\n';
    }
    const PortsClassDevice device(L"USB-SERIAL CH340", L"COM12");
    ASSERT_TRUE(device.made());
    const SerialPortList ports = listSystemSerialPorts();
    const auto entry = std::find_if(ports.begin(), ports.end(),
                                    [](const SerialPortEntry& e) { return e.name == "COM12"; });
    ASSERT_NE(entry, ports.end());
    EXPECT_EQ(entry->label, "USB-SERIAL CH340 (COM12)");
    ASSERT_TRUE(opens(entry->name));
    EXPECT_TRUE(nextFrame()) << "no frame through the listed COM12";
}

// The port box's list comes from the system's own table of serial ports, which Wine fills for
// the COM names it maps: the boards are there, under names that open them.
TEST_F(Win32SerialPort, ThePortListOffersTheBoardsUnderNamesThatOpenThem) {
    const SerialPortList ports = listSystemSerialPorts();
    for (const SerialPortEntry& entry : ports) {
        std::cout << "listed " << entry.name << ": " << entry.detail << entry.label << '\n';
    }
    for (const char* board : {kSteady, kCycling, "COM12", "COM27"}) {
        SCOPED_TRACE(board);
        const auto entry = std::find_if(ports.begin(), ports.end(),
                                        [&](const SerialPortEntry& e) { return e.name == board; });
        ASSERT_NE(entry, ports.end());
        EXPECT_FALSE(entry->detail.empty());
    }
    EXPECT_TRUE(openWithin("COM12"));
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
