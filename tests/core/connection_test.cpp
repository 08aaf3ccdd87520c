/*
 * Drives an acquisition over a serial port held in memory and checks the order of its steps and
 * the state each event leaves behind. Port calls and clock reads both pass through callbacks that
 * first log any change of the link's state and then the call itself, so one list of strings shows
 * how steps and changes interleave. The first tests compare that list, or the port's counts of
 * handles, after attempts, losses and closes. The table at the end replays events from a new
 * window and compares only the resulting indicator, timers and port. The log is right only if
 * changes are also noted after each operation, which the fixture's wrappers do.
 */
#include "core/acquisition.h"
#include "tests/support/fake_serial_port.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vesta::core {
namespace {

using test::FakeSerialPort;
using Step = FakeSerialPort::Step;
using Log = std::vector<std::string>;
using link::kMaxDword;
using link::LineSettings;
using link::PortTimeouts;

const std::string kDevice = "COM3";

// There is no default label, so a compiler can warn when an enumerator is left out; the return
// after the switch serves only a value outside the three.
const char* colourName(Indicator colour) {
    switch (colour) {
    case Indicator::Closed:
        return "white";
    case Indicator::Trying:
        return "red";
    case Indicator::Open:
        return "green";
    }
    return "?";
}

// In these tests the acquisition reads its clock only to mark a start.
class StartClock final : public Clock {
public:
    // The callback runs on each read, so it must not be empty: calling an empty std::function
    // throws.
    explicit StartClock(std::function<void()> onRead)
        : m_onRead(std::move(onRead)) {}
    ClockReading read() const override {
        ++starts;
        m_onRead();
        // An empty reading is enough, because no test here looks at an elapsed time, only at
        // whether and when a start was marked.
        return {};
    }
    // Mutable because read() is const in the interface. Tests set it back to zero to count from a
    // later moment.
    mutable int starts = 0;

private:
    std::function<void()> m_onRead;
};

// A window's worth of connection: the acquisition over a port in memory, and one log of the
// port's steps, the marked starts and the changes of the link's state, in the order they
// happen. The changes made between two steps are noted in one order: polling, indicator,
// attempts.
class Connection : public ::testing::Test {
protected:
    // The raw pointer is taken before ownership moves into the acquisition, and is good only as
    // long as the acquisition lives. The callback reads the link's state through the acquisition,
    // so no port step may run before the last line here has built it.
    Connection() {
        auto owned = std::make_unique<FakeSerialPort>();
        port = owned.get();
        port->setDeviceName(kDevice);
        port->onCall([this](const FakeSerialPort::Call& call) {
            // State changed since the previous step goes into the log ahead of this step. Close
            // shows it: polling is switched off before the port is released, so "poll off" stands
            // before "close".
            noteChanges();
            std::string entry(FakeSerialPort::stepName(call.step));
            if (call.step == Step::Open) {
                // Only an open carries its device name, so other entries equal the bare step name,
                // which the configuration test relies on to find the failing one.
                entry += " " + call.name;
            }
            if (!call.succeeded) {
                entry += " failed";
            }
            log.push_back(entry);
        });
        acquisition = std::make_unique<Acquisition>(std::move(owned), clock);
    }

    void attempt(const std::string& name = kDevice) {
        acquisition->attempt(name);
        // Changes made after the last port step have no later callback to log them. Without this
        // call a successful attempt would lack "indicator green" and "retry off".
        noteChanges();
    }
    void close() {
        acquisition->close();
        noteChanges();
    }
    // The device goes away under the open port; the next poll finds out.
    void lose() {
        port->queueReadFailure();
        // The channel types do not matter here, since the read fails before there is a frame to
        // decode.
        acquisition->receive({});
        noteChanges();
    }
    const LinkState& link() const { return acquisition->linkState(); }

    // Compares the present state with the one last noted and logs just the differences, so a timer
    // that is already on adds no entry when it is switched on again. A value that changes and
    // changes back between two notes leaves no trace.
    void noteChanges() {
        const LinkState& now = link();
        if (now.polling != m_seen.polling) {
            log.push_back(now.polling ? "poll on" : "poll off");
        }
        if (now.indicator != m_seen.indicator) {
            log.push_back(std::string("indicator ") + colourName(now.indicator));
        }
        if (now.retrying != m_seen.retrying) {
            log.push_back(now.retrying ? "retry on" : "retry off");
        }
        // Stored last, once the three fields have been compared; storing it earlier would hide the
        // differences.
        m_seen = now;
    }

    Log log;
    // Noting the changes first puts "indicator red" before "markStart", which shows that the
    // indicator turns before the clock is read.
    StartClock clock{[this] {
        noteChanges();
        log.push_back("markStart");
    }};
    FakeSerialPort* port = nullptr;
    std::unique_ptr<Acquisition> acquisition;

private:
    // As the window is created: white, both timers running.
    LinkState m_seen;
};

// From the window as created, whose polling runs already.
const Log kSuccessfulAttempt{"indicator red",    "markStart",         "open COM3",
                             "readLineSettings", "applyLineSettings", "readTimeouts",
                             "applyTimeouts",    "indicator green",   "retry off"};

// The same attempt with the indicator red already.
Log whileRed(Log attempt) {
    // Drops the first entry, "indicator red", since an indicator that is red already is no change.
    // The list passed in must therefore begin with that entry.
    attempt.erase(attempt.begin());
    return attempt;
}

TEST_F(Connection, AttemptRunsItsStepsInOrder) {
    attempt();
    EXPECT_EQ(log, kSuccessfulAttempt);
    EXPECT_EQ(port->openHandles(), 1);
}

TEST_F(Connection, AttemptAppliesTheBoardLineAndReadsThatReturnAtOnce) {
    // Each driver value that the attempt should replace differs from the expected one, so the
    // checks below cannot pass on settings left as they were.
    port->setDriverSettings({115200, 7, 2, 2});
    port->setDriverTimeouts({5, 6, 7, 800, 900});
    attempt();

    const LineSettings line = port->driverSettings();
    EXPECT_EQ(line.baudRate, 19200u);
    EXPECT_EQ(line.byteSize, 8);
    EXPECT_EQ(line.parity, 0);
    EXPECT_EQ(line.stopBits, 0);

    const PortTimeouts timeouts = port->driverTimeouts();
    // A maximum interval with both read totals at zero is the Windows way of asking a read to
    // return at once with the bytes already there, even if there are none.
    EXPECT_EQ(timeouts.readInterval, kMaxDword);
    EXPECT_EQ(timeouts.readTotalMultiplier, 0u);
    EXPECT_EQ(timeouts.readTotalConstant, 0u);
    // The write time-outs go back as the driver reported them.
    EXPECT_EQ(timeouts.writeTotalMultiplier, 800u);
    // The 800 and 900 set above survive only because the attempt reads the driver's time-outs
    // before it applies its own.
    EXPECT_EQ(timeouts.writeTotalConstant, 900u);
}

TEST_F(Connection, TheNameIsUsedExactlyAsTyped) {
    attempt(" COM3");
    attempt("COM3 ");
    attempt("com3");
    attempt("");
    EXPECT_EQ(port->handlesOpened(), 0);
    const auto& calls = port->calls();
    // One call for each attempt: the open fails, so no configuration step follows, and with no
    // handle held there is nothing to close.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, " COM3");
    EXPECT_EQ(calls[1].name, "COM3 ");
    EXPECT_EQ(calls[2].name, "com3");
    EXPECT_EQ(calls[3].name, "");
    EXPECT_EQ(link().indicator, Indicator::Trying);
}

TEST_F(Connection, AFailedOpenLeavesRedAndTheTimersAlone) {
    port->setPresent(false);
    attempt();
    // Neither timer appears in the log because both were running already and a failed open does
    // not touch them.
    EXPECT_EQ(log, (Log{"indicator red", "markStart", "open COM3 failed"}));
    EXPECT_EQ(link().indicator, Indicator::Trying);
    EXPECT_TRUE(link().retrying);
    EXPECT_TRUE(link().polling);
    EXPECT_EQ(port->openHandles(), 0);
}

TEST_F(Connection, EveryAttemptRestartsTheTimeOrigin) {
    port->setPresent(false);
    attempt();
    attempt();
    port->setPresent(true);
    attempt();
    // Two failures and a success make three starts, so the origin belongs to the attempt that
    // finally opens the port and not to the first try.
    EXPECT_EQ(clock.starts, 3);
}

// A configuration step that fails releases the port at once, so it is neither held by a lost
// handle nor read with settings that are not the board's.
class ConfigurationFailure : public Connection, public ::testing::WithParamInterface<Step> {};

TEST_P(ConfigurationFailure, ReleasesThePortAndStaysRed) {
    const Step failing = GetParam();
    port->setFailing(failing);
    attempt();

    // Copies the successful log up to the failing step, marks that one as failed and ends with the
    // release. With readTimeouts failing, the list ends in "applyLineSettings", "readTimeouts
    // failed", "close", and neither green nor "retry off" appears.
    Log expected;
    for (const auto& entry : kSuccessfulAttempt) {
        if (entry == FakeSerialPort::stepName(failing)) {
            expected.push_back(entry + " failed");
            break;
        }
        expected.push_back(entry);
    }
    expected.push_back("close");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(port->openHandles(), 0);
    EXPECT_EQ(link().indicator, Indicator::Trying);
    EXPECT_TRUE(link().retrying);
    EXPECT_TRUE(link().polling);

    // The next attempt finds the device free.
    port->clearFailures();
    // Clearing the log leaves the last noted state alone, so the indicator still counts as red and
    // the second attempt logs no change to it.
    log.clear();
    attempt();
    EXPECT_EQ(log, whileRed(kSuccessfulAttempt));
    EXPECT_EQ(port->openHandles(), 1);
}

// Open is not among the steps, because a failed open leaves no handle to release; it has a test of
// its own above.
INSTANTIATE_TEST_SUITE_P(EachStep, ConfigurationFailure,
                         ::testing::Values(Step::ReadLineSettings, Step::ApplyLineSettings,
                                           Step::ReadTimeouts, Step::ApplyTimeouts),
                         [](const auto& info) {
                             return std::string(FakeSerialPort::stepName(info.param));
                         });

// The old handle goes after the start is marked and before the new open. In the other order the
// device would still be held by the program itself.
TEST_F(Connection, OpenWhileOpenClosesTheOpenPortFirst) {
    attempt();
    log.clear();
    attempt();
    // The timers are as an open port leaves them already.
    const Log expected{"indicator red", "markStart",        "close",
                       "open COM3",     "readLineSettings", "applyLineSettings",
                       "readTimeouts",  "applyTimeouts",    "indicator green"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(port->openHandles(), 1);
    EXPECT_EQ(port->handlesOpened(), 2);
    EXPECT_EQ(port->handlesClosed(), 1);
    EXPECT_EQ(link().indicator, Indicator::Open);
}

TEST_F(Connection, OpenWhileOpenThatCannotReopenHoldsNothing) {
    attempt();
    // Renaming the device makes COM3 unknown while its handle is still open, so the attempt gives
    // up the old port and then finds nothing to open.
    port->setDeviceName("COM4");
    attempt();
    EXPECT_EQ(port->openHandles(), 0);
    EXPECT_EQ(port->handlesClosed(), 1);
    EXPECT_EQ(link().indicator, Indicator::Trying);
}

TEST_F(Connection, AReconnectionKeepsTheTimeOrigin) {
    attempt();
    lose();
    clock.starts = 0;
    log.clear();
    port->setPresent(false);
    attempt();
    port->setPresent(true);
    attempt();
    EXPECT_EQ(clock.starts, 0);
    Log expected = whileRed(kSuccessfulAttempt);
    // whileRed has removed the indicator entry, and this removes "markStart", which a reconnection
    // must not log. The failed open then goes in front, and "poll on" goes two places from the
    // end, just before "indicator green" and "retry off".
    expected.erase(expected.begin());
    expected.insert(expected.begin(), "open COM3 failed");
    expected.insert(expected.end() - 2, "poll on");
    // The attempts were running already, and polling stopped with the loss.
    EXPECT_EQ(log, expected);
}

TEST_F(Connection, ALostPortIsReleasedAndTheAttemptsStartAgain) {
    attempt();
    log.clear();
    lose();
    // The port is released before the state changes. Polling goes off while the attempts go on, so
    // the next attempt has to start the polling again.
    EXPECT_EQ(log, (Log{"read failed", "close", "poll off", "indicator red", "retry on"}));
    EXPECT_EQ(port->openHandles(), 0);
    EXPECT_EQ(port->handlesClosed(), 1);
}

TEST_F(Connection, CloseStopsPollingReleasesAndTurnsWhite) {
    attempt();
    log.clear();
    close();
    EXPECT_EQ(log, (Log{"poll off", "close", "indicator white"}));
    EXPECT_EQ(port->openHandles(), 0);
}

TEST_F(Connection, CloseWithNoPortClosesNothing) {
    // At quit, with no attempt yet succeeded.
    port->setPresent(false);
    attempt();
    log.clear();
    close();
    EXPECT_EQ(log, (Log{"poll off", "indicator white"}));
    EXPECT_EQ(port->handlesClosed(), 0);
    // Before any success a close leaves the attempts running, whereas a close after one leaves
    // them off.
    EXPECT_TRUE(link().retrying);
}

TEST_F(Connection, ReadingsFlowOnceOpen) {
    port->queueChunk({22, 1, 2, 3});
    attempt();
    std::array<std::uint8_t, 1024> chunk{};
    EXPECT_EQ(port->read(chunk), std::optional<std::size_t>(4));
    EXPECT_EQ(chunk[0], 22);
    // Zero and no value are different answers: zero means the port is open with nothing waiting,
    // no value that it could not be read.
    EXPECT_EQ(port->read(chunk), std::optional<std::size_t>(0));
    close();
    EXPECT_FALSE(port->read(chunk).has_value());
}

// The connection's states, as the indicator, the two timers and the port show them.
struct State {
    Indicator indicator;
    bool retryTimer;
    bool pollTimer;
    bool portOpen;
};

// Lets a failed comparison print the state in words, such as "green retry 0 poll 1 port 1" for an
// open port.
std::ostream& operator<<(std::ostream& out, const State& state) {
    return out << colourName(state.indicator) << " retry " << state.retryTimer << " poll "
               << state.pollTimer << " port " << state.portOpen;
}

bool operator==(const State& a, const State& b) {
    return a.indicator == b.indicator && a.retryTimer == b.retryTimer &&
           a.pollTimer == b.pollTimer && a.portOpen == b.portOpen;
}

// The values are indicator, retry timer, poll timer and port. They do not hold the whole history:
// kLost equals kRetryingStoppedFailed in all four, though one follows a success and the other does
// not. A row's reach events decide which of the two is really under test.
constexpr State kStarting{Indicator::Closed, true, true, false};
constexpr State kRetrying{Indicator::Trying, true, true, false};
constexpr State kRetryingStopped{Indicator::Closed, true, false, false};
constexpr State kRetryingStoppedFailed{Indicator::Trying, true, false, false};
constexpr State kOpen{Indicator::Open, false, true, true};
constexpr State kClosed{Indicator::Closed, false, false, false};
constexpr State kClosedOpenFailed{Indicator::Trying, false, false, false};
// The board went away: attempts on, nothing polled, nothing held.
constexpr State kLost{Indicator::Trying, true, false, false};

// An attempt is the same whether a retry tick or a press of OPEN made it.
enum class Event { Fails, Succeeds, Close, Lost };

struct Transition {
    const char* name;
    std::vector<Event> reach; // events that lead from a new window to the state under test
    State from;
    Event event;
    State to;
};

std::ostream& operator<<(std::ostream& out, const Transition& row) {
    return out << row.name;
}

class StateTable : public Connection, public ::testing::WithParamInterface<Transition> {
protected:
    void apply(Event event) {
        // Fails and Succeeds are the same attempt and differ only in whether the device is
        // present. Lost leaves it present, since the loss comes from a failing read, and so it
        // makes sense only while the port is open.
        port->setPresent(event != Event::Fails);
        if (event == Event::Close) {
            close();
        } else if (event == Event::Lost) {
            lose();
        } else {
            attempt();
        }
    }
    State state() const {
        return State{link().indicator, link().retrying, link().polling, port->isOpen()};
    }
};

TEST_P(StateTable, Transition) {
    const Transition& row = GetParam();
    for (Event event : row.reach) {
        apply(event);
    }
    // Stops the row if the reach events did not lead to the stated starting point, so that a wrong
    // path is not mistaken for a wrong transition.
    ASSERT_EQ(state(), row.from);
    apply(row.event);
    EXPECT_EQ(state(), row.to);
    // Whatever happened, at most one handle is held, and only when the port shows open.
    EXPECT_EQ(port->openHandles(), row.to.portOpen ? 1 : 0);
    EXPECT_EQ(port->handlesOpened() - port->handlesClosed(), port->openHandles());
}

using enum Event;

// In each row the reach events must produce the from state. ClosedOpenFails, for example, succeeds
// and closes, which leaves white with both timers off, and the failed attempt then changes only
// the indicator. OpenOpenFails spells its result out because no constant has it: the handle is
// gone, polling stays on and the attempts stay off. Row names become test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, StateTable,
    ::testing::Values(
        Transition{"StartingFails", {}, kStarting, Fails, kRetrying},
        Transition{"StartingSucceeds", {}, kStarting, Succeeds, kOpen},
        Transition{"RetryingFailsAgain", {Fails}, kRetrying, Fails, kRetrying},
        Transition{"RetryingSucceeds", {Fails, Fails}, kRetrying, Succeeds, kOpen},
        Transition{"StartingClose", {}, kStarting, Close, kRetryingStopped},
        Transition{"RetryingClose", {Fails}, kRetrying, Close, kRetryingStopped},
        Transition{"StoppedFails", {Close}, kRetryingStopped, Fails, kRetryingStoppedFailed},
        Transition{"StoppedFailedFailsAgain",
                   {Close, Fails},
                   kRetryingStoppedFailed,
                   Fails,
                   kRetryingStoppedFailed},
        Transition{"StoppedSucceeds", {Close}, kRetryingStopped, Succeeds, kOpen},
        Transition{
            "StoppedFailedSucceeds", {Close, Fails}, kRetryingStoppedFailed, Succeeds, kOpen},
        Transition{"OpenClose", {Succeeds}, kOpen, Close, kClosed},
        Transition{"OpenOpenAgain", {Succeeds}, kOpen, Succeeds, kOpen},
        Transition{"OpenOpenFails",
                   {Succeeds},
                   kOpen,
                   Fails,
                   State{Indicator::Trying, false, true, false}},
        Transition{"ClosedOpenFails", {Succeeds, Close}, kClosed, Fails, kClosedOpenFailed},
        Transition{"ClosedOpenSucceeds", {Succeeds, Close}, kClosed, Succeeds, kOpen},
        Transition{"ClosedCloseAgain", {Succeeds, Close}, kClosed, Close, kClosed},
        Transition{"ClosedFailedFailsAgain",
                   {Succeeds, Close, Fails},
                   kClosedOpenFailed,
                   Fails,
                   kClosedOpenFailed},
        Transition{
            "ClosedFailedSucceeds", {Succeeds, Close, Fails}, kClosedOpenFailed, Succeeds, kOpen},
        Transition{
            "ClosedFailedClose", {Succeeds, Close, Fails}, kClosedOpenFailed, Close, kClosed},
        Transition{"OpenLost", {Succeeds}, kOpen, Lost, kLost},
        Transition{"LostFails", {Succeeds, Lost}, kLost, Fails, kLost},
        Transition{"LostSucceeds", {Succeeds, Lost, Fails}, kLost, Succeeds, kOpen}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesta::core
