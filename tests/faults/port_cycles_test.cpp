#include "app/controls.h"
#include "tests/app/form1_fixture.h"
#include "tests/app/port_probe.h"
#include "tests/files/file_checks.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/pty_pair.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesta::test {
namespace {

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

// The port opened and closed over and over, as an ordinary user: root is let past a terminal's
// exclusive mark, so only an ordinary user meets a mark left behind.
class PortCycles : public Form1Test {
protected:
    void SetUp() override {
        Form1Test::SetUp();
        ASSERT_TRUE(board.isOpen());
        ASSERT_EQ(::fchmod(board.slaveFd(), 0666), 0);
        ASSERT_TRUE(QFile::setPermissions(QDir::currentPath(), QFileDevice::Permissions(0x7777)));
        m_user = std::make_unique<UnprivilegedScope>();
        if (m_user->failed()) {
            GTEST_SKIP() << "cannot leave root, and root is let past an exclusive terminal";
        }
        startOn(board);
    }

    void TearDown() override {
        form.reset();
        m_user.reset();
        Form1Test::TearDown();
    }

    void open() { form->cmdInitialize_Click(); }
    void close() { form->cmdClose_Click(); }
    QString path() const { return QString::fromStdString(board.slavePath()); }

    // The port is ours and usable: a frame sent now is counted.
    void expectReceiving() {
        ASSERT_EQ(indicator(), kGreen);
        const int before = control<QLabel>(*form, "LNPCK")->text().toInt();
        ASSERT_TRUE(board.writeAndSettle(sensorFrame({61, 61, 61, 61, 61})));
        form->tmrReceive_Timer();
        EXPECT_EQ(control<QLabel>(*form, "LNPCK")->text().toInt(), before + 1);
    }

    PtyPair board;

private:
    std::unique_ptr<UnprivilegedScope> m_user;
};

TEST_F(PortCycles, AThousandOpensAndClosesLeakNothingAndLoseNoPort) {
    open();
    close(); // whatever is made once, on first use, is made before counting
    const int before = openDescriptorCount();
    ASSERT_GE(before, 0) << "this system does not list open descriptors";
    for (int cycle = 0; cycle < 1000; ++cycle) {
        open();
        if (cycle % 10 == 0) {
            open(); // OPEN while open: the port held is let go first, never lost
        }
        ASSERT_EQ(indicator(), kGreen) << "cycle " << cycle;
        ASSERT_TRUE(deviceIsHeld(board.slavePath())) << "cycle " << cycle;
        close();
        ASSERT_EQ(indicator(), kWhite) << "cycle " << cycle;
        ASSERT_FALSE(deviceIsHeld(board.slavePath())) << "cycle " << cycle;
    }
    EXPECT_EQ(openDescriptorCount(), before);
    open();
    expectReceiving();
}

TEST_F(PortCycles, AThousandFailedOpensLeakNothingAndTheBoardOpensAfterwards) {
    // Four ways to fail: no such device, no name at all, a plain file that is no terminal (it
    // opens, then its settings cannot be read), and the board held by another program.
    const QString plainFile = workPath("not-a-port");
    writeBytes(plainFile, "x");
    const int other = ::open(board.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const QStringList names{workPath("ttyMISSING"), QString(), plainFile, path()};

    open(); // whatever is made once, on first use, is made before counting
    const int before = openDescriptorCount();
    ASSERT_GE(before, 0) << "this system does not list open descriptors";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        control<QLineEdit>(*form, "TCOM")->setText(names[attempt % names.size()]);
        open();
        ASSERT_EQ(indicator(), kRed) << "attempt " << attempt;
        ASSERT_FALSE(form->port().isOpen()) << "attempt " << attempt;
    }
    EXPECT_EQ(openDescriptorCount(), before);

    // The other program lets go: the board is ours at the next OPEN.
    ::close(other);
    control<QLineEdit>(*form, "TCOM")->setText(path());
    open();
    ASSERT_TRUE(form->port().isOpen()) << "the port stayed locked after the failed attempts";
    expectReceiving();
}

} // namespace
} // namespace vesta::test
