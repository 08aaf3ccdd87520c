/*
 * Appends lines to the window's four daily journals under a controlled clock, then checks the
 * files written, the chart's pixels and the day the window remembers. Only the first journal,
 * AppendiVMedio, drives the rollover to a new day: it appends the line, saves the chart as a
 * bitmap, restarts the chart and moves lastDay() on. A failed rollover leaves lastDay() alone, so
 * a later call tries again. The tests start the window on one date, move the clock, then call.
 * Where something has to happen inside a single call, the window is built on a clock with a hook.
 */
#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "tests/app/form1_fixture.h"
#include "tests/files/file_checks.h"
#include "tests/support/file_probes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <functional>

namespace vesta::test {
namespace {

// A cleared surface shows this colour. It differs from pure white, so one pixel can tell a bare
// chart from the start-up picture.
const QColor kBackground(249, 249, 249);

// Reads the test's fixed clock and then gives the test a say: the only moment, inside one
// call of the window, when test code can run. Used to let midnight pass between two readings
// and to act between the two attempts of a rollover.
class HookedClock final : public core::Clock {
public:
    // Holds a reference, not a copy: later clock.set() calls on the fixed clock show through, and
    // that clock has to outlive this one.
    explicit HookedClock(const FixedClock& clock)
        : m_clock(clock) {}
    // The time is taken before the hook runs, so a hook that sets the clock changes the next
    // reading, not the one being returned.
    core::ClockReading read() const override {
        const core::ClockReading at = m_clock.read();
        // Calling an empty std::function throws, hence the test. Assigning nullptr switches the
        // hook off.
        if (m_afterRead)
            m_afterRead();
        return at;
    }
    std::function<void()> m_afterRead;

private:
    const FixedClock& m_clock;
};

class Form1Journal : public Form1Test {
protected:
    // The window built on the hooked clock instead of the fixed one.
    app::Form1& startHooked() {
        form =
            std::make_unique<app::Form1>(link::makeSystemSerialPort(), hooked, messages, portNames);
        form->Form_Load();
        return *form;
    }

    chart::ChartSurface& surface() {
        return control<chart::PictureBox>(*form, "Grafico")->surface();
    }
    // QImage equality also compares the pixel format, so a fixed format keeps comparisons to the
    // pixels.
    QImage image() { return surface().image().convertToFormat(QImage::Format_RGB32); }
    QByteArray journal(const char* name) const { return fileBytes(workPath(name)); }
    bool exists(const char* name) const { return QFileInfo::exists(workPath(name)); }

    // Channel 1's point of a reading in lm35 mode, drawn at the start of acquisition.
    static QPoint pointAt(float val) {
        // The result is dereferenced unchecked, so val has to be a temperature the lm35 scale can
        // place.
        const auto where = chart::pointPosition(0.0f, val, false, 100);
        // Rounds to the nearest pixel where a bare cast would cut off: a row of 202.75 becomes
        // 203, not 202.
        return {static_cast<int>(std::nearbyint(where->x)),
                static_cast<int>(std::nearbyint(where->row))};
    }
    bool pointShown(float val) {
        return surface().image().pixelColor(pointAt(val)) == chart::channelColour(1);
    }
    // The start-up background is a 10 by 8 picture, while a snapshot's background has the size of
    // the whole surface, so the size alone tells them apart.
    bool backgroundIsASnapshot() {
        const auto& picture = surface().backgroundPicture();
        return picture && picture->size() == surface().size();
    }

    // Built after the base fixture's clock, which it refers to. It is destroyed before the base's
    // members, so the window must already be gone by then; TearDown sees to that by resetting
    // form.
    HookedClock hooked{clock};
};

using Journal = std::function<void(app::Form1&, const QString&)>;

// File names are day-month-year without padding. Journals 2 to 4 add their digit straight after
// the year, so "20122" is 2012 followed by 2.
const struct {
    const char* name;
    Journal write;
} kJournals[] = {
    {"Data/Dato7-2-2012.txt", [](app::Form1& f, const QString& t) { (void)f.AppendiVMedio(t); }},
    {"Data/Dato7-2-20122.txt", [](app::Form1& f, const QString& t) { f.AppendiVMedio2(t); }},
    {"Data/Dato7-2-20123.txt", [](app::Form1& f, const QString& t) { f.AppendiVMedio3(t); }},
    {"Data/Dato7-2-20124.txt", [](app::Form1& f, const QString& t) { f.AppendiVMedio4(t); }},
};

// The number before the text is the second of the day: 12:34:56 gives 12 * 3600 + 34 * 60 + 56 =
// 45296, and midnight gives 0. The second round goes back in time on the same date, which still
// appends and does not roll over.
TEST_F(Form1Journal, EachJournalAppendsSecondsAndTextToItsOwnFile) {
    start();
    clock.set(2012, 2, 7, 12, 34, 56);
    for (const auto& j : kJournals)
        j.write(*form, QStringLiteral("23.50"));
    clock.set(2012, 2, 7, 0, 0, 0);
    for (const auto& j : kJournals)
        j.write(*form, QStringLiteral("-4.00"));
    for (const auto& j : kJournals)
        EXPECT_EQ(journal(j.name), "45296 : 23.50\r\n0 : -4.00\r\n") << j.name;
    EXPECT_EQ(QDir(workPath("Data")).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Journal, TextWithLineBreaksIsWrittenUnchanged) {
    start();
    clock.set(2012, 2, 7, 12, 34, 56);
    // Mixes a CRLF with a lone LF: text-mode translation on Windows would turn the lone LF into
    // CRLF and break the comparison. Just the closing CRLF is added.
    const QString text = QStringLiteral("a\r\nb\nc");
    for (const auto& j : kJournals)
        j.write(*form, text);
    for (const auto& j : kJournals)
        EXPECT_EQ(journal(j.name), "45296 : a\r\nb\nc\r\n") << j.name;
}

TEST_F(Form1Journal, CallOnTheStartDayDoesNotRollOver) {
    start();
    form->Punto(0.0f, 50.0f);
    const QImage before = image();
    // The last second of the start day, 24 * 3600 - 1 = 86399, is the latest a call can come
    // without a new day.
    clock.set(2012, 2, 7, 23, 59, 59);
    const files::SaveResult result = form->AppendiVMedio(QStringLiteral("23.50"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(journal("Data/Dato7-2-2012.txt"), "86399 : 23.50\r\n");
    EXPECT_EQ(QDir(workPath("Data")).entryList(QStringList{"*.bmp"}, QDir::Files).size(), 0);
    EXPECT_EQ(image(), before);
    EXPECT_EQ(surface().backgroundPicture()->size(), QSize(10, 8));
    EXPECT_EQ(form->lastDay(), "7");
}

TEST_F(Form1Journal, FirstCallOfANewDayAppendsThenRollsOver) {
    start(); // 7 February 2012, 9:05
    const QDateTime startSeconds = form->startSeconds();
    form->Punto(0.0f, 50.0f);
    // Has to be taken before the call, because the rollover wipes the chart after saving it.
    const QImage dayThatEnded = image();

    clock.set(2012, 2, 8, 0, 0, 5);
    const files::SaveResult result = form->AppendiVMedio(QStringLiteral("23.50"));
    EXPECT_TRUE(result.ok) << result.reason.toStdString();

    // The line goes into the new day's file, and the bitmap carries the new date too, although it
    // shows the day that ended.
    EXPECT_EQ(journal("Data/Dato8-2-2012.txt"), "5 : 23.50\r\n");
    EXPECT_FALSE(exists("Data/Dato7-2-2012.txt"));
    EXPECT_EQ(readBmp(workPath("Data/Grafico8-2-2012.bmp")), dayThatEnded);
    EXPECT_FALSE(exists("Grafico8-2-2012.bmp"));

    // With the background dropped, clearing has nothing left to paint but the plain colour. The
    // CLS check below relies on this.
    EXPECT_FALSE(surface().backgroundPicture().has_value());
    EXPECT_FALSE(pointShown(50.0f)) << "the chart starts afresh";
    EXPECT_EQ(surface().image().pixelColor(46, 100), QColor(0, 0, 0)) << "with its frame";
    EXPECT_EQ(surface().image().pixelColor(600, 237), QColor(177, 177, 177));
    EXPECT_EQ(surface().image().pixelColor(3, 3), kBackground) << "no white picture";
    EXPECT_EQ(form->lastDay(), "8");
    // The rollover restarts the picture but not the start of acquisition.
    EXPECT_EQ(form->startSeconds(), startSeconds);
    EXPECT_TRUE(messages.shown.empty());

    // Nothing at all shows through a clearing now.
    form->Command12_Click();
    QImage bare(surface().size(), QImage::Format_RGB32);
    bare.fill(kBackground);
    EXPECT_EQ(image(), bare);

    // Later calls that day only append.
    clock.set(2012, 2, 8, 0, 1, 0);
    // A point drawn before the append shows whether the chart was wiped again: it has to survive.
    form->Punto(0.0f, 50.0f);
    EXPECT_TRUE(form->AppendiVMedio(QStringLiteral("24.00")).ok);
    EXPECT_EQ(journal("Data/Dato8-2-2012.txt"), "5 : 23.50\r\n60 : 24.00\r\n");
    EXPECT_TRUE(pointShown(50.0f));
}

TEST_F(Form1Journal, OtherJournalsOnANewDayNeverRollOver) {
    start();
    form->Punto(0.0f, 50.0f);
    clock.set(2012, 2, 8, 0, 0, 5);
    form->AppendiVMedio2(QStringLiteral("2"));
    form->AppendiVMedio3(QStringLiteral("3"));
    form->AppendiVMedio4(QStringLiteral("4"));
    EXPECT_EQ(journal("Data/Dato8-2-20122.txt"), "5 : 2\r\n");
    EXPECT_EQ(journal("Data/Dato8-2-20123.txt"), "5 : 3\r\n");
    EXPECT_EQ(journal("Data/Dato8-2-20124.txt"), "5 : 4\r\n");
    EXPECT_FALSE(exists("Data/Grafico8-2-2012.bmp"));
    EXPECT_TRUE(pointShown(50.0f));
    EXPECT_EQ(surface().backgroundPicture()->size(), QSize(10, 8));
    EXPECT_EQ(form->lastDay(), "7");

    // Since the other three left lastDay() at 7, the first journal still finds a new day here and
    // rolls over.
    EXPECT_TRUE(form->AppendiVMedio(QStringLiteral("1")).ok);
    EXPECT_TRUE(exists("Data/Grafico8-2-2012.bmp"));
    EXPECT_EQ(form->lastDay(), "8");
}

// 7 March to 7 April is a different date with the same day number, so the chart runs on. The file
// name does follow the month.
TEST_F(Form1Journal, OnlyTheDayOfMonthIsCompared) {
    clock.set(2012, 3, 7, 10, 0, 0);
    start();
    form->Punto(0.0f, 50.0f);
    clock.set(2012, 4, 7, 10, 0, 0);
    EXPECT_TRUE(form->AppendiVMedio(QStringLiteral("x")).ok);
    EXPECT_EQ(journal("Data/Dato7-4-2012.txt"), "36000 : x\r\n");
    EXPECT_EQ(QDir(workPath("Data")).entryList(QStringList{"*.bmp"}, QDir::Files).size(), 0);
    EXPECT_TRUE(pointShown(50.0f));
    EXPECT_EQ(form->lastDay(), "7");
}

TEST_F(Form1Journal, CallStraddlingMidnightWritesTheDayThatEndedAndWaits) {
    clock.set(2012, 2, 7, 23, 59, 59);
    startHooked();
    form->Punto(0.0f, 50.0f);
    bool first = true;
    // The first reading inside the call still says 23:59:59 on the 7th, and later ones say 0:00:02
    // on the 8th. The file name and the day check go by the first, the seconds by a later one,
    // hence "2 : x" in the old day's file.
    hooked.m_afterRead = [&] {
        if (first)
            clock.set(2012, 2, 8, 0, 0, 2);
        first = false;
    };
    EXPECT_TRUE(form->AppendiVMedio(QStringLiteral("x")).ok);
    // The hook refers to a local variable, so it comes off before the test ends and the window is
    // destroyed.
    hooked.m_afterRead = nullptr;
    EXPECT_EQ(journal("Data/Dato7-2-2012.txt"), "2 : x\r\n");
    EXPECT_FALSE(exists("Data/Dato8-2-2012.txt"));
    EXPECT_FALSE(exists("Data/Grafico8-2-2012.bmp"));
    EXPECT_EQ(form->lastDay(), "7");

    EXPECT_TRUE(form->AppendiVMedio(QStringLiteral("y")).ok);
    EXPECT_EQ(journal("Data/Dato8-2-2012.txt"), "2 : y\r\n");
    EXPECT_TRUE(exists("Data/Grafico8-2-2012.bmp"));
    EXPECT_EQ(form->lastDay(), "8");
}

TEST_F(Form1Journal, WithoutDataNothingIsWrittenOrShownAndTheRolloverFails) {
    start();
    ASSERT_TRUE(QDir(workPath("Data")).removeRecursively());
    clock.set(2012, 2, 7, 12, 0, 0);
    for (const auto& j : kJournals)
        j.write(*form, QStringLiteral("lost"));
    EXPECT_EQ(form->lastDay(), "7");

    clock.set(2012, 2, 8, 0, 0, 5);
    // The first journal's failed rollover is discarded here, but lastDay() stays 7, so the call
    // below attempts it again and its result can be checked.
    for (const auto& j : kJournals)
        j.write(*form, QStringLiteral("lost")); // journals 2 to 4: still nothing
    const files::SaveResult result = form->AppendiVMedio(QStringLiteral("lost"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(form->lastDay(), "7");
    EXPECT_TRUE(messages.shown.empty());
    // Counts folders as well as files, so this also shows that Data was not created again.
    EXPECT_EQ(QDir(workPath(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
}

// Blocks the rollover's snapshot with a directory of its name. A snapshot makes its background
// picture, then reads the date, then writes. While the hook is on, the first clock reading
// after a background was made (inside the first attempt, before its write fails) plots a
// marker, which only a second attempt's background takes in; the next such reading (inside
// the second attempt, before its write) takes the blocker away if asked.
class Form1RolloverFailure : public Form1Journal {
protected:
    // The order matters: the window starts and gets its point on the 7th, then the clock moves on,
    // so the next append finds a new day. A directory cannot be opened for writing as a file,
    // which makes the bitmap's save fail.
    void SetUp() override {
        Form1Journal::SetUp();
        startHooked();
        form->Punto(0.0f, 50.0f);
        clock.set(2012, 2, 8, 0, 0, 5);
        ASSERT_TRUE(QDir().mkdir(workPath("Data/Grafico8-2-2012.bmp")));
    }

    void actBetweenAttempts(bool unblock) {
        hooked.m_afterRead = [this, unblock] {
            // Leaves out readings made before a snapshot exists, such as those for the journal
            // line, while the background is still the small start-up picture.
            if (!backgroundIsASnapshot())
                return;
            ++m_readsInSnapshots;
            if (m_readsInSnapshots == 1) {
                m_acted = true;
                // Goes onto the surface after the first attempt's background was made, so that
                // background lacks it.
                form->Punto(0.0f, 80.0f);
            } else if (m_readsInSnapshots == 2 && unblock) {
                QDir().rmdir(workPath("Data/Grafico8-2-2012.bmp"));
            }
        };
    }

    // Whether the marker made it into a snapshot: only a second attempt takes it in.
    bool markerInBackground() {
        const auto& picture = surface().backgroundPicture();
        return picture && picture->pixelColor(pointAt(80.0f)) == chart::channelColour(1);
    }

    files::SaveResult callAndUnhook() {
        const files::SaveResult result = form->AppendiVMedio(QStringLiteral("23.50"));
        hooked.m_afterRead = nullptr;
        return result;
    }

    // Shows that the hook really fired; without it a test could pass with no failure in between.
    bool m_acted = false;
    int m_readsInSnapshots = 0;
};

// The first save meets the directory and fails, and the second finds the name free. Only the
// snapshot is repeated, not the append, so the journal holds one line.
TEST_F(Form1RolloverFailure, SnapshotFailingOnceIsTriedAgainAndTheRolloverCompletes) {
    actBetweenAttempts(true);
    const files::SaveResult result = callAndUnhook();
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    ASSERT_TRUE(m_acted);
    const QImage saved = readBmp(workPath("Data/Grafico8-2-2012.bmp"));
    EXPECT_EQ(saved.pixelColor(pointAt(50.0f)), chart::channelColour(1));
    EXPECT_EQ(saved.pixelColor(pointAt(80.0f)), chart::channelColour(1)) << "second attempt";
    EXPECT_EQ(journal("Data/Dato8-2-2012.txt"), "5 : 23.50\r\n") << "the line goes in once";
    EXPECT_FALSE(surface().backgroundPicture().has_value());
    EXPECT_FALSE(pointShown(50.0f));
    EXPECT_EQ(form->lastDay(), "8");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1RolloverFailure, SnapshotFailingTwiceGoesToTheCallerAndTheNextCallTriesAgain) {
    actBetweenAttempts(false);
    const files::SaveResult result = callAndUnhook();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, writeRefusalOf(workPath("Data/Grafico8-2-2012.bmp")));
    EXPECT_TRUE(markerInBackground()) << "the rollover was attempted a second time";
    EXPECT_EQ(journal("Data/Dato8-2-2012.txt"), "5 : 23.50\r\n");
    // Keeping the old day is what makes the next call try the rollover again.
    EXPECT_EQ(form->lastDay(), "7");
    EXPECT_TRUE(pointShown(50.0f)) << "the chart was not restarted";
    EXPECT_TRUE(messages.shown.empty());

    ASSERT_TRUE(QDir().rmdir(workPath("Data/Grafico8-2-2012.bmp")));
    EXPECT_TRUE(form->AppendiVMedio(QStringLiteral("24.00")).ok);
    EXPECT_EQ(form->lastDay(), "8");
    EXPECT_TRUE(QFileInfo(workPath("Data/Grafico8-2-2012.bmp")).isFile());
}

// When the append has failed as well, the failed snapshot is not retried within the call.
TEST_F(Form1RolloverFailure, JournalAndSnapshotBothFailingGoToTheCallerAtOnce) {
    ASSERT_TRUE(QDir().mkdir(workPath("Data/Dato8-2-2012.txt")));
    actBetweenAttempts(false);
    const files::SaveResult result = callAndUnhook();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_FALSE(markerInBackground()) << "one attempt only";
    EXPECT_EQ(form->lastDay(), "7");
    EXPECT_TRUE(pointShown(50.0f));
    EXPECT_TRUE(messages.shown.empty());

    // Frees the bitmap's name only. The journal's name is still taken by a directory, yet the next
    // call succeeds and rolls over: a failed append alone does not make the result a failure.
    ASSERT_TRUE(QDir().rmdir(workPath("Data/Grafico8-2-2012.bmp")));
    EXPECT_TRUE(form->AppendiVMedio(QStringLiteral("24.00")).ok);
    EXPECT_EQ(form->lastDay(), "8");
    EXPECT_TRUE(QFileInfo(workPath("Data/Grafico8-2-2012.bmp")).isFile());
}

} // namespace
} // namespace vesta::test
