#include "link/serial_port.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace vesta::link {

namespace {

struct BaudRate {
    speed_t code;
    std::uint32_t bitsPerSecond;
};

constexpr std::array kBaudRates{
    BaudRate{B50, 50},         BaudRate{B75, 75},         BaudRate{B110, 110},
    BaudRate{B134, 134},       BaudRate{B150, 150},       BaudRate{B200, 200},
    BaudRate{B300, 300},       BaudRate{B600, 600},       BaudRate{B1200, 1200},
    BaudRate{B1800, 1800},     BaudRate{B2400, 2400},     BaudRate{B4800, 4800},
    BaudRate{B9600, 9600},     BaudRate{B19200, 19200},   BaudRate{B38400, 38400},
    BaudRate{B57600, 57600},   BaudRate{B115200, 115200}, BaudRate{B230400, 230400},
#ifdef B460800
    BaudRate{B460800, 460800},
#endif
#ifdef B921600
    BaudRate{B921600, 921600},
#endif
};

std::optional<std::uint32_t> bitsPerSecond(speed_t code) {
    const auto* found = std::find_if(kBaudRates.begin(), kBaudRates.end(),
                                     [code](const BaudRate& rate) { return rate.code == code; });
    if (found == kBaudRates.end()) {
        return std::nullopt;
    }
    return found->bitsPerSecond;
}

std::optional<speed_t> speedCode(std::uint32_t bitsPerSecond) {
    const auto* found =
        std::find_if(kBaudRates.begin(), kBaudRates.end(), [bitsPerSecond](const BaudRate& rate) {
            return rate.bitsPerSecond == bitsPerSecond;
        });
    if (found == kBaudRates.end()) {
        return std::nullopt;
    }
    return found->code;
}

// Parity and stop bits are numbered as the Windows driver numbers them, so both back-ends
// speak the same values: parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 2 two.
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kOddParity = 1;
constexpr std::uint8_t kEvenParity = 2;
constexpr std::uint8_t kMarkParity = 3;
constexpr std::uint8_t kSpaceParity = 4;
constexpr std::uint8_t kOneStopBit = 0;
constexpr std::uint8_t kTwoStopBits = 2;

std::uint8_t byteSizeOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

std::optional<tcflag_t> sizeFlag(std::uint8_t byteSize) {
    switch (byteSize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    default:
        return std::nullopt;
    }
}

std::uint8_t parityOf(tcflag_t cflag) {
    if ((cflag & PARENB) == 0) {
        return kNoParity;
    }
#ifdef CMSPAR
    if ((cflag & CMSPAR) != 0) {
        return (cflag & PARODD) != 0 ? kMarkParity : kSpaceParity;
    }
#endif
    return (cflag & PARODD) != 0 ? kOddParity : kEvenParity;
}

LineSettings lineSettingsOf(const termios& attributes) {
    LineSettings settings;
    settings.baudRate = bitsPerSecond(cfgetospeed(&attributes)).value_or(0);
    settings.byteSize = byteSizeOf(attributes.c_cflag);
    settings.parity = parityOf(attributes.c_cflag);
    settings.stopBits = (attributes.c_cflag & CSTOPB) != 0 ? kTwoStopBits : kOneStopBit;
    return settings;
}

// What cfmakeraw does to the flags, leaving VMIN and VTIME alone: those belong to the time-outs.
// A Windows driver hands the bytes over exactly as they came and the board's frames are binary
// (its start marker 22 is the terminal's literal-next character), so nothing may be translated,
// echoed, gathered into lines or turned into signals.
void makeRaw(termios& attributes) {
    attributes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    attributes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    attributes.c_cflag |= CS8;
}

bool setLineFields(termios& attributes, const LineSettings& settings) {
    const auto speed = speedCode(settings.baudRate);
    const auto size = sizeFlag(settings.byteSize);
    if (!speed || !size) {
        return false;
    }
    tcflag_t parity = 0;
    switch (settings.parity) {
    case kNoParity:
        break;
    case kOddParity:
        parity = PARENB | PARODD;
        break;
    case kEvenParity:
        parity = PARENB;
        break;
#ifdef CMSPAR
    case kMarkParity:
        parity = PARENB | CMSPAR | PARODD;
        break;
    case kSpaceParity:
        parity = PARENB | CMSPAR;
        break;
#endif
    default:
        return false;
    }
    tcflag_t stop = 0;
    if (settings.stopBits == kTwoStopBits) {
        stop = CSTOPB;
    } else if (settings.stopBits != kOneStopBit) {
        return false;
    }

    makeRaw(attributes);
    tcflag_t parityMask = PARENB | PARODD;
#ifdef CMSPAR
    parityMask |= CMSPAR;
#endif
    attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | parityMask | CSTOPB);
    attributes.c_cflag |= *size | parity | stop | CLOCAL | CREAD;
    return cfsetispeed(&attributes, *speed) == 0 && cfsetospeed(&attributes, *speed) == 0;
}

bool sameLine(const LineSettings& a, const LineSettings& b) {
    return a.baudRate == b.baudRate && a.byteSize == b.byteSize && a.parity == b.parity &&
           a.stopBits == b.stopBits;
}

// The terminal the program runs in: its controlling terminal, whatever name leads to it
// (/dev/tty, /dev/pts/N, a link), or the terminal of its standard input, output or error. Making
// that raw would take echo and Ctrl-C from the user who started the program, so it is no port.
bool isOwnTerminal(int fd, dev_t device) {
    if (!::isatty(fd)) {
        return false;
    }
    // Only the caller's controlling terminal tells its session.
    if (::tcgetsid(fd) != -1) {
        return true;
    }
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (::isatty(standard) && ::fstat(standard, &stream) == 0 && stream.st_rdev == device) {
            return true;
        }
    }
    return false;
}

// Whether the terminal is some session's controlling terminal with a foreground process group:
// the terminal a user, or a login service, works in, though not this program's own (started
// with setsid and its standard streams elsewhere, the program has no link to the terminal it
// was started from). The terminal itself answers that only to its own session (TIOCGSID and
// TIOCGPGRP give ENOTTY to anyone else), so the processes' records tell instead: fields 7 and
// 8 of /proc/<pid>/stat, the controlling terminal's number and its foreground group.
bool isASessionsTerminal(dev_t device) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return false;
    }
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(processes);
        if (entry == nullptr) {
            break;
        }
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) == 0) {
            continue;
        }
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::array<char, 1024> text{};
        const ssize_t got = ::read(fd, text.data(), text.size() - 1);
        ::close(fd);
        // The command's name comes second, in brackets, and may hold anything but a NUL.
        const char* afterName = got > 0 ? std::strrchr(text.data(), ')') : nullptr;
        char state = 0;
        int parent = 0;
        int group = 0;
        int session = 0;
        unsigned terminal = 0;
        int foreground = 0;
        if (afterName == nullptr ||
            std::sscanf(afterName + 1, " %c %d %d %d %u %d", &state, &parent, &group, &session,
                        &terminal, &foreground) != 6) {
            continue;
        }
        // The kernel's own encoding of a device number: minor bits 0-7 and 20-31, major 8-19.
        const unsigned majorNumber = (terminal >> 8) & 0xFFFu;
        const unsigned minorNumber = (terminal & 0xFFu) | ((terminal >> 12) & 0xFFF00u);
        found = terminal != 0 && foreground > 0 && majorNumber == major(device) &&
                minorNumber == minor(device);
    }
    ::closedir(processes);
    return found;
}

// Tenths of a second for VTIME, from milliseconds, rounded up and capped at what fits.
cc_t deciseconds(std::uint64_t milliseconds) {
    return static_cast<cc_t>(std::min<std::uint64_t>((milliseconds + 99) / 100, 255));
}

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort() = default;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;
    ~PosixSerialPort() override { close(); }

    bool open(const std::string& name) override {
        // A name with a NUL in it cannot be passed on as typed.
        if (m_fd >= 0 || name.find('\0') != std::string::npos) {
            return false;
        }
        const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // The device the name leads to now, so that a later look at the name can tell when it
        // leads somewhere else: the board unplugged and its node gone, or another device
        // plugged in under the same name. The program's own terminal, and any terminal a
        // session works in, is turned away here, before anything marks, locks or sets it.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || isOwnTerminal(fd, opened.st_rdev) ||
            (::isatty(fd) && isASessionsTerminal(opened.st_rdev))) {
            ::close(fd);
            return false;
        }
        // The lock turns away everyone, this process included; TIOCEXCL turns away later opens
        // by other users, but not by root. The lock comes first: a terminal keeps its exclusive
        // mark until its last descriptor closes, so marking one that another program holds would
        // leave the mark behind after our failed attempt, and every later opening by an ordinary
        // user, our own next attempt included, would be turned away while that program stays.
        // Something that is not a terminal cannot be marked exclusive: it is let through here
        // and fails when its line settings are read.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY)) {
            ::close(fd);
            return false;
        }
        // What the line was set to before us, given back when we let it go. Something that is
        // not a terminal has nothing to keep.
        m_foundKept = ::tcgetattr(fd, &m_found) == 0;
        m_changed = false;
        m_fd = fd;
        m_name = name;
        m_device = opened.st_rdev;
        m_readsSinceNameCheck = 0;
        m_writeMultiplier = 0;
        m_writeConstant = 0;
        return true;
    }

    bool isOpen() const override { return m_fd >= 0; }

    std::optional<LineSettings> readLineSettings() override {
        termios attributes{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &attributes) != 0) {
            return std::nullopt;
        }
        return lineSettingsOf(attributes);
    }

    bool applyLineSettings(const LineSettings& settings) override {
        termios attributes{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &attributes) != 0) {
            return false;
        }
        if (!setLineFields(attributes, settings)) {
            return false;
        }
        // A change that is refused may still have taken in part.
        m_changed = true;
        if (::tcsetattr(m_fd, TCSANOW, &attributes) != 0) {
            return false;
        }
        // tcsetattr reports success when any part of the change took, so check the result.
        termios applied{};
        return ::tcgetattr(m_fd, &applied) == 0 && sameLine(lineSettingsOf(applied), settings);
    }

    std::optional<PortTimeouts> readTimeouts() override {
        termios attributes{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &attributes) != 0) {
            return std::nullopt;
        }
        PortTimeouts timeouts;
        const cc_t minimum = attributes.c_cc[VMIN];
        const std::uint32_t waitMs = attributes.c_cc[VTIME] * 100u;
        if (minimum == 0 && waitMs == 0) {
            timeouts.readInterval = kMaxDword;
        } else if (minimum == 0) {
            timeouts.readTotalConstant = waitMs;
        } else {
            timeouts.readInterval = waitMs;
        }
        timeouts.writeTotalMultiplier = m_writeMultiplier;
        timeouts.writeTotalConstant = m_writeConstant;
        return timeouts;
    }

    bool applyTimeouts(const PortTimeouts& timeouts) override {
        termios attributes{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &attributes) != 0) {
            return false;
        }
        // The descriptor is non-blocking, so reads never wait whatever these say; they are set
        // so that the terminal's own idea of a read matches the time-outs asked for.
        const bool returnAtOnce = timeouts.readInterval == kMaxDword &&
                                  timeouts.readTotalMultiplier == 0 &&
                                  timeouts.readTotalConstant == 0;
        if (returnAtOnce) {
            attributes.c_cc[VMIN] = 0;
            attributes.c_cc[VTIME] = 0;
        } else if (timeouts.readTotalMultiplier != 0 || timeouts.readTotalConstant != 0) {
            attributes.c_cc[VMIN] = 0;
            attributes.c_cc[VTIME] =
                std::max<cc_t>(1, deciseconds(std::uint64_t{timeouts.readTotalConstant} +
                                              std::uint64_t{timeouts.readTotalMultiplier} * 1024));
        } else {
            attributes.c_cc[VMIN] = 1;
            attributes.c_cc[VTIME] =
                timeouts.readInterval == kMaxDword ? 0 : deciseconds(timeouts.readInterval);
        }
        m_changed = true;
        if (::tcsetattr(m_fd, TCSANOW, &attributes) != 0) {
            return false;
        }
        m_writeMultiplier = timeouts.writeTotalMultiplier;
        m_writeConstant = timeouts.writeTotalConstant;
        return true;
    }

    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        if (m_fd < 0) {
            return std::nullopt;
        }
        const ssize_t got = ::read(m_fd, into.data(), into.size());
        if (got > 0) {
            // While the board streams every read brings bytes, and the name is looked at only
            // every few seconds, so the loaded tick keeps its one call: a stat costs more than
            // the read itself.
            if (++m_readsSinceNameCheck >= kReadsPerNameCheck && !nameStillLeadsHere()) {
                return std::nullopt;
            }
            return static_cast<std::size_t>(got);
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return nothingCame();
            }
            // EIO, ENXIO, ENODEV and the like: the device has gone away under the descriptor.
            return std::nullopt;
        }
        // A quiet line reads 0 bytes (its reads are set to return at once), and so does, for
        // ever, a terminal that has been hung up; only the descriptor's events tell them apart.
        pollfd events{m_fd, POLLIN, 0};
        if (::poll(&events, 1, 0) < 0) {
            return nothingCame();
        }
        if ((events.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return std::nullopt;
        }
        return nothingCame();
    }

    void close() override {
        if (m_fd < 0) {
            return;
        }
        // The line goes back to the settings it had before us, for whoever uses it next: a
        // terminal left raw has no echo and no Ctrl-C. A hung-up line refuses; nobody can use
        // it any more anyway.
        if (m_changed && m_foundKept) {
            ::tcsetattr(m_fd, TCSANOW, &m_found);
        }
        m_changed = false;
        m_foundKept = false;
        // A terminal keeps its exclusive mark while anyone else holds it open; clear it so that
        // the next opening, by anyone, is let in. The lock goes with the descriptor.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
        m_name.clear();
    }

private:
    // About three seconds of a board that streams without a pause, at one read a tick.
    static constexpr unsigned kReadsPerNameCheck = 10;

    // A read that brought nothing: the line is quiet, or the board has gone without the
    // descriptor noticing (a node removed or re-pointed while the old device lives on). The
    // name is looked at on every such read; a quiet line can afford it, since such a read comes
    // at most once a tick.
    std::optional<std::size_t> nothingCame() {
        if (!nameStillLeadsHere()) {
            return std::nullopt;
        }
        return std::size_t{0};
    }

    // True while the name, followed through its links, still leads to the device we opened. A
    // name that cannot be looked up any more is one that could not be opened again either.
    bool nameStillLeadsHere() {
        m_readsSinceNameCheck = 0;
        struct stat now {};
        return ::stat(m_name.c_str(), &now) == 0 && now.st_rdev == m_device;
    }

    int m_fd = -1;
    termios m_found{};
    bool m_foundKept = false;
    // The line's settings were written, in whole or in part.
    bool m_changed = false;
    std::string m_name;
    dev_t m_device = 0;
    unsigned m_readsSinceNameCheck = 0;
    // A terminal has no write time-outs; they are kept only to be reported back as given.
    std::uint32_t m_writeMultiplier = 0;
    std::uint32_t m_writeConstant = 0;
};

} // namespace

std::unique_ptr<SerialPort> makeSystemSerialPort() {
    return std::make_unique<PosixSerialPort>();
}

} // namespace vesta::link
