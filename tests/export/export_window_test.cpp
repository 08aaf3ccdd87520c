// A log made by the real window reading a board on a pseudo-terminal, across midnight, exported:
// every row is a line the window wrote, in the order the board sent its frames.

#include "app/fonts.h"
#include "tests/app/form1_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QtTest/QTest>
#include <cmath>

namespace vesta::test {
namespace {

class ExportOfTheWindowsLog : public Form1Test {
protected:
    void TearDown() override {
        if (m_simulator.state() != QProcess::NotRunning) {
            m_simulator.terminate();
            m_simulator.waitForFinished(5000);
        }
        Form1Test::TearDown();
    }

    int packets() const { return control<QLabel>(*form, "LNPCK")->text().toInt(); }

    QProcess m_simulator;
};

TEST_F(ExportOfTheWindowsLog, RowsAreTheFramesTheBoardSent) {
    constexpr int kFrames = 16;
    constexpr int kSequenceChannel = 3;
    clock.set(QDateTime(QDate(2027, 1, 2), QTime(23, 59, 50)));
    // The clock runs on with every reading, so the run crosses midnight into the next day's log.
    clock.moveOnEachReading(1000);
    const QString name = workPath("ttyVESTA");
    m_simulator.start(VESTA_SIMULATOR, {"--link", name, "--seed", "7", "--rate", "2", "--count",
                                        QString::number(kFrames), "--sequence-channel",
                                        QString::number(kSequenceChannel)});
    ASSERT_TRUE(m_simulator.waitForStarted(5000));
    ASSERT_TRUE(m_simulator.waitForReadyRead(5000));
    portNames.stored = name;
    start();
    control<QCheckBox>(*form, "Check3")->setChecked(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 60000));
    // The last frame is read on one of the next ticks.
    QTest::qWait(1000);
    const int logged = packets();
    form.reset();

    QProcess exporter;
    exporter.start(VESTA_EXPORT, {workPath("Dati3-1-2027.txt"), workPath("Dati2-1-2027.txt")});
    ASSERT_TRUE(exporter.waitForFinished(30000));
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();
    QList<QByteArray> rows = exporter.readAllStandardOutput().split('\n');
    ASSERT_EQ(rows.takeLast(), "");
    ASSERT_EQ(rows.takeFirst(), "time,elapsed,Temp1,Temp2,Temp3,Temp4,Temp5,run\r");
    ASSERT_EQ(rows.size(), logged) << "one row per frame the window logged";
    ASSERT_GE(logged, kFrames / 2);

    int lastFrame = -1;
    QByteArray lastTime;
    bool crossedMidnight = false;
    for (const QByteArray& row : rows) {
        SCOPED_TRACE(row.toStdString());
        const QList<QByteArray> cells = row.trimmed().split(',');
        ASSERT_EQ(cells.size(), 8);
        // The board's frame number, from the channel that carries it.
        const int frame =
            static_cast<int>(std::lround(cells[1 + kSequenceChannel].toDouble() * 1024.0 / 500.0));
        EXPECT_GT(frame, lastFrame);
        lastFrame = frame;
        EXPECT_GT(cells[0], lastTime);
        crossedMidnight = crossedMidnight || (lastTime.startsWith("2027-01-02T23:59") &&
                                              cells[0].startsWith("2027-01-03T00:00"));
        lastTime = cells[0];
        EXPECT_EQ(cells[7], "1");
    }
    EXPECT_EQ(lastFrame, kFrames - 1);
    EXPECT_TRUE(crossedMidnight);

    // The other channels carry what the window showed last.
    const QList<QByteArray> last = rows.back().trimmed().split(',');
    QFile lines(workPath("Dati3-1-2027.txt"));
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = lines.readAll().trimmed().split('\n').back().split('|');
    ASSERT_EQ(fields.size(), 7);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(last[2 + k], fields[1 + k].trimmed().replace(',', '.'));
    EXPECT_EQ(last[1], fields[0].trimmed());
}

} // namespace
} // namespace vesta::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    vesta::app::installFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
