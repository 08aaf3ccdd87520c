// The acquisition under arbitrary input: reads of any size and content, the board going away
// and coming back, the opening attempts, OPEN and CLOSE, the clock being set, all interleaved
// with any state of the sensor-type boxes, handed to the same core::Acquisition the window's
// timers and buttons call, on a port in memory. What it answers, the link's state and each
// sample, is held to a reference written out apart from it. Every broken promise aborts, so
// the fuzzer reports it as a crash.
//
// The input is a sequence of operations. Each starts with one byte whose top two bits choose it:
//   00nnnnnn            a read of n bytes (0 to 63), which follow
//   01nnnnnn mmmmmmmm   a read of (n << 8 | m) bytes, at most 1024 (the tick's read), which follow
//   10xxxxxx lo hi      the ten sensor-type boxes: box i ticked when bit i of (hi << 8 | lo) is
//   110xxeee            a link event e: 0 a tick of the opening attempts, 1 OPEN, 2 CLOSE,
//                       3 the board goes away, 4 it comes back; 5 to 7 an attempt as 0
//   111mmmmm            the date and time are set on by m minutes, the steady count is not
// A read that runs past the end of the input delivers what is left. Every read is one tick of
// the polling timer, and each tick is 0.3 s, counted from a start late in the evening so that a
// long input runs on past midnight. A read while polling is stopped is lost, as the board's
// bytes are, and so is one while no port is open; an attempt runs only while the attempts do.
// The bytes of a read wait in the port's driver, and a tick takes no more of them than the
// buffer has room for: the rest are taken first by the ticks that follow.
// The window starts as the real one does, and its first attempt finds the board: lm35 ticked
// on every channel, the port open.

#include "core/acquisition.h"
#include "link/sensor_frame.h"
#include "tests/support/fake_serial_port.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace vesta;

constexpr std::size_t kReadSize = 1024;

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "acquisition promise broken: %s\n", promise);
    std::abort();
}

void require(bool held, const char* promise) {
    if (!held) {
        broken(promise);
    }
}

// The frame assembly written out the plain way, straight from the receiver's rules, to hold the
// real assembler to: at most 1000 bytes, a read that does not fit is lost whole; while 16 or
// more bytes are there, a good first 16 is the frame and empties the buffer, a bad one drops the
// bytes before the next place that starts a frame. A place starts a frame when it holds 22 and
// 33 twelve bytes on (or the 33 has not arrived yet), and so does the place 16 bytes on, unless
// the bytes end there or before; or, when the place 16 bytes on does not, when no place among
// its next 15 bytes passes both tests. The buffer's first 16 bytes, once a rejection has put
// them there, must pass the same test to be the frame.
class ReferenceBuffer {
public:
    link::FrameAssembler::Outcome append(std::span<const std::uint8_t> chunk) {
        using Outcome = link::FrameAssembler::Outcome;
        if (chunk.empty()) {
            return Outcome::Incomplete;
        }
        if (m_bytes.size() + chunk.size() > 1000) {
            return Outcome::Overflow;
        }
        m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
        bool rejected = false;
        while (m_bytes.size() >= 16) {
            if (m_bytes[0] == 22 && m_bytes[12] == 33 && (!m_afterRejection || framePlace(0))) {
                std::copy_n(m_bytes.begin(), 16, m_frame.begin());
                m_bytes.clear();
                m_afterRejection = false;
                return Outcome::Accepted;
            }
            rejected = true;
            m_afterRejection = true;
            std::size_t next = 1;
            while (next < m_bytes.size() && !framePlace(next)) {
                ++next;
            }
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(next));
        }
        if (m_bytes.empty()) {
            m_afterRejection = false;
        }
        return rejected ? Outcome::Rejected : Outcome::Incomplete;
    }
    void clear() {
        m_bytes.clear();
        m_afterRejection = false;
    }
    std::size_t count() const { return m_bytes.size(); }
    const link::FrameBytes& frame() const { return m_frame; }

private:
    bool startsHere(std::size_t at) const {
        return m_bytes[at] == 22 && (at + 12 >= m_bytes.size() || m_bytes[at + 12] == 33);
    }
    bool nextStarts(std::size_t at) const {
        return at + 16 >= m_bytes.size() || startsHere(at + 16);
    }
    bool framePlace(std::size_t at) const {
        if (!startsHere(at)) {
            return false;
        }
        if (nextStarts(at)) {
            return true;
        }
        for (std::size_t other = at + 1; other < at + 16 && other < m_bytes.size(); ++other) {
            if (startsHere(other) && nextStarts(other)) {
                return false;
            }
        }
        return true;
    }

    std::vector<std::uint8_t> m_bytes;
    link::FrameBytes m_frame{};
    bool m_afterRejection = false;
};

// What a channel should show for its raw reading, worked out apart from the decoder: nothing
// when the board's arithmetic overflows on a typed channel.
struct Expected {
    bool fails = false;
    double celsius = 0.0;
};

Expected expectedReading(std::uint16_t reading, link::ChannelType type) {
    if (!type.lm35 && !type.lm335) {
        return {};
    }
    if (reading > 6553) {
        return {true, 0.0};
    }
    const double celsius = reading * 5.0 / 1024.0 * 100.0;
    return {false, type.lm335 ? celsius - 273.15 : celsius};
}

// The date and time of day in UTC of a moment in milliseconds since the epoch, the plain way.
core::LocalTime utcOf(std::int64_t epochMsecs) {
    std::int64_t secs = epochMsecs / 1000;
    core::LocalTime at;
    at.msec = static_cast<int>(epochMsecs % 1000);
    std::int64_t days = secs / 86400;
    const std::int64_t inDay = secs % 86400;
    at.hour = static_cast<int>(inDay / 3600);
    at.minute = static_cast<int>(inDay / 60 % 60);
    at.second = static_cast<int>(inDay % 60);
    int year = 1970;
    const auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    while (days >= (leap(year) ? 366 : 365)) {
        days -= leap(year) ? 366 : 365;
        ++year;
    }
    const int lengths[] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (days >= lengths[month]) {
        days -= lengths[month++];
    }
    at.year = year;
    at.month = month + 1;
    at.day = static_cast<int>(days) + 1;
    return at;
}

bool operator==(const core::LocalTime& a, const core::LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.msec == b.msec;
}

// Both clocks, moved on by the ticks, the date and time also by settings; every reading counted.
class FuzzClock final : public core::Clock {
public:
    core::ClockReading read() const override {
        ++reads;
        return {m_epochMsecs, utcOf(m_epochMsecs), m_steadyMsecs};
    }
    void pass(std::int64_t msecs) {
        m_epochMsecs += msecs;
        m_steadyMsecs += msecs;
    }
    void setOn(std::int64_t msecs) { m_epochMsecs += msecs; }
    std::int64_t epochMsecs() const { return m_epochMsecs; }
    std::int64_t steadyMsecs() const { return m_steadyMsecs; }

    mutable long long reads = 0;

private:
    // 2012-02-07 23:59:00 UTC.
    std::int64_t m_epochMsecs = 1328659140000;
    std::int64_t m_steadyMsecs = 7000;
};

// The link's rules written out apart from the core: which state each event leads to.
struct ReferenceLink {
    core::LinkState shown;
    bool open = false;
    bool lost = false;
    bool present = true;
    // Where the elapsed time counts from.
    std::int64_t startEpochMsecs = 0;
    std::int64_t startSteadyMsecs = 0;

    void markStart(const FuzzClock& clock) {
        startEpochMsecs = clock.epochMsecs();
        startSteadyMsecs = clock.steadyMsecs();
    }
    void attempt(const FuzzClock& clock, bool keepOrigin) {
        shown.indicator = core::Indicator::Trying;
        if (!keepOrigin) {
            markStart(clock);
        }
        open = present;
        if (open) {
            shown = {core::Indicator::Open, false, true};
            lost = false;
        }
    }
    void close() {
        if (lost) {
            shown.retrying = false;
            lost = false;
        }
        shown.polling = false;
        open = false;
        shown.indicator = core::Indicator::Closed;
    }
    void loseBoard() {
        open = false;
        lost = true;
        shown = {core::Indicator::Trying, true, false};
    }
    float elapsed(const FuzzClock& clock) const {
        const auto floorSecs = [](std::int64_t ms) { return ms / 1000 - (ms % 1000 < 0 ? 1 : 0); };
        const std::int64_t now =
            floorSecs(startEpochMsecs + (clock.steadyMsecs() - startSteadyMsecs));
        return static_cast<float>(static_cast<double>(now - floorSecs(startEpochMsecs)));
    }
};

// The window's timers and buttons, calling the acquisition as the window does, each answer
// held to the references.
class Driver {
public:
    Driver() {
        auto owned = std::make_unique<test::FakeSerialPort>();
        m_port = owned.get();
        m_acquisition = std::make_unique<core::Acquisition>(std::move(owned), m_clock);
        for (auto& type : m_types) {
            type = {true, false};
        }
        // Start-up, then the first attempt, which finds the board.
        m_acquisition->markStart();
        m_link.markStart(m_clock);
        attempt(false);
    }

    void setTypes(std::uint16_t bits) {
        for (std::size_t k = 0; k < m_types.size(); ++k) {
            m_types[k] = {((bits >> (2 * k)) & 1u) != 0, ((bits >> (2 * k + 1)) & 1u) != 0};
        }
    }

    void linkEvent(unsigned event) {
        switch (event) {
        case 1:
            attempt(true);
            break;
        case 2: {
            const core::LinkState& answer = m_acquisition->close();
            m_link.close();
            check(answer);
            break;
        }
        case 3:
            m_link.present = false;
            m_port->setPresent(false);
            m_port->setFailing(test::FakeSerialPort::Step::Read);
            break;
        case 4:
            m_link.present = true;
            m_port->setPresent(true);
            m_port->setFailing(test::FakeSerialPort::Step::Read, false);
            break;
        default:
            // The attempts' timer ticks only while it runs.
            if (m_link.shown.retrying) {
                attempt(false);
            }
            break;
        }
    }

    void setClockOn(unsigned minutes) { m_clock.setOn(static_cast<std::int64_t>(minutes) * 60000); }

    // One tick of the polling timer with the board having sent these bytes.
    void tick(std::span<const std::uint8_t> chunk) {
        m_clock.pass(300);
        if (!m_link.shown.polling) {
            return;
        }
        const bool reads = m_link.open;
        if (reads && m_link.present) {
            m_port->queueChunk({chunk.begin(), chunk.end()});
            m_waiting.emplace_back(chunk.begin(), chunk.end());
        }
        const long long readsBefore = m_clock.reads;
        const core::ReceiveResult result = m_acquisition->receive(m_types);
        m_port->clearCalls();

        const bool loses = reads && !m_link.present;
        require(result.linkChanged == loses, "the link changes in a tick exactly when it is lost");
        if (loses) {
            m_link.loseBoard();
            m_reference.clear();
        }
        check(m_acquisition->linkState());

        using Outcome = link::FrameAssembler::Outcome;
        const Outcome expected =
            reads && !loses ? m_reference.append(takeWaiting()) : Outcome::Incomplete;
        require(result.assembly == expected, "assembly outcome differs from the receiver's rules");
        require(m_acquisition->rxCount() >= 0 && m_acquisition->rxCount() <= 1000,
                "RxCount within 0..1000");
        require(static_cast<std::size_t>(m_acquisition->rxCount()) == m_reference.count(),
                "RxCount counts the bytes collected");
        // Whatever the read, no 16 bytes are left undecided.
        require(m_acquisition->rxCount() < 16, "fewer than 16 bytes wait after a read");
        const bool accepted = expected == Outcome::Accepted;
        require((result.sample != nullptr) == accepted, "a sample comes exactly for a frame");
        require(m_clock.reads - readsBefore == (accepted ? 1 : 0),
                "the clock is read once for a frame, never for a tick without one");
        if (!accepted) {
            return;
        }
        // The buffer is empty once a frame is handed out, so a frame, failed or not, is never
        // handed out a second time.
        require(m_acquisition->rxCount() == 0,
                "an accepted frame is handed out from an empty buffer");
        require(m_acquisition->frame() == m_reference.frame(),
                "the frame is the first good 16 bytes from where the stream lines up");
        require(link::isSensorFrame(m_acquisition->frame()), "an accepted frame has its markers");
        checkSample(m_acquisition->frame(), *result.sample);
    }

private:
    // What the tick's read delivers: the oldest bytes waiting, one write of the board at a
    // time, as many as the buffer has room for.
    std::vector<std::uint8_t> takeWaiting() {
        if (m_waiting.empty()) {
            return {};
        }
        std::vector<std::uint8_t>& oldest = m_waiting.front();
        const std::size_t room = 1000 - m_reference.count();
        const auto end =
            oldest.begin() + static_cast<std::ptrdiff_t>(std::min(room, oldest.size()));
        std::vector<std::uint8_t> taken(oldest.begin(), end);
        oldest.erase(oldest.begin(), end);
        if (oldest.empty()) {
            m_waiting.pop_front();
        }
        return taken;
    }

    void attempt(bool pressed) {
        const core::LinkState& answer =
            pressed ? m_acquisition->open("COM3") : m_acquisition->attempt("COM3");
        m_link.attempt(m_clock, !pressed && m_link.lost);
        check(answer);
        m_port->clearCalls();
    }

    void check(const core::LinkState& state) const {
        require(state == m_link.shown, "the indicator and the timers follow the link's rules");
        require(m_acquisition->port().isOpen() == m_link.open,
                "the port is held exactly while open");
        require(m_port->openHandles() <= 1, "never two handles held");
    }

    void checkSample(const link::FrameBytes& frame, const core::Sample& sample) {
        ++m_accepted;
        require(sample.count == m_accepted, "the count advances exactly once per accepted frame");
        require(sample.elapsed == m_link.elapsed(m_clock),
                "the elapsed time counts whole seconds of the steady clock from the start");
        require(sample.at == utcOf(m_clock.epochMsecs()),
                "the date and time of day are those of the frame's one reading");
        bool shouldFail = false;
        for (std::size_t k = 0; k < link::kChannelCount; ++k) {
            const Expected expected =
                expectedReading(link::channelReading(frame, k + 1), m_types[k]);
            shouldFail = shouldFail || expected.fails;
            require(sample.decoded[k] == !expected.fails,
                    "a channel fails exactly for a reading above 6553 with its type chosen");
            if (!expected.fails) {
                require(sample.temperatures[k] == static_cast<float>(expected.celsius),
                        "a channel carries its reading's temperature");
            }
        }
        require(sample.allDecoded() == !shouldFail, "a frame decodes when all its channels do");
    }

    FuzzClock m_clock;
    test::FakeSerialPort* m_port = nullptr;
    std::unique_ptr<core::Acquisition> m_acquisition;
    ReferenceBuffer m_reference;
    std::deque<std::vector<std::uint8_t>> m_waiting;
    ReferenceLink m_link;
    link::ChannelTypes m_types{};
    long long m_accepted = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    Driver driver;
    std::size_t at = 0;
    const auto take = [&](std::size_t wanted) {
        const std::size_t n = std::min(wanted, input.size() - at);
        const auto bytes = input.subspan(at, n);
        at += n;
        return bytes;
    };
    while (at < input.size()) {
        const std::uint8_t op = input[at++];
        switch (op >> 6) {
        case 0:
            driver.tick(take(op & 0x3Fu));
            break;
        case 1: {
            const auto low = take(1);
            const std::size_t length = (std::size_t{op & 0x3Fu} << 8) | (low.empty() ? 0 : low[0]);
            driver.tick(take(std::min(length, kReadSize)));
            break;
        }
        case 2: {
            const auto bits = take(2);
            std::uint16_t value = 0;
            for (std::size_t i = 0; i < bits.size(); ++i) {
                value = static_cast<std::uint16_t>(value | (bits[i] << (8 * i)));
            }
            driver.setTypes(value);
            break;
        }
        default:
            if ((op & 0x20u) != 0) {
                driver.setClockOn(op & 0x1Fu);
            } else {
                driver.linkEvent(op & 0x07u);
            }
            break;
        }
    }
    return 0;
}
