/*
 * Checks the window as built and started: the names, places, texts, fonts and colours of its
 * parts, its frame and icon, what the chart covers, the tab order and the timers. Most tests hold
 * a table of expected values and walk it, finding each part by object name through control(), with
 * a trace naming the row that fails. Geometry can be read on a window that is not shown, but
 * painting, stacking and focus need showCentred() first. The colour test also feeds a frame
 * through a pseudo-terminal, so that changed texts are checked too.
 */
#include "app/controls.h"
#include "chart/picture_box.h"
#include "tests/app/form1_fixture.h"
#include "tests/link/frame_bytes.h"
#include "tests/support/label_ink.h"
#include "tests/support/pty_pair.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest/QTest>

namespace vesta::test {
namespace {

// Tries one widget family after another, since qobject_cast gives null for a type that does not
// match. Push buttons and check boxes share the first branch. A widget of no listed kind, such as
// the chart, yields an empty string, which its table row expects.
QString textOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* frame = qobject_cast<app::FrameControl*>(w)) {
        return frame->caption();
    }
    return {};
}

class Form1Layout : public Form1Test {
protected:
    // The containers of the window definition, by the names its tables give them.
    QWidget* container(const QString& name) {
        // "client" is the tables' word for the central widget, not an object name to look up.
        if (name == "client") {
            return form->centralWidget();
        }
        // Controls on the chart are children of the picture box's inner canvas, not of the box
        // itself, so a parent check has to ask for the canvas.
        if (name == "Grafico") {
            return control<chart::PictureBox>(*form, "Grafico")->canvas();
        }
        return control<QWidget>(*form, name);
    }
};

TEST_F(Form1Layout, EveryPartAnswersToItsOwnNameAndNoOther) {
    app::Form1& f = start();
    struct Part {
        const char* name;
        const char* kind; // the class it is, or one it derives from
    };
    // Members of a control array carry their index after an underscore: control(form, "LTemp", 0)
    // and "LTemp_0" mean the same label.
    const std::vector<Part> parts = {
        {"Frame1", "vesta::app::FrameControl"},
        {"Grafico", "QFrame"},
        {"Command1", "QPushButton"},
        {"Command12", "QPushButton"},
        {"Command8", "QPushButton"},
        {"Command5", "QPushButton"},
        {"Timer1", "QTimer"},
        {"Command4", "QPushButton"},
        {"TimerRispostaInterrogazione", "QTimer"},
        {"TimerPorta", "QTimer"},
        {"Command3", "QPushButton"},
        {"cmdClose", "QPushButton"},
        {"Check1", "QCheckBox"},
        {"TimerInvioChar", "QTimer"},
        {"tmrReceive", "QTimer"},
        {"cmdInitialize", "QPushButton"},
        {"Command2", "QPushButton"},
        {"SComsad", "vesta::app::FrameControl"},
        {"Info", "QAction"},
        {"Command10", "QPushButton"},
        {"TimerData", "QTimer"},
        {"Label1", "QLabel"},
        {"LDATA", "QLabel"},
        {"LTIME", "QLabel"},
        {"Label8", "QLabel"},
        {"Label10", "QLabel"},
        {"Label2", "QLabel"},
        {"Label3", "QLabel"},
        {"Label4", "QLabel"},
        {"Label5", "QLabel"},
        {"Label6", "QLabel"},
        {"LTemp_0", "QLabel"},
        {"LTemp_1", "QLabel"},
        {"LTemp_2", "QLabel"},
        {"LTemp_3", "QLabel"},
        {"LTemp_4", "QLabel"},
        {"Check2_0", "QCheckBox"},
        {"Check2_1", "QCheckBox"},
        {"Check2_2", "QCheckBox"},
        {"Check2_3", "QCheckBox"},
        {"Check2_4", "QCheckBox"},
        {"Checks_0", "QCheckBox"},
        {"Checks_1", "QCheckBox"},
        {"Checks_2", "QCheckBox"},
        {"Checks_3", "QCheckBox"},
        {"Checks_4", "QCheckBox"},
        {"Checks_5", "QCheckBox"},
        {"Checks_6", "QCheckBox"},
        {"Checks_7", "QCheckBox"},
        {"Checks_8", "QCheckBox"},
        {"Checks_9", "QCheckBox"},
        {"Line2", "vesta::app::LineControl"},
        {"Line1", "vesta::app::LineControl"},
        {"Label7", "QLabel"},
        {"Check3", "QCheckBox"},
        {"TCOM", "QLineEdit"},
        {"Label9", "QLabel"},
        {"LNPCK", "QLabel"},
        {"SCom", "vesta::app::ShapeControl"},
    };
    EXPECT_EQ(f.objectName(), "Form1");
    QSet<QString> expected;
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        // Searches the whole tree below the window, so exactly one hit proves both that the part
        // exists and that no other object shares its name. The assertion also guards the found[0]
        // below.
        const QList<QObject*> found = f.findChildren<QObject*>(QString::fromLatin1(part.name));
        ASSERT_EQ(found.size(), 1);
        // Compares by class name, namespace included, and accepts a base class.
        EXPECT_TRUE(found[0]->inherits(part.kind)) << found[0]->metaObject()->className();
        expected.insert(QString::fromLatin1(part.name));
    }
    // No other part of the window takes a name of its own; the toolkit names some of its inner
    // parts, always with a "qt_" or "_" in front ("_layout" is the main window's).
    QSet<QString> others;
    // An empty name in the call means no filter here, so unnamed objects come back too and are
    // skipped below.
    for (const QObject* object : f.findChildren<QObject*>()) {
        const QString name = object->objectName();
        if (!name.isEmpty() && !name.startsWith("qt_") && !name.startsWith('_') &&
            !expected.contains(name)) {
            others.insert(name);
        }
    }
    EXPECT_TRUE(others.isEmpty()) << QStringList(others.values()).join(", ").toStdString();
}

TEST_F(Form1Layout, EveryControlStandsAtItsPlaceWithItsText) {
    start();
    struct Placement {
        const char* name;
        const char* container;
        QString text;
        // There are 15 twips to a pixel. Frame1's 10200, 1200, 3255, 2295 become 680, 80, 217,
        // 153. The figures in the table are multiples of 15, so the integer division below loses
        // nothing.
        QRect twips; // left, top, width, height in twips
    };
    // LDATA and LTIME show the fixture's clock, 7 February 2012 at 9:05: the month is padded to
    // two digits, the day and the hour are not.
    const std::vector<Placement> rows = {
        {"Frame1", "client", "", {10200, 1200, 3255, 2295}},
        {"Grafico", "client", "", {0, 0, 10215, 4215}},
        {"Command1", "client", "CLOSE", {11760, 3600, 1695, 615}},
        {"Command12", "client", "CLS", {7200, 2640, 855, 615}},
        {"Command8", "client", "SALVA GRAFICO", {10200, 3600, 1455, 615}},
        {"Command5", "client", "Memorizza Porta", {10200, 720, 3255, 495}},
        {"Command4", "client", "Send DatiServer", {8040, 1200, 1575, 615}},
        {"Command3", "client", "START", {4920, 960, 735, 495}},
        {"cmdClose", "client", "CLOSE", {5760, 960, 1335, 495}},
        {"Check1", "client", "Check1", {5520, 0, 1095, 255}},
        {"cmdInitialize", "client", "OPEN", {5760, 240, 1335, 615}},
        {"Command2", "client", "PRESENZA  PIC", {3840, 960, 1095, 495}},
        {"SComsad", "client", "USB PORT", {10200, 0, 3255, 735}},
        {"Command10", "Grafico", "Command10", {8880, 480, 615, 375}},
        {"Label1", "Grafico", "DATA:", {6120, 120, 615, 255}},
        {"LDATA", "Grafico", "7-02-12", {6720, 120, 735, 255}},
        {"LTIME", "Grafico", "9:05", {7680, 120, 1335, 255}},
        {"Label8", "Frame1", "lm35", {2160, 240, 495, 255}},
        {"Label10", "Frame1", "lm335", {2640, 240, 495, 255}},
        {"Label2", "Frame1", "Temp1 (°C)", {120, 480, 855, 255}},
        {"Label3", "Frame1", "Temp2 (°C)", {120, 720, 975, 255}},
        {"Label4", "Frame1", "Temp3 (°C)", {120, 960, 975, 255}},
        {"Label5", "Frame1", "Temp4 (°C)", {120, 1200, 975, 255}},
        {"Label6", "Frame1", "Temp5 (°C)", {120, 1440, 975, 255}},
        {"Label7", "Frame1", "LOG DATA", {120, 1920, 975, 255}},
        {"Check3", "Frame1", "", {1800, 1920, 255, 210}},
        {"TCOM", "SComsad", "COM3", {120, 240, 615, 375}},
        {"Label9", "SComsad", "N.Pack", {1440, 120, 615, 255}},
        {"LNPCK", "SComsad", "0", {1440, 360, 615, 255}},
        {"SCom", "SComsad", "", {840, 240, 495, 375}},
    };
    for (const Placement& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* widget = control<QWidget>(*form, row.name);
        // Geometry is relative to the parent, so the position below means something only once the
        // parent is known to be right.
        EXPECT_EQ(widget->parentWidget(), container(row.container));
        EXPECT_EQ(textOf(widget), row.text);
        const QRect& t = row.twips;
        EXPECT_EQ(widget->geometry(),
                  QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15));
    }
    QWidget* frame = container("Frame1");
    // Channel k + 1 has its row 240 twips below the one before: 480 for the first, 480 + 240 * 4 =
    // 1440 for the fifth, level with Label2 to Label6.
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const int row = 480 + 240 * k;
        QLabel* reading = control<QLabel>(*form, "LTemp", k);
        QCheckBox* plotted = control<QCheckBox>(*form, "Check2", k);
        // Each channel owns a pair in the Checks array, lm35 at the even index and lm335 at the
        // odd one after it. Channel 2 (k = 1) has Checks 2 and 3.
        QCheckBox* lm35 = control<QCheckBox>(*form, "Checks", 2 * k);
        QCheckBox* lm335 = control<QCheckBox>(*form, "Checks", 2 * k + 1);
        for (QWidget* w : std::initializer_list<QWidget*>{reading, plotted, lm35, lm335}) {
            EXPECT_EQ(w->parentWidget(), frame);
        }
        EXPECT_EQ(reading->geometry(), app::twipsRect(960, row, 735, 255));
        EXPECT_EQ(reading->text(), "0.00");
        // Alignment is a set of flags that can hold a vertical part too, so one bit is tested
        // rather than the whole value.
        EXPECT_TRUE(reading->alignment() & Qt::AlignRight);
        EXPECT_EQ(plotted->geometry(), app::twipsRect(1800, row, 255, 255));
        EXPECT_EQ(lm35->geometry(), app::twipsRect(2280, row, 255, 255));
        EXPECT_EQ(lm335->geometry(), app::twipsRect(2640, row, 255, 255));
        // At the start just channel 1 is ticked for plotting, and each channel has its lm35 box
        // ticked.
        EXPECT_EQ(plotted->isChecked(), k == 0);
        EXPECT_TRUE(lm35->isChecked());
        EXPECT_FALSE(lm335->isChecked());
        for (QCheckBox* box : {plotted, lm35, lm335}) {
            // The boxes of all three columns carry the same caption, though they are 255 / 15 = 17
            // pixels wide.
            EXPECT_EQ(box->text(), "Check2");
            EXPECT_FALSE(box->isTristate());
        }
    }
    EXPECT_FALSE(control<QCheckBox>(*form, "Check3")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "Check1")->isChecked());
    // The window is not shown in this test, so isVisible() would be false for everything.
    // isVisibleTo() asks whether the button would appear if its container did.
    EXPECT_FALSE(control<QPushButton>(*form, "Command10")->isVisibleTo(container("Grafico")));
    // The mask drops the vertical flags, so that the horizontal alignment can be compared for
    // equality.
    EXPECT_EQ(control<QLabel>(*form, "LNPCK")->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(control<QLabel>(*form, "Label9")->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
}

TEST_F(Form1Layout, FontsAreThoseOfTheWindowDefinitionAsUsed) {
    start();
#ifdef _WIN32
    // Windows' MS Sans Serif is a bitmap face that does not scale: its outline twin is asked
    // for, and Tahoma stands in where that is missing.
    const char* const sans = "Microsoft Sans Serif";
    const QString sansTwin = QStringLiteral("Tahoma");
#else
    const char* const sans = "MS Sans Serif";
    // Stands in where the face asked for is not installed.
    const QString sansTwin = QStringLiteral("Liberation Sans");
#endif
    struct FontRow {
        const char* name;
        const char* family;
        qreal points;
        bool bold;
    };
    const std::vector<FontRow> fonts = {
        {"Command1", "Times New Roman", 14.25, true},
        {"Command12", "Times New Roman", 8.25, false},
        {"Command8", sans, 8.25, false},
        {"cmdInitialize", sans, 8.25, false},
        {"TCOM", sans, 8.25, false},
        {"LNPCK", sans, 8.25, false},
        {"LTemp_0", "Times New Roman", 8.25, false},
        {"Label7", "Times New Roman", 8.25, false},
        {"LTIME", sans, 8.25, false},
    };
    for (const FontRow& row : fonts) {
        SCOPED_TRACE(row.name);
        const QWidget* widget = control<QWidget>(*form, row.name);
        // QFont returns the family that was requested, whether or not it is installed. QFontInfo
        // further down tells which face is really used.
        EXPECT_EQ(widget->font().family(), row.family);
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), row.points);
        EXPECT_EQ(widget->font().bold(), row.bold);
        // What is painted: the named face where it is installed, else its metric twin.
        const QString used = QFontInfo(widget->font()).family();
        // The name is wrapped in a QString because comparing two char pointers would compare
        // addresses, not letters.
        const QString twin = QString::fromLatin1(row.family) == "Times New Roman"
                                 ? QStringLiteral("Liberation Serif")
                                 : sansTwin;
        EXPECT_TRUE(used == row.family || used == twin) << used.toStdString();
        // Bold has to survive a substitution as well.
        EXPECT_EQ(QFontInfo(widget->font()).bold(), row.bold);
    }
    EXPECT_EQ(control<app::LineControl>(*form, "Line2")->line(), QLine(144, 16, 144, 112));
    EXPECT_EQ(control<app::LineControl>(*form, "Line1")->line(), QLine(8, 120, 200, 120));
}

#ifndef _WIN32
// The board is played on a pseudo-terminal, which Windows does not have.
// Every label's text, found in the pixels the shown window paints, in the colour the window
// definition gives it: when the window starts, and again once a frame has filled the readings,
// the counter and the clock labels with texts of their own.
TEST_F(Form1Layout, TextsArePaintedInTheirColoursAtStartAndAfterReadings) {
    // Declared before the window starts, since startOn() types its path into the port field and
    // OPEN uses it later.
    PtyPair board;
    app::Form1& f = startOn(board);
    f.showCentred();
    // Taken from the palette because this colour depends on the platform's style, unlike the fixed
    // ones below.
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    const QColor blue(0, 0, 255);
    const QColor orange(255, 128, 0);
    const QColor teal(0, 192, 192);
    struct LabelLook {
        const char* name;
        QColor ink;
        bool opaque; // the chart's labels let it show through; all others fill their background
    };
    const std::vector<LabelLook> looks = {
        {"Label1", blue, false},
        {"LDATA", blue, false},
        {"LTIME", blue, false},
        {"Label8", blue, true},
        {"Label10", blue, true},
        {"Label2", QColor(192, 0, 0), true},
        {"Label3", QColor(0, 0, 192), true},
        {"Label4", QColor(0, 128, 0), true},
        {"Label5", orange, true},
        {"Label6", teal, true},
        {"LTemp_0", buttonText, true},
        {"LTemp_1", buttonText, true},
        {"LTemp_2", buttonText, true},
        {"LTemp_3", orange, true},
        {"LTemp_4", teal, true},
        {"Label7", QColor(0, 0, 0), true},
        {"Label9", buttonText, true},
        {"LNPCK", buttonText, true},
    };
    for (const LabelLook& look : looks) {
        // A label that does not fill its background lets the chart behind it show through.
        EXPECT_EQ(control<QLabel>(f, look.name)->autoFillBackground(), look.opaque) << look.name;
    }
    // Paints the whole client area and looks for the ink where the label stands, so the check
    // covers what reaches the screen, not just the palette setting. The word passed in tells the
    // two rounds apart when one fails.
    const auto expectInks = [&](const char* when) {
        for (const LabelLook& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " " + when);
            const QColor painted = paintedInk(*f.centralWidget(), *control<QLabel>(f, look.name));
            EXPECT_TRUE(sameInk(painted, look.ink)) << "painted " << painted.name().toStdString()
                                                    << ", not " << look.ink.name().toStdString();
        }
    };
    expectInks("at start");

    f.cmdInitialize_Click();
    // Without an open port the frame would never be read and the second round would repeat the
    // first, so the test stops here.
    ASSERT_TRUE(f.port().isOpen());
    control<QCheckBox>(f, "Check3")->setChecked(true);
    // The bytes have to have arrived before the receive handler runs, because it is called
    // directly below instead of waiting for its 300 ms timer.
    ASSERT_TRUE(board.writeAndSettle(sensorFrame({61, 600, 300, 1023, 6553})));
    f.tmrReceive_Timer();
    // Another date and time, so that both clock labels change their text.
    clock.set(2012, 2, 8, 10, 30, 0);
    f.TimerData_Timer();
    std::vector<QString> shown;
    for (const char* name :
         {"LTemp_0", "LTemp_1", "LTemp_2", "LTemp_3", "LTemp_4", "LNPCK", "LDATA", "LTIME"}) {
        shown.push_back(control<QLabel>(f, name)->text());
    }
    // Asserted before the second round, to be sure it looks at new texts. The readings are the
    // sent values times 500 / 1024: 61 gives 29.785, shown as 29.79, and 1023 gives 499.51. The
    // fifth, 6553, gives 3199.71 and is not cut to a range. LNPCK has counted one frame.
    ASSERT_EQ(shown, (std::vector<QString>{"29.79", "292.97", "146.48", "499.51", "3199.71", "1",
                                           "8-02-12", "10:30"}));
    expectInks("after a frame");
}
#endif

TEST_F(Form1Layout, IsAFixedToolWindowWithOneMenuCommand) {
    app::Form1& f = start();
    f.showCentred();
    EXPECT_EQ(f.windowTitle(), "Vestalumen Ver 1.6");
    const Qt::WindowFlags flags = f.windowFlags();
    // Window types share bits, and Qt::Tool contains those of a dialog, so the type is masked out
    // and compared as a whole. The hints are separate bits and can be tested singly.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.centralWidget()->size(), QSize(906, 284));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    // Equal minimum and maximum sizes pin the window, so this request must leave the client area
    // unchanged.
    f.resize(1200, 600);
    EXPECT_EQ(f.centralWidget()->size(), QSize(906, 284));

    const QList<QAction*> items = f.menuBar()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0], control<QAction>(f, "Info"));
    EXPECT_EQ(items[0]->text(), "&Info");
    // No submenu: the item in the menu bar is itself the command.
    EXPECT_EQ(items[0]->menu(), nullptr);

    const QIcon icon = f.windowIcon();
    // List equality depends on order, so the 32-pixel picture has to come first.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16)}));
    for (const QSize& size : icon.availableSizes()) {
        // Asked for at a size the icon holds, because scaling could blend in further colours and
        // upset the count below.
        const QImage picture = icon.pixmap(size).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Fully transparent pixels are not seen, so their colour values do not count.
                if (qAlpha(picture.pixel(x, y)) != 0) {
                    colours.insert(picture.pixel(x, y));
                }
            }
        }
        EXPECT_LE(colours.size(), 16);
        EXPECT_GE(colours.size(), 4) << "a picture, not a blank";
    }
}

TEST_F(Form1Layout, TheChartCoversTheSevenControlsInsideItsRectangle) {
    app::Form1& f = start();
    f.showCentred();
    QWidget* client = f.centralWidget();
    QWidget* chart = control<chart::PictureBox>(f, "Grafico");
    for (const char* name :
         {"Command12", "Command4", "Command3", "cmdClose", "Check1", "cmdInitialize", "Command2"}) {
        SCOPED_TRACE(name);
        QWidget* covered = control<QWidget>(f, name);
        // Being covered by a sibling does not make a widget invisible to Qt, so these controls
        // count as visible although the chart hides them.
        EXPECT_TRUE(covered->isVisible());
        // Both positions are in client coordinates, as these controls are direct children of the
        // client. childAt() returns the innermost widget at a point, which may be something inside
        // the chart rather than the chart itself, hence the ancestor check.
        QWidget* onTop = client->childAt(covered->geometry().center());
        ASSERT_NE(onTop, nullptr);
        EXPECT_TRUE(onTop == chart || chart->isAncestorOf(onTop));
    }
    // Nothing covers the controls outside the chart.
    for (const char* name : {"Command1", "Command8"}) {
        QWidget* uncovered = control<QWidget>(f, name);
        // The centre is a sound probe even for Command8, whose left edge at 10200 / 15 = 680
        // shares one pixel column with the 681-pixel-wide chart.
        EXPECT_EQ(client->childAt(uncovered->geometry().center()), uncovered) << name;
    }
}

TEST_F(Form1Layout, FocusStartsOnCloseAndTabWalksTheOrder) {
    app::Form1& f = start();
    f.showCentred();
    QApplication::setActiveWindow(&f);
    // Keyboard focus belongs to the active window, and activation may take a moment, so the focus
    // checks wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(QApplication::focusWidget(), control<QPushButton>(f, "Command1"));

    // A full circle that ends where it began, on Command1. Controls hidden behind the chart are
    // still stops, while Command10 is missing because it is not visible.
    const QStringList expected = {
        "TCOM",     "Command2", "cmdInitialize", "Check1",    "cmdClose", "Command3", "Command4",
        "Command5", "Grafico",  "Command8",      "Command12", "Check2_0", "Check2_1", "Check2_2",
        "Check2_3", "Check2_4", "Check3",        "Checks_0",  "Checks_1", "Checks_2", "Checks_3",
        "Checks_4", "Checks_5", "Checks_6",      "Checks_7",  "Checks_8", "Checks_9", "Command1"};
    for (const QString& next : expected) {
        // Each key goes to the widget that has the focus now, so one wrong stop shifts the ones
        // after it. The first failure is the one to look at.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(f, next))
            << "got " << QApplication::focusWidget()->objectName().toStdString() << ", not "
            << next.toStdString();
    }
}

// Periods are in milliseconds. The states are those left by Form_Load, read before the test lets
// an event loop run. An inactive timer keeps its interval, so the last two rows can check it as
// well.
TEST_F(Form1Layout, TimersHaveTheirPeriodsAndStates) {
    app::Form1& f = start();
    struct TimerRow {
        const char* name;
        int period;
        bool enabled;
    };
    for (const TimerRow& row : std::vector<TimerRow>{{"TimerPorta", 2000, true},
                                                     {"tmrReceive", 300, true},
                                                     {"TimerData", 30000, true},
                                                     {"Timer1", 30000, true},
                                                     {"TimerRispostaInterrogazione", 200, false},
                                                     {"TimerInvioChar", 1, false}}) {
        SCOPED_TRACE(row.name);
        const QTimer* timer = control<QTimer>(f, row.name);
        EXPECT_EQ(timer->interval(), row.period);
        EXPECT_EQ(timer->isActive(), row.enabled);
    }
}

} // namespace
} // namespace vesta::test
