/*
 * Exercises saving the chart as a daily bitmap and capturing the whole window, by driving a
 * started form and comparing pixels. Command8 writes the file and also makes the current image the
 * chart's background picture, while Command12 clears back to that background, so the order of
 * plotting, saving and clearing decides the expected image. The fixture's clock supplies the date
 * in the file name and the time of points plotted from a reading. Results are read back from the
 * test's working directory, and the recorded messages tell whether a failure reached the user.
 */
#include "app/controls.h"
#include "chart/chart_frame.h"
#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "tests/app/form1_fixture.h"
#include "tests/files/file_checks.h"
#include "tests/support/file_probes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QPushButton>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace vesta::test {
namespace {

// Compared for exact equality with single pixels, so the grid has to be drawn in this very colour,
// without blending.
const QColor kGrey(177, 177, 177);
const QColor kBackground(249, 249, 249);

// Pixel-level view of the running form's chart. The helpers go through the fixture's form, so
// start() has to come first.
class Form1Snapshot : public Form1Test {
protected:
    // Returns the live surface, not a copy, so later drawing shows through the reference.
    chart::ChartSurface& surface() {
        return control<chart::PictureBox>(*form, "Grafico")->surface();
    }
    // Converted to RGB32 because QImage equality also takes the pixel format into account. The
    // result is a value, so a test can keep it and compare it after further drawing.
    QImage image() { return surface().image().convertToFormat(QImage::Format_RGB32); }
    QColor at(int x, int y) { return surface().image().pixelColor(x, y); }

    // Where channel 1's point for this reading lands in lm35 mode.
    static QPoint pointAt(float sec, float val) {
        // The result is dereferenced straight away, so callers must pass a time and reading that
        // have a position on the chart.
        const auto where = chart::pointPosition(sec, val, false, 100);
        // Rounds to the nearest pixel instead of cutting off the fraction: a row of 213.6 becomes
        // 214, not 213.
        return {static_cast<int>(std::nearbyint(where->x)),
                static_cast<int>(std::nearbyint(where->row))};
    }

    // Grid rows of the temperature scale of one mode, taken at a column clear of labels and of
    // the time grid: lm35 from 10 degrees (237.3) to 100 (24), lm335 from -20 (242.4).
    static std::vector<int> gridRows(bool anyLm335) {
        // Thirteen rows, 10 degrees and (242.4 - 24) / 12 = 18.2 pixels apart: 242.4, 224.2, 206.0
        // and so on, each rounded. 0 degrees is the third, row 206.
        if (anyLm335)
            return {242, 224, 206, 188, 170, 151, 133, 115, 97, 79, 60, 42, 24};
        // Ten rows, (237.3 - 24) / 9 = 23.7 pixels apart: 237.3 gives 237, 213.6 gives 214. The
        // fifth falls on 142.5 and is listed as 142, the even neighbour, which is how nearbyint
        // settles a half by default.
        return {237, 214, 190, 166, 142, 119, 95, 71, 48, 24};
    }
};

TEST_F(Form1Snapshot, FileIsNamedAfterTheDayInTheWorkingDirectory) {
    struct Case {
        QDate date;
        const char* name;
    };
    // Day and month carry no leading zero, and 11 January, giving 11-1, would expose a swap of the
    // two.
    const Case cases[] = {
        {QDate(2012, 2, 7), "Grafico7-2-2012.bmp"},
        {QDate(2012, 1, 11), "Grafico11-1-2012.bmp"},
        {QDate(2011, 12, 31), "Grafico31-12-2011.bmp"},
    };
    start();
    // One form serves all the dates, so the name has to be worked out at the click and not at
    // start-up.
    for (const Case& c : cases) {
        clock.set(QDateTime(c.date, QTime(9, 30, 0)));
        form->Command8_Click();
        EXPECT_TRUE(QFileInfo(workPath(c.name)).isFile()) << c.name;
    }
    const QStringList written =
        QDir(workPath(".")).entryList(QStringList{"*.bmp"}, QDir::Files, QDir::Name);
    // Sorted as text, so 11 and 31 come before 7. Comparing the whole list also catches a stray
    // extra bitmap.
    EXPECT_EQ(written, (QStringList{"Grafico11-1-2012.bmp", "Grafico31-12-2011.bmp",
                                    "Grafico7-2-2012.bmp"}));
    EXPECT_TRUE(QDir(workPath("Data")).isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Snapshot, FileIsARealBitmapHoldingTheChart) {
    start();
    form->Punto(0.0f, 50.0f);
    form->Punto2(600.0f, 20.0f);
    form->Command8_Click();

    const QString path = workPath("Grafico7-2-2012.bmp");
    // BM is the signature that opens a Windows bitmap file.
    EXPECT_TRUE(fileBytes(path).startsWith("BM"));
    const QImage saved = readBmp(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(677, 277));
    EXPECT_EQ(saved, image());
    // Checked apart from the equality above, which would also hold if the point were missing from
    // both images.
    const QPoint p = pointAt(0.0f, 50.0f);
    EXPECT_EQ(saved.pixelColor(p), chart::channelColour(1));
    EXPECT_EQ(saved.pixelColor(46, 100), QColor(0, 0, 0)) << "the frame is in it";
}

TEST_F(Form1Snapshot, ClearingAfterASnapshotKeepsWhatWasThereAndErasesOnlyLaterPoints) {
    start();
    form->Punto(0.0f, 50.0f);
    form->Command8_Click();
    const QImage atSnapshot = image();
    // 30 minutes are 1800 seconds, the time given to pointAt below. VisVMedio takes only the
    // reading, so the clock has to be moved before the call.
    clock.set(2012, 2, 7, 9, 35, 0); // 30 minutes after the start
    form->VisVMedio(30.0f);
    const QPoint later = pointAt(1800.0f, 30.0f);
    // Proves the later point was really drawn; otherwise its absence after clearing would mean
    // nothing.
    ASSERT_EQ(at(later.x(), later.y()), chart::channelColour(1));

    form->Command12_Click();
    EXPECT_EQ(image(), atSnapshot);
    EXPECT_NE(at(later.x(), later.y()), chart::channelColour(1));
    const QPoint kept = pointAt(0.0f, 50.0f);
    EXPECT_EQ(at(kept.x(), kept.y()), chart::channelColour(1));
}

TEST_F(Form1Snapshot, Lm335AfterASnapshotDrawsItsFrameOverTheOldOne) {
    start();
    form->Command8_Click();
    // Switching to the lm335 scale redraws the frame. The snapshot is by now the background, so
    // the new frame is laid over the old one instead of replacing it.
    control<QCheckBox>(*form, "Checks", 3)->click();
    ASSERT_TRUE(form->anyLm335());

    EXPECT_EQ(at(600, 237), kGrey) << "the lm35 row of 10 degrees stays beneath";
    EXPECT_EQ(at(600, 206), kGrey) << "the lm335 row of 0 degrees is drawn";
    // The two scales share only row 24, so finding both sets of rows grey shows that both frames
    // are present.
    for (int row : gridRows(false))
        EXPECT_EQ(at(600, row), kGrey) << "lm35 row " << row;
    for (int row : gridRows(true))
        EXPECT_EQ(at(600, row), kGrey) << "lm335 row " << row;
    // The label column: every black pixel of the old labels is still black, and the lm335
    // labels have added more.
    const QImage old = surface().backgroundPicture()->convertToFormat(QImage::Format_RGB32);
    int oldInk = 0;
    int nowInk = 0;
    for (int y = 0; y < old.height(); ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool wasBlack = old.pixelColor(x, y) == QColor(0, 0, 0);
            const bool isBlack = at(x, y) == QColor(0, 0, 0);
            oldInk += wasBlack;
            nowInk += isBlack;
            // Reads as "was black implies is black": an old label pixel may not vanish, while new
            // black pixels are allowed and are counted by nowInk.
            EXPECT_TRUE(!wasBlack || isBlack) << "old label pixel " << x << "," << y;
        }
    }
    // Without any old ink the loop above would pass without having tested anything.
    EXPECT_GT(oldInk, 0);
    EXPECT_GT(nowInk, oldInk);
}

TEST_F(Form1Snapshot, TwoSnapshotsOnOneDayLeaveOneFileHoldingTheSecond) {
    start();
    form->Punto(0.0f, 50.0f);
    form->Command8_Click();
    form->Punto(600.0f, 70.0f);
    form->Command8_Click();

    const QImage saved = readBmp(workPath("Grafico7-2-2012.bmp"));
    // The image now holds both points, so equality shows that the second save replaced the whole
    // content of the first.
    EXPECT_EQ(saved, image());
    EXPECT_EQ(saved.pixelColor(pointAt(600.0f, 70.0f)), chart::channelColour(1));
    EXPECT_EQ(QDir(workPath(".")).entryList(QStringList{"*.bmp"}, QDir::Files).size(), 1);
}

TEST_F(Form1Snapshot, SnapshotAfterClsHoldsNoFrame) {
    start();
    form->Punto(0.0f, 50.0f);
    // No snapshot has been taken, so there is no background picture to return to, and clearing
    // removes the frame along with the first point.
    form->Command12_Click();
    form->Punto(600.0f, 40.0f);
    form->Command8_Click();

    // The expected picture is built by hand and compared whole, so any leftover of frame, grid or
    // labels fails the test.
    QImage expected(677, 277, QImage::Format_RGB32);
    expected.fill(kBackground);
    // The cleared chart keeps a white patch in its top left corner, 10 pixels wide and 8 high.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            expected.setPixelColor(x, y, Qt::white);
    // A plotted point covers exactly one pixel.
    expected.setPixelColor(pointAt(600.0f, 40.0f), chart::channelColour(1));
    EXPECT_EQ(readBmp(workPath("Grafico7-2-2012.bmp")), expected);
}

// A name the file cannot take; after the failure the program goes on as before.
void expectOneRefusalNaming(const RecordingMessageBox& messages, const QString& reason) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its own
    // checks.
    ASSERT_EQ(messages.shown.size(), 1u);
    const auto& shown = messages.shown.front();
    EXPECT_TRUE(shown.text.contains("Grafico7-2-2012.bmp")) << shown.text.toStdString();
    // Every string contains the empty one, so an empty reason would make the next check pass for
    // nothing.
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_TRUE(shown.text.contains(reason)) << shown.text.toStdString();
    EXPECT_EQ(shown.title, "Vestalumen");
}

TEST_F(Form1Snapshot, UnwritableFileIsToldOnceAndTheBackgroundHasChangedAnyway) {
    start();
    const QString name = workPath("Grafico7-2-2012.bmp");
    ASSERT_TRUE(QDir().mkdir(name)); // a directory of that name refuses every user
    form->Punto(0.0f, 50.0f);
    // Taken before the click, to be compared with the background that the failed save leaves
    // behind.
    const QImage atSnapshot = image();
    form->Command8_Click();

    // The expected reason comes from a refused write to the same path, so the test doesn't depend
    // on the system's wording.
    expectOneRefusalNaming(messages, writeRefusalOf(name));
    EXPECT_TRUE(QFileInfo(name).isDir());
    ASSERT_TRUE(surface().backgroundPicture().has_value());
    EXPECT_EQ(surface().backgroundPicture()->convertToFormat(QImage::Format_RGB32), atSnapshot);

    // Still running: later points land and clearing keeps what was there at the snapshot.
    form->Punto(600.0f, 30.0f);
    EXPECT_EQ(at(pointAt(600.0f, 30.0f).x(), pointAt(600.0f, 30.0f).y()), chart::channelColour(1));
    // Drops the point at 600 seconds and keeps the one at 0, just as after a successful save.
    form->Command12_Click();
    EXPECT_EQ(image(), atSnapshot);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(Form1Snapshot, ReadOnlyFileIsToldAndLeftAsItWas) {
    start();
    const QString name = workPath("Grafico7-2-2012.bmp");
    writeBytes(name, "kept");
    ASSERT_TRUE(
        QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The working directory itself must let an unprivileged user reach the file.
    ASSERT_TRUE(QFile::setPermissions(workPath("."), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ReadOther |
                                                         QFile::WriteOther | QFile::ExeOther));
    QString reason;
    {
        // Root ignores the read-only bits, so both the probe and the click have to run inside this
        // block. The checks follow once it has ended.
        UnprivilegedScope unprivileged;
        if (unprivileged.failed())
            GTEST_SKIP() << "cannot give up root, so a read-only file would be written";
        reason = writeRefusalOf(name);
        form->Command8_Click();
    }
    expectOneRefusalNaming(messages, reason);
    EXPECT_EQ(fileBytes(name), "kept");
    form->Punto(0.0f, 50.0f);
    EXPECT_EQ(at(pointAt(0.0f, 50.0f).x(), pointAt(0.0f, 50.0f).y()), chart::channelColour(1));
}

#ifndef _WIN32
// A working folder that takes no new file (read-only, or another user's shared folder) with a
// day's picture the user may write: SALVA GRAFICO still replaces it, written over in place.
TEST_F(Form1Snapshot, AReadOnlyFolderStillHasItsWritablePictureReplaced) {
    start();
    const QString name = workPath("Grafico7-2-2012.bmp");
    form->Punto(0.0f, 50.0f);
    {
        // A trial run only: it decides whether to skip before any owner or permission is changed.
        UnprivilegedScope unprivileged;
        if (unprivileged.failed())
            GTEST_SKIP() << "cannot give up root, and root writes into a read-only folder";
    }
    // The picture is the user's; the folder, root's, lets the user read and enter it only.
    writeBytes(name, "the earlier picture, longer than nothing");
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Giving the file to nobody while the folder keeps its owner separates the right to rewrite
    // the picture from the right to create files beside it.
    ASSERT_EQ(::chown(QFile::encodeName(name).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_TRUE(QFile::setPermissions(workPath("."), QFile::ReadOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup |
                                                         QFile::ReadOther | QFile::ExeOther));
    {
        UnprivilegedScope unprivileged;
        ASSERT_FALSE(unprivileged.failed());
        // Confirms that the folder really refuses new files; if it took them, the click could
        // succeed without writing in place.
        ASSERT_FALSE(writeRefusalOf(workPath("probe")).isEmpty()) << "the folder takes files";
        form->Command8_Click();
    }
    // Removing entries from a folder needs write permission on it, so the owner gets that back for
    // the clean-up.
    QFile::setPermissions(workPath("."), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(messages.shown.empty())
        << (messages.shown.empty() ? "" : messages.shown[0].text.toStdString());
    EXPECT_EQ(readBmp(name), image());
    // Hidden and system entries are listed too, so a temporary file left beside the picture would
    // show up.
    EXPECT_EQ(QDir(workPath("."))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDir::Name),
              (QStringList{"Data", "Grafico7-2-2012.bmp"}));
}
#endif

TEST_F(Form1Snapshot, SalvaGraficoDataWritesIntoData) {
    start();
    form->Punto(0.0f, 50.0f);
    const files::SaveResult saved = form->SalvaGraficoData();
    EXPECT_TRUE(saved.ok) << saved.reason.toStdString();
    EXPECT_EQ(readBmp(workPath("Data/Grafico7-2-2012.bmp")), image());
    EXPECT_FALSE(QFileInfo::exists(workPath("Grafico7-2-2012.bmp")));
    // Its background picture works as the button's does.
    form->Command12_Click();
    EXPECT_EQ(at(pointAt(0.0f, 50.0f).x(), pointAt(0.0f, 50.0f).y()), chart::channelColour(1));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Snapshot, SalvaGraficoDataWithoutDataFailsAndShowsNothing) {
    start();
    ASSERT_TRUE(QDir(workPath("Data")).removeRecursively());
    // Unlike the button, this call reports failure only through its result and shows no message.
    const files::SaveResult saved = form->SalvaGraficoData();
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.reason.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(QFileInfo::exists(workPath("Data"))) << "no directory is created";
}

// ---- window capture ----

class Form1Capture : public Form1Snapshot {
protected:
    // Where a control lies in the window's inner area.
    QRect placeOf(const QWidget* control) const {
        // The capture covers the same inner area, so this rectangle can be used directly as pixel
        // coordinates in the saved picture.
        return QRect(control->mapTo(form->centralWidget(), QPoint(0, 0)), control->size());
    }
};

TEST_F(Form1Capture, SavedPictureShowsTheWindowsControlsAndWhatTheChartCovered) {
    start();
    form->show();
    const QImage chartBefore = image();
    const QString path = workPath("window.bmp");
    const files::SaveResult saved =
        form->SaveFormImageToFile(*form, *control<chart::PictureBox>(*form, "Grafico"), path);
    ASSERT_TRUE(saved.ok) << saved.reason.toStdString();

    const QImage captured = readBmp(path);
    ASSERT_EQ(captured.size(), QSize(906, 284));
    // Grabbed after the save, when the chart box is already hidden, so this picture too shows the
    // controls that lay beneath it.
    const QImage shown =
        form->centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(906, 284));

    const struct {
        const char* what;
        const QWidget* control;
    } regions[] = {
        {"SALVA GRAFICO", control<QPushButton>(*form, "Command8")},
        {"channel frame", control<app::FrameControl>(*form, "Frame1")},
        {"USB PORT frame", control<app::FrameControl>(*form, "SComsad")},
        {"big CLOSE", control<QPushButton>(*form, "Command1")},
        {"OPEN beneath the chart", control<QPushButton>(*form, "cmdInitialize")},
        {"CLS beneath the chart", control<QPushButton>(*form, "Command12")},
    };
    // Going control by control names the region that differs, which the comparison of the whole
    // picture below cannot do.
    for (const auto& r : regions) {
        const QRect place = placeOf(r.control);
        EXPECT_EQ(captured.copy(place), shown.copy(place)) << r.what;
    }
    // Where the chart stood the capture holds the buttons it covered, not the chart.
    const QRect open = placeOf(control<QPushButton>(*form, "cmdInitialize"));
    // The button must lie wholly inside the chart's former area, or the comparison with the old
    // chart image would reach past its edge.
    ASSERT_TRUE(QRect(0, 0, 677, 277).contains(open));
    EXPECT_NE(captured.copy(open), chartBefore.copy(open));
    EXPECT_EQ(captured, shown) << "the whole inner area";
    EXPECT_EQ(image(), captured) << "the box's image is what was saved";
}

TEST_F(Form1Capture, BoxEndsHiddenFlatAndOfTheInnerSize) {
    start();
    form->show();
    ASSERT_TRUE(form->SaveFormImageToFile(*form, *control<chart::PictureBox>(*form, "Grafico"),
                                          workPath("window.bmp"))
                    .ok);
    chart::PictureBox& box = *control<chart::PictureBox>(*form, "Grafico");
    // isHidden() is true only for a widget hidden explicitly, not for one that is merely inside an
    // unshown parent.
    EXPECT_TRUE(box.isHidden());
    EXPECT_EQ(box.frameStyle(), QFrame::NoFrame);
    EXPECT_EQ(box.geometry(), QRect(0, 0, 906, 284));
    // A remaining frame would make the contents smaller than the geometry, so the two rectangles
    // must agree.
    EXPECT_EQ(box.contentsRect(), QRect(0, 0, 906, 284));
    EXPECT_EQ(surface().size(), QSize(906, 284));
}

TEST_F(Form1Capture, FailingPathIsReturnedAndTheBoxStaysHiddenAndResized) {
    start();
    form->show();
    const files::SaveResult saved = form->SaveFormImageToFile(
        *form, *control<chart::PictureBox>(*form, "Grafico"), workPath("missing/window.bmp"));
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.reason.isEmpty());
    EXPECT_TRUE(messages.shown.empty());
    // The box is not put back when the write fails: it ends in the same state as after a
    // successful capture.
    EXPECT_TRUE(control<chart::PictureBox>(*form, "Grafico")->isHidden());
    EXPECT_EQ(control<chart::PictureBox>(*form, "Grafico")->geometry(), QRect(0, 0, 906, 284));
    EXPECT_FALSE(QFileInfo::exists(workPath("missing")));
}

} // namespace
} // namespace vesta::test
