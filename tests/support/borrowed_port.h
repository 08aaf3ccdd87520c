#pragma once

#include "link/serial_port.h"

#include <memory>

namespace vesta::test {

// Lends a port to the acquisition, which takes its port for its own, while the test keeps it
// and goes on using it directly. Dropping the loan leaves the port as it is.
class BorrowedPort final : public link::SerialPort {
public:
    explicit BorrowedPort(link::SerialPort& port)
        : m_port(port) {}

    bool open(const std::string& name) override { return m_port.open(name); }
    bool isOpen() const override { return m_port.isOpen(); }
    std::optional<link::LineSettings> readLineSettings() override {
        return m_port.readLineSettings();
    }
    bool applyLineSettings(const link::LineSettings& settings) override {
        return m_port.applyLineSettings(settings);
    }
    std::optional<link::PortTimeouts> readTimeouts() override { return m_port.readTimeouts(); }
    bool applyTimeouts(const link::PortTimeouts& timeouts) override {
        return m_port.applyTimeouts(timeouts);
    }
    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        return m_port.read(into);
    }
    void close() override { m_port.close(); }

private:
    link::SerialPort& m_port;
};

inline std::unique_ptr<link::SerialPort> borrow(link::SerialPort& port) {
    return std::make_unique<BorrowedPort>(port);
}

} // namespace vesta::test
