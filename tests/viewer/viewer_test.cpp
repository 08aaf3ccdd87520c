// The viewer on the offscreen platform, on logs from the log's own writer: where the points
// land, zoom and pan by the mouse and keys, gaps and restarts, following a growing log, and
// what it saves.

#include "chart/point_plot.h"
#include "tests/support/made_log.h"
#include "viewer/viewer_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace vesta::viewer {
namespace {

using Line = test::LogLine;

double momentOf(const QDate& date, const QTime& time) {
    return static_cast<double>(QDateTime(date, time).toSecsSinceEpoch());
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        window.resize(900, 560);
        window.show();
    }

    QString logOf(const QDate& date) const {
        return m_dir.filePath(
            QStringLiteral("Dati%1-%2-%3.txt").arg(date.day()).arg(date.month()).arg(date.year()));
    }

    // Lines from the log's own writer.
    QString write(const QDate& date, const std::vector<Line>& lines) {
        return test::makeLog(m_dir.path(), date, lines);
    }

    // An hour from 10:00, a line every 10 s; channel k reads 10 k, channel 1 steps up by 5 at
    // half past.
    std::vector<Line> hour() const {
        std::vector<Line> lines;
        for (int s = 0; s < 3600; s += 10)
            lines.push_back(
                {s, QTime(10, 0).addSecs(s), {s < 1800 ? 10.0f : 15.0f, 20, 30, 40, 50}});
        return lines;
    }

    QColor pixel(int x, int y) { return window.plot().picture().pixelColor(x, y); }

    void wheel(int x, int steps) {
        PlotView& plot = window.plot();
        const QPointF at(x, plot.plotArea().center().y());
        QWheelEvent event(at, plot.mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot, &event);
    }

    void drag(Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(&window.plot(), button, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), window.plot().mapToGlobal(QPointF(to)),
                         Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(&window.plot(), &move);
        QTest::mouseRelease(&window.plot(), button, Qt::NoModifier, to);
    }

    const QDate m_day{2027, 1, 2};
    ViewerWindow window;

private:
    QTemporaryDir m_dir;
};

TEST_F(Viewer, EachChannelIsDrawnWhereItsTimesAndValuesFall) {
    window.openLogs({write(m_day, hour())});
    PlotView& plot = window.plot();
    ASSERT_EQ(window.series().size(), 360u);
    EXPECT_DOUBLE_EQ(plot.timeFrom(), momentOf(m_day, QTime(10, 0)));
    plot.setValueRange(0, 60);
    const QImage picture = plot.picture();
    for (const QTime time : {QTime(10, 0, 0), QTime(10, 15, 0), QTime(10, 29, 50), QTime(10, 30, 0),
                             QTime(10, 59, 50)}) {
        SCOPED_TRACE(time.toString().toStdString());
        const int x = plot.columnOf(momentOf(m_day, time));
        for (int k = 0; k < 5; ++k) {
            const double value = k == 0 && time >= QTime(10, 30) ? 15 : 10.0 * (k + 1);
            EXPECT_EQ(picture.pixelColor(x, plot.rowOf(value)), chart::channelColour(k + 1))
                << "channel " << k + 1;
        }
        // Nothing drawn between the channels.
        for (int k = 1; k <= 5; ++k)
            EXPECT_NE(picture.pixelColor(x, plot.rowOf(27.3)), chart::channelColour(k));
    }
    // A channel switched off is gone, the others stay.
    window.findChild<QCheckBox*>("channel3")->setChecked(false);
    plot.setValueRange(0, 60);
    const int x = plot.columnOf(momentOf(m_day, QTime(10, 15)));
    EXPECT_NE(pixel(x, plot.rowOf(30)), chart::channelColour(3));
    EXPECT_EQ(pixel(x, plot.rowOf(40)), chart::channelColour(4));
}

TEST_F(Viewer, WheelBoxDragAndHomeMoveTheView) {
    window.openLogs({write(m_day, hour())});
    PlotView& plot = window.plot();
    const double whole0 = plot.timeFrom();
    const double whole1 = plot.timeTo();
    EXPECT_TRUE(window.statsText(0).contains("max 15.00")) << window.statsText(0).toStdString();

    // The wheel zooms about the pointer: the moment under it stays there.
    const int x = plot.plotArea().left() + plot.plotArea().width() / 4;
    const double under = plot.timeAt(x);
    wheel(x, 1);
    EXPECT_NEAR(plot.timeTo() - plot.timeFrom(), (whole1 - whole0) * 0.8, 1e-6);
    EXPECT_NEAR(plot.timeAt(x), under, 1e-6);

    // A box dragged over the first quarter of the hour is the view.
    plot.showWholeSpan();
    const QRect area = plot.plotArea();
    const int from = plot.columnOf(momentOf(m_day, QTime(10, 0)));
    const int to = plot.columnOf(momentOf(m_day, QTime(10, 15)));
    drag(Qt::LeftButton, QPoint(from, area.top() + 5), QPoint(to, area.bottom() - 5));
    EXPECT_NEAR(plot.timeFrom(), momentOf(m_day, QTime(10, 0)), 10);
    EXPECT_NEAR(plot.timeTo(), momentOf(m_day, QTime(10, 15)), 10);
    // What is in view has channel 1 before its step only.
    EXPECT_TRUE(window.statsText(0).contains("max 10.00")) << window.statsText(0).toStdString();

    // Dragged with the right button by a hundred pixels, the view moves back by as much time.
    const double perPixel = (plot.timeTo() - plot.timeFrom()) / area.width();
    const double before = plot.timeFrom();
    drag(Qt::RightButton, QPoint(area.left() + 300, 100), QPoint(area.left() + 200, 100));
    EXPECT_NEAR(plot.timeFrom() - before, 100 * perPixel, 1e-6);

    QTest::keyClick(&plot, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(plot.timeFrom(), whole0);
    EXPECT_DOUBLE_EQ(plot.timeTo(), whole1);
}

TEST_F(Viewer, TheCursorReadsTheLineUnderThePointer) {
    window.openLogs({write(m_day, hour())});
    PlotView& plot = window.plot();
    const QPoint at(plot.columnOf(momentOf(m_day, QTime(10, 40, 0))), 100);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), plot.mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&plot, &move);
    const QString text = window.cursorText();
    EXPECT_TRUE(text.contains("2027-01-02 10:40:0")) << text.toStdString();
    EXPECT_TRUE(text.contains("Temp1 15.00") && text.contains("Temp5 50.00")) << text.toStdString();
}

TEST_F(Viewer, GapsAreShadedAndRestartsMarked) {
    std::vector<Line> lines;
    for (int s = 0; s <= 600; s += 10)
        lines.push_back({s, QTime(10, 0).addSecs(s), {10, 20, 30, 40, 50}});
    // Ten minutes without a line, then a restart of the program.
    for (int s = 0; s <= 600; s += 10)
        lines.push_back({s, QTime(10, 20).addSecs(s), {10, 20, 30, 40, 50}});
    window.openLogs({write(m_day, lines)});
    PlotView& plot = window.plot();
    plot.setValueRange(0, 60);
    const QImage picture = plot.picture();
    const int inGap = plot.columnOf(momentOf(m_day, QTime(10, 15)));
    EXPECT_EQ(picture.pixelColor(inGap, plot.rowOf(27.3)), PlotView::gapColour());
    // No line runs across the gap.
    EXPECT_EQ(picture.pixelColor(inGap, plot.rowOf(10)), PlotView::gapColour());
    const int restart = plot.columnOf(momentOf(m_day, QTime(10, 20)));
    int dark = 0;
    for (int y = plot.rowOf(55); y < plot.rowOf(5); ++y)
        dark += picture.pixelColor(restart, y) == QColor(64, 64, 64) ? 1 : 0;
    EXPECT_GT(dark, 20);
    const int plain = plot.columnOf(momentOf(m_day, QTime(10, 5, 37)));
    EXPECT_NE(picture.pixelColor(plain, plot.rowOf(27.3)), PlotView::gapColour());
}

TEST_F(Viewer, TodaysLogIsFollowedAsItGrows) {
    const QDate today = QDate::currentDate();
    const QTime now = QTime(12, 0);
    const QString log =
        write(today, {{0, now, {1, 2, 3, 4, 5}}, {1, now.addSecs(1), {1, 2, 3, 4, 5}}});
    window.openLogs({log});
    ASSERT_EQ(window.series().size(), 2u);

    // Half a line: the writer is in the middle of it.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("2 | 1.00 | 2.0");
    file.flush();
    window.followLiveLog();
    EXPECT_EQ(window.series().size(), 2u);
    file.write("0 | 3.00 | 4.00 | 5.00 | 12:00:02\r\n");
    file.close();
    write(today, {{3, now.addSecs(3), {7, 7, 7, 7, 7}}});
    window.followLiveLog();
    ASSERT_EQ(window.series().size(), 4u);
    EXPECT_EQ(window.series().values[2][2], 3.0f);
    EXPECT_EQ(window.series().records[3].run, 1);
    // The view of the whole span takes the new lines in.
    EXPECT_GT(window.plot().timeTo(), momentOf(today, now.addSecs(3)));
}

TEST_F(Viewer, SavesTheViewAsPngAndWhatIsInViewAsCsv) {
    window.openLogs({write(m_day, hour())});
    PlotView& plot = window.plot();
    plot.setTimeRange(momentOf(m_day, QTime(10, 10)), momentOf(m_day, QTime(10, 11)));
    QTemporaryDir out;
    const QString png = out.filePath("view.png");
    ASSERT_TRUE(window.savePicture(png));
    const QImage saved(png);
    EXPECT_EQ(saved.size(), plot.size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), plot.picture());

    const QString csv = out.filePath("view.csv");
    ASSERT_EQ(window.exportView(csv, ';'), QString());
    QFile table(csv);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = table.readAll().split('\n');
    // The header, six lines from 10:10:00 to 10:10:50, and nothing after the last line end.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_TRUE(rows[0].startsWith("time;elapsed;Temp1"));
    EXPECT_TRUE(rows[1].contains("T10:10:00")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(";600;10,00;20,00;30,00;40,00;50,00;1")) << rows[1].toStdString();
    EXPECT_TRUE(rows[6].contains("T10:10:50")) << rows[6].toStdString();
}

} // namespace
} // namespace vesta::viewer

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
