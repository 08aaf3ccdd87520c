#pragma once

// A made-up Linux device tree (dev/ and sys/ under a fresh temporary folder) for the serial-port
// list to look at. Device nodes are plain files: the list never opens what it finds, and making
// real nodes would need root. Removed with the object.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vesta::test {

class FakeDeviceTree {
public:
    FakeDeviceTree() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vesta-devices-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern;
            std::filesystem::create_directories(m_root / "dev");
        }
    }
    ~FakeDeviceTree() {
        if (!m_root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }
    FakeDeviceTree(const FakeDeviceTree&) = delete;
    FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

    bool isValid() const { return !m_root.empty(); }
    const std::filesystem::path& root() const { return m_root; }
    std::filesystem::path dev() const { return m_root / "dev"; }

    // dev/<name> as a device node would stand there.
    std::filesystem::path addDevice(std::string_view name) {
        const std::filesystem::path node = dev() / name;
        std::ofstream{node};
        return node;
    }

    // dev/serial/by-id/<name>, a link to target: relative links ("../../ttyUSB0") are made the
    // way udev makes them, absolute ones may lead anywhere, a pseudo-terminal for instance.
    std::filesystem::path addStableName(std::string_view name,
                                        const std::filesystem::path& target) {
        const std::filesystem::path folder = dev() / "serial" / "by-id";
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(target, folder / name);
        return folder / name;
    }

    // dev/<name> for an on-board port, with its sysfs entry: a device behind it (a link into
    // sys/devices, as the kernel makes it) unless withDevice is false, and a "type" attribute
    // holding type unless it is empty.
    std::filesystem::path addSerialTty(std::string_view name, std::optional<int> type,
                                       bool withDevice = true) {
        const std::filesystem::path tty = m_root / "sys/class/tty" / name;
        std::filesystem::create_directories(tty);
        if (withDevice) {
            const std::filesystem::path device = m_root / "sys/devices" / name;
            std::filesystem::create_directories(device);
            std::filesystem::create_directory_symlink(device, tty / "device");
        }
        if (type) {
            std::ofstream(tty / "type") << *type << '\n';
        }
        return addDevice(name);
    }

private:
    std::filesystem::path m_root;
};

} // namespace vesta::test
