/*
 * Checks how serial ports are named, ordered and gathered into the list offered to the user. The
 * ordering, the Win32 device path and the merging of Windows records work on plain data, so their
 * tables run on every platform. Reading the real sources is split by platform: on Windows
 * listRegistryPorts reads a throwaway registry key, elsewhere listDevicePorts reads a fake device
 * tree. Each of those tests fills its source first, then compares the whole list, so order,
 * duplicates and stray entries all count.
 */
#include "link/serial_port_list.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "link/win32_serial_port_list.h"
#else
#include "tests/support/fake_device_tree.h"

#include <filesystem>
#include <unistd.h>
#endif

namespace vesta::link {

// Stays outside the unnamed namespace below: GoogleTest finds PrintTo by argument-dependent
// lookup, which does not look into an unnamed namespace for a type declared outside it.
void PrintTo(const SerialPortEntry& entry, std::ostream* out) {
    *out << '{' << entry.name << ", " << entry.detail << ", " << entry.label << '}';
}

namespace {

struct OrderCase {
    const char* before;
    const char* after;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.before << " < " << c.after;
}

class NaturalOrder : public ::testing::TestWithParam<OrderCase> {};

// Asking both ways round catches a comparison that answers true twice, which sorting cannot work
// with.
TEST_P(NaturalOrder, PutsTheFirstBeforeTheSecondAndNeverBoth) {
    const OrderCase& c = GetParam();
    EXPECT_TRUE(naturalLess(c.before, c.after));
    EXPECT_FALSE(naturalLess(c.after, c.before));
}

// A run of digits counts as one number: in ttyUSB2 and ttyUSB10 the runs give 2 < 10, where plain
// character order would put '1' before '2'. A name that ends first comes first, as ttyS does
// before ttyS0.
INSTANTIATE_TEST_SUITE_P(
    Names, NaturalOrder,
    ::testing::Values(OrderCase{"ttyUSB2", "ttyUSB10"}, OrderCase{"ttyUSB9", "ttyUSB10"},
                      OrderCase{"ttyS", "ttyS0"}, OrderCase{"ttyACM0", "ttyUSB0"},
                      OrderCase{"COM3", "COM12"},
                      // A number inside a name, then the text after it decides.
                      OrderCase{"usb-FTDI_2_if00", "usb-FTDI_10_if00"},
                      OrderCase{"usb-A-if00-port0", "usb-A-if01-port0"},
                      OrderCase{"usb-A-if00-port0", "usb-A-if00-port1"},
                      // Too many digits for any integer type: still compared by value.
                      OrderCase{"port99999999999999999999", "port100000000000000000000"},
                      // Equal by value: plain order decides, so exactly one comes first.
                      OrderCase{"ttyS01", "ttyS1"}, OrderCase{"ttyS001", "ttyS01"},
                      // Digits sort before letters, as in plain order.
                      OrderCase{"tty5a", "ttyab"}));

// A strict order must say false for equal names. ttyS007 takes this through the tie-break for
// leading zeros, and the empty name through the case with nothing to compare.
TEST(NaturalOrderOfOneName, IsNotBeforeItself) {
    for (const char* name : {"", "ttyUSB0", "ttyS007", "usb-FTDI_A50285BI-if00-port0"}) {
        EXPECT_FALSE(naturalLess(name, name)) << name;
    }
}

struct PathCase {
    const char* typed;
    const char* opened;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.typed;
}

class Win32DevicePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(Win32DevicePath, IsWhatCreateFileNeeds) {
    EXPECT_EQ(win32DevicePath(GetParam().typed), GetParam().opened);
}

// A COM name is the three letters in any case, at least one digit and at most one colon at the
// end. The letters become capitals, the colon goes and the digits stay as they are: com5: gives
// \\.\COM5, while COM012 keeps its leading zero. A space, a sign or a second colon makes it
// something else, which is passed on unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, Win32DevicePath,
    ::testing::Values(PathCase{"COM1", R"(\\.\COM1)"}, PathCase{"COM9", R"(\\.\COM9)"},
                      PathCase{"COM10", R"(\\.\COM10)"}, PathCase{"COM12", R"(\\.\COM12)"},
                      PathCase{"COM256", R"(\\.\COM256)"}, PathCase{"COM4096", R"(\\.\COM4096)"},
                      // Any case, and the colon DOS wrote after a device.
                      PathCase{"com27", R"(\\.\COM27)"}, PathCase{"Com3", R"(\\.\COM3)"},
                      PathCase{"COM12:", R"(\\.\COM12)"}, PathCase{"com5:", R"(\\.\COM5)"},
                      PathCase{"COM0", R"(\\.\COM0)"}, PathCase{"COM012", R"(\\.\COM012)"},
                      // Already in the device namespace, as an earlier version stored it: as it
                      // is, never prefixed twice.
                      PathCase{R"(\\.\COM12)", R"(\\.\COM12)"},
                      PathCase{R"(\\.\pipe\board)", R"(\\.\pipe\board)"},
                      // Anything else as typed: no COM name, or more than one.
                      PathCase{"COM", "COM"}, PathCase{"COM:", "COM:"},
                      PathCase{"COM12::", "COM12::"}, PathCase{"COM1a", "COM1a"},
                      PathCase{" COM12", " COM12"}, PathCase{"COM12 ", "COM12 "},
                      PathCase{"COM-1", "COM-1"}, PathCase{"CNCA0", "CNCA0"},
                      PathCase{"LPT1", "LPT1"}, PathCase{"", ""},
                      PathCase{"/dev/ttyUSB0", "/dev/ttyUSB0"}));

struct ListCase {
    const char* what;
    // Port name, then friendly name; either may be empty.
    std::vector<PortDevice> devices;
    // Port name, then the driver's device; the label is empty in these records.
    SerialPortList table;
    SerialPortList offered;
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.what;
}

class Win32PortList : public ::testing::TestWithParam<ListCase> {};

// Both sources are passed in as data, so no registry or device query is involved here.
TEST_P(Win32PortList, OffersEachPortOnceByTheNameWindowsGivesIt) {
    EXPECT_EQ(win32PortList(GetParam().devices, GetParam().table), GetParam().offered);
}

// Devices go in first and the table fills in what they lack; the first entry for a port wins,
// whatever its case. A label gets its port appended unless the friendly name already holds exactly
// that port in brackets: for COM5, "Port (COM50)" does not count and becomes "Port (COM50)
// (COM5)". Names that are no COM port are dropped from the devices but kept from the table.
// Sorting by the table's name puts CNCA0 first; sorted with its prefix it would come last, as a
// backslash follows the capital letters.
INSTANTIATE_TEST_SUITE_P(
    Records, Win32PortList,
    ::testing::Values(
        ListCase{"friendly names with and without the port in brackets",
                 {{"COM12", "USB-SERIAL CH340 (COM12)"},
                  {"COM4", "Prolific USB-to-Serial Comm Port (com4)"},
                  {"COM7", "Standard Serial over Bluetooth link"},
                  {"COM5", "Port (COM50)"}},
                 {},
                 {{"COM4", "", "Prolific USB-to-Serial Comm Port (com4)"},
                  {"COM5", "", "Port (COM50) (COM5)"},
                  {"COM7", "", "Standard Serial over Bluetooth link (COM7)"},
                  {"COM12", "", "USB-SERIAL CH340 (COM12)"}}},
        ListCase{"numbers 1 to 256 in the order people count",
                 {{"COM256", "d"}, {"COM10", "c"}, {"COM2", "b"}, {"COM1", "a"}, {"COM100", "e"}},
                 {},
                 {{"COM1", "", "a (COM1)"},
                  {"COM2", "", "b (COM2)"},
                  {"COM10", "", "c (COM10)"},
                  {"COM100", "", "e (COM100)"},
                  {"COM256", "", "d (COM256)"}}},
        ListCase{"a port named twice, by devices or by the table, in any case, is offered once",
                 {{"COM3", "First (COM3)"}, {"COM3", "Second (COM3)"}, {"com3", "Third (COM3)"}},
                 {{"COM3", R"(\Device\Serial2)", ""},
                  {"COM8", R"(\Device\VCP0)", ""},
                  {"COM8", R"(\Device\VCP1)", ""}},
                 {{"COM3", "", "First (COM3)"}, {"COM8", R"(\Device\VCP0)", ""}}},
        ListCase{"no device: the table's ports, its names that are no COM name made openable",
                 {},
                 {{"COM10", R"(\Device\VCP0)", ""},
                  {"COM3", R"(\Device\Serial1)", ""},
                  {"CNCA0", R"(\Device\com0com10)", ""},
                  {"COM2", R"(\Device\Serial0)", ""}},
                 // Sorted by the name as the table gives it, before it is made openable.
                 {{R"(\\.\CNCA0)", R"(\Device\com0com10)", ""},
                  {"COM2", R"(\Device\Serial0)", ""},
                  {"COM3", R"(\Device\Serial1)", ""},
                  {"COM10", R"(\Device\VCP0)", ""}}},
        ListCase{"devices and the table together",
                 {{"COM12", "USB-SERIAL CH340 (COM12)"}, {"COM6", ""}},
                 {{"COM1", R"(\Device\Serial0)", ""},
                  {"COM12", R"(\Device\Serial12)", ""},
                  {"COM6", R"(\Device\Serial6)", ""}},
                 // A device without a friendly name keeps the table's driver's device.
                 {{"COM1", R"(\Device\Serial0)", ""},
                  {"COM6", R"(\Device\Serial6)", ""},
                  {"COM12", "", "USB-SERIAL CH340 (COM12)"}}},
        ListCase{"devices of the class that are no COM port, or have no port name, are left out",
                 {{"LPT1", "Printer Port (LPT1)"},
                  {"", "Communications Port"},
                  {"COMX", "Odd (COMX)"},
                  {"COM2", "Communications Port (COM2)"}},
                 {},
                 {{"COM2", "", "Communications Port (COM2)"}}},
        ListCase{"nothing anywhere", {}, {}, {}}));

#ifdef _WIN32

// A key of the test's own under the current user, laid out as the system's port table.
class RegistryPorts : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's key.
        m_path = L"Software\\VestalumenPortListTest" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and then there is no key to remove. The handle is
        // closed before the delete, because a deleted key lingers until its last handle is closed.
        if (m_key != nullptr) {
            ::RegCloseKey(m_key);
            ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        }
    }
    // A text value; bytes says how much of it (terminator included or not) is stored.
    void setText(const wchar_t* name, const std::wstring& text, DWORD bytes) {
        // At most the text and its terminator may be counted in bytes, as c_str() holds no more. A
        // failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(::RegSetValueExW(m_key, name, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(text.c_str()), bytes),
                  ERROR_SUCCESS);
    }
    void setText(const wchar_t* name, const std::wstring& text) {
        // The registry counts bytes, not characters: COM10 is (5 + 1) * 2 = 12 with its
        // terminator.
        setText(name, text, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    // Null until SetUp has created the key, which TearDown relies on.
    HKEY m_key = nullptr;

private:
    std::wstring m_path;
};

TEST_F(RegistryPorts, ListsEveryTextValueSorted) {
    setText(L"\\Device\\VCP0", L"COM10");
    setText(L"\\Device\\Serial0", L"COM1");
    // Stored without its terminating NUL, as a driver may leave it.
    setText(L"\\Device\\Silabser0", L"COM3", 4 * sizeof(wchar_t));
    // A value that is not text names no port and must be passed over without ending the listing.
    const DWORD number = 7;
    ASSERT_EQ(::RegSetValueExW(m_key, L"\\Device\\NotAPort", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    // The value's data becomes the port name and the value's name its detail. COM10 was written
    // first but comes last, since 3 < 10.
    const SerialPortList expected = {{"COM1", R"(\Device\Serial0)"},
                                     {"COM3", R"(\Device\Silabser0)"},
                                     {"COM10", R"(\Device\VCP0)"}};
    EXPECT_EQ(listRegistryPorts(m_key), expected);
}

// The list's names go back to the port, which takes them in UTF-8 whatever the code page.
TEST_F(RegistryPorts, NamesComeInUtf8) {
    // The accented letter is one UTF-16 unit here and the two bytes c3 a9 in UTF-8. With it the
    // name is no COM name, so it also gets the device prefix.
    setText(L"\\Device\\Caf\u00e9", L"COM\u00e9");
    const SerialPortList expected = {{"\\\\.\\COM\xc3\xa9", "\\Device\\Caf\xc3\xa9"}};
    EXPECT_EQ(listRegistryPorts(m_key), expected);
}

TEST_F(RegistryPorts, AnEmptyKeyListsNothing) {
    EXPECT_TRUE(listRegistryPorts(m_key).empty());
}

#else

namespace fs = std::filesystem;

// A tree with a bit of everything a real /dev holds, and the list it should give.
TEST(DevicePorts, StableNamesFirstThenUsbAcmAndOnBoardPortsEachInNaturalOrder) {
    // Each test builds a tree of its own, and listDevicePorts is given its root in place of the
    // real one.
    test::FakeDeviceTree tree;
    ASSERT_TRUE(tree.isValid());
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM1", "ttyACM0"}) {
        tree.addDevice(name);
    }
    // Links are relative to dev/serial/by-id, so ../../ leads back to dev.
    tree.addStableName("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB2");
    tree.addStableName("usb-Arduino__www.arduino.cc__0043_7573-if00", "../../ttyACM0");
    tree.addStableName("usb-FTDI_FT232R_USB_UART_A10285BI-if00-port0", "../../ttyUSB10");
    tree.addSerialTty("ttyS0", 4);
    // Type 0 means no UART was found, so ttyS1 must be missing from the list although its node
    // exists.
    tree.addSerialTty("ttyS1", 0);
    tree.addSerialTty("ttyS10", 4);
    tree.addSerialTty("ttyS2", 4);
    // What else lives in /dev, none of it a serial port to offer.
    for (const char* name : {"tty0", "tty63", "ttyUSB", "ttyUSBx", "ttyACM0.lock", "console",
                             "ptmx", "null", "ttyAMA0", "xttyUSB1"}) {
        tree.addDevice(name);
    }
    fs::create_directories(tree.dev() / "ttyUSB5"); // a folder is not a device

    // Expected paths are built from the tree's own location, which differs from the real /dev.
    const std::string dev = tree.dev().string();
    const std::string byId = dev + "/serial/by-id/";
    // The groups have a fixed order: ttyUSB ports precede ttyACM ones, though by name alone ACM
    // would come first. Within a group numbers decide, so ttyUSB2 precedes ttyUSB10. A port with a
    // stable name is listed a second time under its plain name, and the stable entry carries the
    // resolved device as its detail.
    const SerialPortList expected = {
        {byId + "usb-Arduino__www.arduino.cc__0043_7573-if00", dev + "/ttyACM0"},
        {byId + "usb-FTDI_FT232R_USB_UART_A10285BI-if00-port0", dev + "/ttyUSB10"},
        {byId + "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", dev + "/ttyUSB2"},
        {dev + "/ttyUSB0", ""},
        {dev + "/ttyUSB2", ""},
        {dev + "/ttyUSB10", ""},
        {dev + "/ttyACM0", ""},
        {dev + "/ttyACM1", ""},
        {dev + "/ttyS0", ""},
        {dev + "/ttyS2", ""},
        {dev + "/ttyS10", ""},
    };
    EXPECT_EQ(listDevicePorts(tree.root()), expected);
}

struct OnBoardCase {
    const char* what;
    // Empty means the tree has no type to read, which is not the same as type 0.
    std::optional<int> type;
    bool withDevice;
    bool offered;
};

void PrintTo(const OnBoardCase& c, std::ostream* out) {
    *out << c.what;
}

class OnBoardPort : public ::testing::TestWithParam<OnBoardCase> {};

// Two things decide: a device must stand behind the port, and a type that can be read must not be
// 0.
TEST_P(OnBoardPort, IsOfferedOnlyWithAUartBehindIt) {
    const OnBoardCase& c = GetParam();
    test::FakeDeviceTree tree;
    ASSERT_TRUE(tree.isValid());
    const fs::path node = tree.addSerialTty("ttyS3", c.type, c.withDevice);
    const SerialPortList offered = {{node.string(), ""}};
    // When the port is not offered the whole list must be empty, as ttyS3 is the only node in the
    // tree.
    EXPECT_EQ(listDevicePorts(tree.root()), c.offered ? offered : SerialPortList{});
}

// A missing type alone does not rule a port out, but a missing device does, even with type 4.
INSTANTIATE_TEST_SUITE_P(
    Sysfs, OnBoardPort,
    ::testing::Values(OnBoardCase{"a 16550A", 4, true, true},
                      OnBoardCase{"an 8250 placeholder, nothing found", 0, true, false},
                      OnBoardCase{"no device behind it", 4, false, false},
                      OnBoardCase{"a device and no type to read", std::nullopt, true, true},
                      OnBoardCase{"neither", std::nullopt, false, false}));

// Only the on-board port depends on sysfs: ttyUSB0 has no entry there either and is still offered.
TEST(DevicePorts, AnOnBoardNodeWithoutItsSysfsEntryIsLeftOut) {
    test::FakeDeviceTree tree;
    ASSERT_TRUE(tree.isValid());
    tree.addDevice("ttyS0");
    const fs::path usb = tree.addDevice("ttyUSB0");
    EXPECT_EQ(listDevicePorts(tree.root()), (SerialPortList{{usb.string(), ""}}));
}

TEST(DevicePorts, LinksThatLeadNowhereAreLeftOut) {
    test::FakeDeviceTree tree;
    ASSERT_TRUE(tree.isValid());
    // The board has gone and udev has not yet taken its names away.
    tree.addStableName("usb-FTDI_gone-if00-port0", "../../ttyUSB3");
    // The name fits the ttyUSB pattern, but its target ttyUSB7 does not exist, so matching the
    // name is not enough.
    fs::create_symlink("ttyUSB7", tree.dev() / "ttyUSB4");
    // A by-id entry that leads to a folder is no port either.
    tree.addStableName("usb-odd-if00", "..");
    // One working port among the broken links shows that they are skipped one by one and do not
    // end the listing.
    const fs::path present = tree.addDevice("ttyACM0");
    const fs::path stable = tree.addStableName("usb-present-if00", "../../ttyACM0");
    const SerialPortList expected = {{stable.string(), present.string()}, {present.string(), ""}};
    EXPECT_EQ(listDevicePorts(tree.root()), expected);
}

TEST(DevicePorts, AStableNameShowsWhereverItLeads) {
    // Absolute links too, to a pseudo-terminal as the tests give the window, through a chain.
    test::FakeDeviceTree tree;
    ASSERT_TRUE(tree.isValid());
    // pts-7 fits none of the listed name patterns, so it can appear only through its stable name.
    const fs::path terminal = tree.addDevice("pts-7");
    fs::create_symlink(terminal, tree.root() / "board-link");
    const fs::path stable =
        tree.addStableName("usb-Vesta_Board_0001-if00", tree.root() / "board-link");
    // The detail is the end of the chain, pts-7, and not the board-link step in between.
    EXPECT_EQ(listDevicePorts(tree.root()), (SerialPortList{{stable.string(), terminal.string()}}));
}

// Each missing folder counts as empty: no exception and no loss of what the other folders hold.
TEST(DevicePorts, MissingFoldersGiveWhatIsThere) {
    test::FakeDeviceTree tree;
    ASSERT_TRUE(tree.isValid());
    // An empty dev, no serial/by-id, no sys at all.
    EXPECT_TRUE(listDevicePorts(tree.root()).empty());
    const fs::path acm = tree.addDevice("ttyACM0");
    // With no sys folder this port cannot be confirmed and stays out, while ttyACM0 needs no such
    // proof.
    tree.addDevice("ttyS0");
    EXPECT_EQ(listDevicePorts(tree.root()), (SerialPortList{{acm.string(), ""}}));
    // Even a root that does not exist gives an empty list and not an error.
    EXPECT_TRUE(listDevicePorts(tree.root() / "no-such-folder").empty());
    // A file where a folder is expected.
    EXPECT_TRUE(listDevicePorts(acm).empty());
}

#endif

} // namespace
} // namespace vesta::link
