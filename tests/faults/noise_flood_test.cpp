#include "app/controls.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/soak_length.h"

#include <QCheckBox>
#include <QLineEdit>
#include <cstdio>
#include <sys/ioctl.h>

namespace vesta::test {
namespace {

using namespace std::chrono_literals;

// The board's cable picks up noise: the window's port gets random bytes at the full line rate,
// then real frames again. Both come from the board simulator, passed on to the window's
// terminal by a relay, so the window keeps one port open throughout, as it would on the bench.
class NoiseFlood : public FaultTest, public ::testing::WithParamInterface<SoakLength> {
protected:
    // Starts a simulator and passes what it sends on to the window's terminal.
    std::unique_ptr<LineRelay> relayFrom(SimulatedBoard& source, const QStringList& options,
                                         std::unique_ptr<RawTerminal>& end) {
        const QString path = source.plugIn(options);
        EXPECT_FALSE(path.isEmpty());
        end = std::make_unique<RawTerminal>(path);
        EXPECT_GE(end->fd(), 0) << path.toStdString();
        return std::make_unique<LineRelay>(end->fd(), window.masterFd());
    }

    int queuedForTheWindow() const {
        int queued = 0;
        ::ioctl(window.slaveFd(), FIONREAD, &queued);
        return queued;
    }

    PtyPair window;
};

TEST_P(NoiseFlood, FramesAreAcceptedAgainAtOnceAndMemoryDoesNotGrow) {
    const SoakLength& length = GetParam();
    VESTA_SKIP_UNLESS_WANTED(length);
    ASSERT_TRUE(window.isOpen());
    // The relay must never wait on a window that is not reading; what does not fit is lost.
    ASSERT_EQ(::fcntl(window.masterFd(), F_SETFL, ::fcntl(window.masterFd(), F_GETFL) | O_NONBLOCK),
              0);
    startRecorded();
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    control<QLineEdit>(*form, "TCOM")->setText(QString::fromStdString(window.slavePath()));
    form->cmdInitialize_Click();
    ASSERT_TRUE(form->port().isOpen());

    SimulatedBoard noise;
    std::unique_ptr<RawTerminal> noiseEnd;
    auto noiseRelay = relayFrom(noise, {"--mode", "noise", "--rate", "120"}, noiseEnd);
    // Memory is measured once the run has settled: after a quarter of it, at most a minute.
    const auto settle = std::min<std::chrono::seconds>(length.run / 4, 60s);
    runEventsFor(settle);
    const long long settled = residentBytes();
    ASSERT_GT(settled, 0) << "this system does not tell a process's resident size";
    runEventsFor(length.run - settle);
    const long long flooded = residentBytes();
    const std::size_t noiseBytes = noiseRelay->passed();
    const int packetsInNoise = packets();
    noiseRelay->stop();
    noise.unplugByForce();

    // 1920 bytes a second reached the window, and it kept reading them.
    const double seconds = static_cast<double>(length.run.count());
    EXPECT_GT(static_cast<double>(noiseBytes), 1920.0 * seconds * 0.8);
    ASSERT_TRUE(runEventsUntil([&] { return queuedForTheWindow() == 0; }, 5000ms));
    runEventsFor(400ms); // one more tick, so no noise is left in between
    const std::size_t frameReadsStart = reads.size();
    const int packetsBefore = packets();

    SimulatedBoard frames;
    std::unique_ptr<RawTerminal> framesEnd;
    auto framesRelay = relayFrom(frames, {"--rate", "120"}, framesEnd);
    ASSERT_TRUE(runEventsUntil([&] { return packets() > packetsBefore; }, 10000ms))
        << "no frame accepted after the noise";
    const long long end = residentBytes();

    // The first read that begins with a whole frame, and the tick on which one was accepted.
    std::size_t aligned = reads.size();
    for (std::size_t i = frameReadsStart; i < reads.size(); ++i) {
        if (reads[i].startsWithFrame()) {
            aligned = i;
            break;
        }
    }
    ASSERT_LT(aligned, reads.size()) << "no read began with a frame";
    const std::size_t accepted = reads.size() - 1;
    EXPECT_LE(accepted - aligned, 2u)
        << "accepted " << accepted - aligned << " ticks after the first aligned read";

    std::printf("noise: %zu bytes in %.0f s, %d frames passed the test by chance; accepted %zu "
                "ticks after the first aligned read; resident %lld kB settled, %lld kB after the "
                "noise, %lld kB at the end\n",
                noiseBytes, seconds, packetsInNoise, accepted - aligned, settled / 1024,
                flooded / 1024, end / 1024);
    EXPECT_LE(flooded - settled, 1024 * 1024) << "memory grew under the noise";
    EXPECT_LE(end - settled, 1024 * 1024) << "memory grew";
    EXPECT_GE(form->rxCount(), 0);
    EXPECT_LE(form->rxCount(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NoiseFlood,
                         ::testing::Values(SoakLength{"Short", std::chrono::seconds(20)},
                                           SoakLength{"Long", std::chrono::seconds(600), true}),
                         soakName);

} // namespace
} // namespace vesta::test
