// A Windows program that drives the real Win32 port and the real opening and closing through the
// port interface, one command per line on standard input, one answer per line on standard output.
// It judges nothing itself: win32_port_under_wine.py runs it under Wine against a
// pseudo-terminal and checks the answers.
//
//   open NAME       openPort on NAME (may be empty)    -> "open green" | "open red"
//   held            whether the port holds a device    -> "held yes" | "held no"
//   settings        what the driver reports now        -> "settings BAUD BITS PARITY STOP
//                                                          RI RTM RTC WTM WTC" | "settings none"
//   read            one read, timed                    -> "read N MS" | "read gone MS"
//   collect N MS    reads until N bytes or MS passed   -> "bytes HEX" | "short HEX" | "gone HEX"
//   second NAME     a second port object opens NAME    -> "second opened" | "second refused"
//   await-gone MS   reads until the device is gone,    -> "released INDICATOR retry=on|off
//                   then releaseLostPort                   poll=on|off open=yes|no" | "still-there"
//   close           closePort                          -> "closed INDICATOR poll=on|off open=..."
//   quit
#include "link/port_connection.h"
#include "link/serial_port.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace vesta::link;
using Clock = std::chrono::steady_clock;

class RecordingControls final : public ConnectionControls {
public:
    void setIndicator(Indicator colour) override { m_indicator = colour; }
    void markStart() override {}
    void setRetryTimerEnabled(bool enabled) override { m_retry = enabled; }
    void setPollTimerEnabled(bool enabled) override { m_poll = enabled; }

    std::string indicator() const {
        switch (m_indicator) {
        case Indicator::White:
            return "white";
        case Indicator::Red:
            return "red";
        case Indicator::Green:
            return "green";
        }
        return "?";
    }
    bool retry() const { return m_retry; }
    bool poll() const { return m_poll; }

private:
    Indicator m_indicator = Indicator::White;
    bool m_retry = true;
    bool m_poll = true;
};

const char* onOff(bool on) {
    return on ? "on" : "off";
}
const char* yesNo(bool yes) {
    return yes ? "yes" : "no";
}

std::string hex(const std::string& bytes) {
    std::string text;
    char pair[3];
    for (const unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text.empty() ? "-" : text;
}

long long millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void answer(const std::string& line) {
    std::cout << line << std::endl;
}

} // namespace

int main() {
    auto port = makeSystemSerialPort();
    RecordingControls controls;
    std::array<std::uint8_t, 1024> chunk{};

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        // Everything after "open " or "second " is the name, exactly as sent.
        const auto nameAfter = [&line](std::size_t length) {
            return line.size() > length ? line.substr(length + 1) : std::string();
        };

        if (command == "open") {
            const bool green = openPort(*port, nameAfter(command.size()), controls);
            answer(green ? "open green" : "open red");
        } else if (command == "held") {
            answer(std::string("held ") + yesNo(port->isOpen()));
        } else if (command == "settings") {
            const auto settings = port->readLineSettings();
            const auto timeouts = port->readTimeouts();
            if (!settings || !timeouts) {
                answer("settings none");
                continue;
            }
            std::ostringstream out;
            out << "settings " << settings->baudRate << ' ' << int{settings->byteSize} << ' '
                << int{settings->parity} << ' ' << int{settings->stopBits} << ' '
                << timeouts->readInterval << ' ' << timeouts->readTotalMultiplier << ' '
                << timeouts->readTotalConstant << ' ' << timeouts->writeTotalMultiplier << ' '
                << timeouts->writeTotalConstant;
            answer(out.str());
        } else if (command == "read") {
            const auto start = Clock::now();
            const auto got = port->read(chunk);
            const auto took = millisSince(start);
            answer("read " + (got ? std::to_string(*got) : std::string("gone")) + ' ' +
                   std::to_string(took));
        } else if (command == "collect") {
            std::size_t wanted = 0;
            long long limit = 0;
            words >> wanted >> limit;
            std::string bytes;
            const auto start = Clock::now();
            const char* outcome = "short";
            while (millisSince(start) < limit) {
                const auto got = port->read(chunk);
                if (!got) {
                    outcome = "gone";
                    break;
                }
                bytes.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
                if (bytes.size() >= wanted) {
                    outcome = "bytes";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            answer(std::string(outcome) + ' ' + hex(bytes));
        } else if (command == "second") {
            auto other = makeSystemSerialPort();
            const bool opened = other->open(nameAfter(command.size()));
            answer(opened ? "second opened" : "second refused");
        } else if (command == "await-gone") {
            long long limit = 0;
            words >> limit;
            const auto start = Clock::now();
            bool gone = false;
            while (!gone && millisSince(start) < limit) {
                gone = !port->read(chunk);
                if (!gone) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            if (!gone) {
                answer("still-there");
                continue;
            }
            releaseLostPort(*port, controls);
            answer("released " + controls.indicator() + " retry=" + onOff(controls.retry()) +
                   " poll=" + onOff(controls.poll()) + " open=" + yesNo(port->isOpen()));
        } else if (command == "close") {
            closePort(*port, controls);
            answer("closed " + controls.indicator() + " poll=" + onOff(controls.poll()) +
                   " open=" + yesNo(port->isOpen()));
        } else if (command == "quit") {
            return 0;
        } else {
            answer("unknown " + line);
        }
    }
    return 0;
}
