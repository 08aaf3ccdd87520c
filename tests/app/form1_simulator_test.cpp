#include "app/controls.h"
#include "chart/picture_box.h"
#include "tests/app/form1_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

namespace vesta::test {
namespace {

// The whole path with the window's own timers running: the board simulator on a real
// pseudo-terminal, the automatic opening, polling, decoding and plotting.
class Form1WithSimulator : public Form1Test {
protected:
    void TearDown() override {
        if (m_simulator.state() != QProcess::NotRunning) {
            m_simulator.terminate();
            m_simulator.waitForFinished(5000);
        }
        Form1Test::TearDown();
    }

    // Starts the simulator behind a fixed name in the working directory and returns that name.
    QString plugIn(const QStringList& options) {
        const QString name = workPath("ttyVESTA");
        m_simulator.start(VESTA_SIMULATOR, QStringList{"--link", name, "--seed", "7"} + options);
        EXPECT_TRUE(m_simulator.waitForStarted(5000));
        EXPECT_TRUE(m_simulator.waitForReadyRead(5000));
        EXPECT_FALSE(m_simulator.readLine().trimmed().isEmpty());
        return name;
    }

    int packets() const { return control<QLabel>(*form, "LNPCK")->text().toInt(); }

    QProcess m_simulator;
};

TEST_F(Form1WithSimulator, OpensByItselfAndShowsLiveReadings) {
    clock.set(QDateTime::currentDateTime());
    portNames.stored = plugIn({"--rate", "5"});
    start();
    EXPECT_EQ(indicator(), QColor(Qt::white));
    // The first automatic attempt comes about 2 s after start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator() == QColor(0, 255, 0); }, 10000));
    EXPECT_FALSE(control<QTimer>(*form, "TimerPorta")->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets() >= 3; }, 10000));
    for (QLabel* label : readingLabels(*form)) {
        bool number = false;
        const double celsius = label->text().toDouble(&number);
        EXPECT_TRUE(number) << label->text().toStdString();
        EXPECT_GT(celsius, 5.0);
        EXPECT_LT(celsius, 45.0);
    }
    // Channel 1 is plotted: a red point sits beside the start of the time axis.
    const QImage& chart = chartImage();
    int red = 0;
    for (int y = 24; y < 262; ++y) {
        red += chart.pixelColor(47, y) == QColor(255, 0, 0) ? 1 : 0;
    }
    EXPECT_GE(red, 1);
}

TEST_F(Form1WithSimulator, LogsOneLinePerAcceptedFrame) {
    clock.set(QDateTime(QDate(2012, 2, 7), QTime(14, 3, 27)));
    portNames.stored = plugIn({"--rate", "5"});
    start();
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets() >= 5; }, 15000));

    // No event runs between here and the reading, so the counter and the file agree once the
    // writer has had the last line.
    ASSERT_TRUE(form->waitForLog(std::chrono::seconds(10)));
    QFile log(workPath("Dati7-2-2012.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_EQ(lines.size() - 1, packets()) << "one line per accepted frame";
    const QRegularExpression shape(
        R"(^-?\d+( \| -?\d+\.\d\d){5} \| \d{1,2}:\d\d:\d\d( [AP]M)?\r$)");
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(shape.match(QString::fromLocal8Bit(lines[i])).hasMatch())
            << lines[i].toStdString();
    }
    QStringList shown;
    for (QLabel* label : readingLabels(*form)) {
        shown << label->text();
    }
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(
        ("0 | " + shown.join(" | ") + " | 14:03:27").toLocal8Bit()))
        << lines[lines.size() - 2].toStdString();
}

TEST_F(Form1WithSimulator, AnUnplugTurnsRedAndTheReplugIsTakenUpByItself) {
    clock.set(QDateTime::currentDateTime());
    const QString name =
        plugIn({"--rate", "10", "--unplug-after", "10", "--replug-after-ms", "1500"});
    start();
    control<QLineEdit>(*form, "TCOM")->setText(name);
    form->cmdInitialize_Click();
    ASSERT_EQ(indicator(), QColor(0, 255, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return packets() >= 1; }, 10000));

    // Unplugged: red, the port let go, the attempts running again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(name); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator() == QColor(255, 0, 0); }, 5000));
    EXPECT_FALSE(form->port().isOpen());
    EXPECT_TRUE(control<QTimer>(*form, "TimerPorta")->isActive());
    const int before = packets();

    // Back under the same name: green again and readings flow, with no key pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator() == QColor(0, 255, 0); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return packets() > before; }, 10000));
}

} // namespace
} // namespace vesta::test
