#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesta::test {

// A pseudo-terminal standing in for the board's USB serial port. The program opens the slave by
// its path; the test plays the board on the master. Closing the master is an unplug.
//
// The pair keeps a slave descriptor of its own for inspection (tcgetattr), so the terminal lives
// on between the program's openings.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // False when openpty failed; every other call then fails too.
    bool isOpen() const { return m_master >= 0; }

    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; }
    const std::string& slavePath() const { return m_slavePath; }

    // Writes every byte to the master, as if the board had sent it. False on any failure,
    // including after closeMaster().
    bool write(std::span<const std::uint8_t> bytes);
    bool write(std::string_view bytes);
    // Writes the bytes and waits (up to 5 s) until the slave holds them all: the terminal passes
    // them on a moment after the write, and a read that comes first would miss some.
    bool writeAndSettle(std::span<const std::uint8_t> bytes);

    // Pulls the plug: the slave side hangs up.
    void closeMaster();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace vesta::test
