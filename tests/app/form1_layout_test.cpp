#include "app/controls.h"
#include "chart/picture_box.h"
#include "tests/app/form1_fixture.h"
#include "tests/support/label_ink.h"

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

struct Placement {
    const char* name;
    QWidget* widget;
    QWidget* parent;
    QString text;
    QRect twips; // left, top, width, height in twips
};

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

class Form1Layout : public Form1Test {};

TEST_F(Form1Layout, EveryControlStandsAtItsPlaceWithItsText) {
    app::Form1& f = start();
    QWidget* client = f.centralWidget();
    const std::vector<Placement> rows = {
        {"Frame1", f.Frame1, client, "", {10200, 1200, 3255, 2295}},
        {"Grafico", f.Grafico, client, "", {0, 0, 10215, 4215}},
        {"Command1", f.Command1, client, "CLOSE", {11760, 3600, 1695, 615}},
        {"Command12", f.Command12, client, "CLS", {7200, 2640, 855, 615}},
        {"Command8", f.Command8, client, "SALVA GRAFICO", {10200, 3600, 1455, 615}},
        {"Command5", f.Command5, client, "Memorizza Porta", {10200, 720, 3255, 495}},
        {"Command4", f.Command4, client, "Send DatiServer", {8040, 1200, 1575, 615}},
        {"Command3", f.Command3, client, "START", {4920, 960, 735, 495}},
        {"cmdClose", f.cmdClose, client, "CLOSE", {5760, 960, 1335, 495}},
        {"Check1", f.Check1, client, "Check1", {5520, 0, 1095, 255}},
        {"cmdInitialize", f.cmdInitialize, client, "OPEN", {5760, 240, 1335, 615}},
        {"Command2", f.Command2, client, "PRESENZA  PIC", {3840, 960, 1095, 495}},
        {"SComsad", f.SComsad, client, "USB PORT", {10200, 0, 3255, 735}},
        {"Command10", f.Command10, f.Grafico->canvas(), "Command10", {8880, 480, 615, 375}},
        {"Label1", f.Label1, f.Grafico->canvas(), "DATA:", {6120, 120, 615, 255}},
        {"LDATA", f.LDATA, f.Grafico->canvas(), "7-02-12", {6720, 120, 735, 255}},
        {"LTIME", f.LTIME, f.Grafico->canvas(), "9:05", {7680, 120, 1335, 255}},
        {"Label8", f.Label8, f.Frame1, "lm35", {2160, 240, 495, 255}},
        {"Label10", f.Label10, f.Frame1, "lm335", {2640, 240, 495, 255}},
        {"Label2", f.ChannelCaptions[0], f.Frame1, "Temp1 (°C)", {120, 480, 855, 255}},
        {"Label3", f.ChannelCaptions[1], f.Frame1, "Temp2 (°C)", {120, 720, 975, 255}},
        {"Label4", f.ChannelCaptions[2], f.Frame1, "Temp3 (°C)", {120, 960, 975, 255}},
        {"Label5", f.ChannelCaptions[3], f.Frame1, "Temp4 (°C)", {120, 1200, 975, 255}},
        {"Label6", f.ChannelCaptions[4], f.Frame1, "Temp5 (°C)", {120, 1440, 975, 255}},
        {"Label7", f.Label7, f.Frame1, "LOG DATA", {120, 1920, 975, 255}},
        {"Check3", f.Check3, f.Frame1, "", {1800, 1920, 255, 210}},
        {"TCOM", f.TCOM, f.SComsad, "COM3", {120, 240, 615, 375}},
        {"Label9", f.Label9, f.SComsad, "N.Pack", {1440, 120, 615, 255}},
        {"LNPCK", f.LNPCK, f.SComsad, "0", {1440, 360, 615, 255}},
        {"SCom", f.SCom, f.SComsad, "", {840, 240, 495, 375}},
    };
    for (const Placement& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.widget, nullptr);
        EXPECT_EQ(row.widget->parentWidget(), row.parent);
        EXPECT_EQ(textOf(row.widget), row.text);
        const QRect& t = row.twips;
        EXPECT_EQ(row.widget->geometry(),
                  QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15));
    }
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const int row = 480 + 240 * k;
        EXPECT_EQ(f.LTemp[k]->geometry(), app::twipsRect(960, row, 735, 255));
        EXPECT_EQ(f.LTemp[k]->text(), "0.00");
        EXPECT_TRUE(f.LTemp[k]->alignment() & Qt::AlignRight);
        EXPECT_EQ(f.Check2[k]->geometry(), app::twipsRect(1800, row, 255, 255));
        EXPECT_EQ(f.Checks[2 * k]->geometry(), app::twipsRect(2280, row, 255, 255));
        EXPECT_EQ(f.Checks[2 * k + 1]->geometry(), app::twipsRect(2640, row, 255, 255));
        EXPECT_EQ(f.Check2[k]->isChecked(), k == 0);
        EXPECT_TRUE(f.Checks[2 * k]->isChecked());
        EXPECT_FALSE(f.Checks[2 * k + 1]->isChecked());
    }
    EXPECT_FALSE(f.Check3->isChecked());
    EXPECT_FALSE(f.Check1->isChecked());
    EXPECT_FALSE(f.Command10->isVisibleTo(f.Grafico->canvas()));
    EXPECT_EQ(f.LNPCK->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(f.Label9->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(Form1Layout, FontsAndColoursAreThoseOfTheWindowDefinition) {
    app::Form1& f = start();
    struct FontRow {
        const char* name;
        QWidget* widget;
        const char* family;
        qreal points;
        bool bold;
    };
    const std::vector<FontRow> fonts = {
        {"Command1", f.Command1, "Times New Roman", 14.25, true},
        {"Command12", f.Command12, "Times New Roman", 8.25, false},
        {"Command8", f.Command8, "MS Sans Serif", 8.25, false},
        {"cmdInitialize", f.cmdInitialize, "MS Sans Serif", 8.25, false},
        {"TCOM", f.TCOM, "MS Sans Serif", 8.25, false},
        {"LNPCK", f.LNPCK, "MS Sans Serif", 8.25, false},
        {"LTemp(0)", f.LTemp[0], "Times New Roman", 8.25, false},
        {"Label7", f.Label7, "Times New Roman", 8.25, false},
        {"LTIME", f.LTIME, "MS Sans Serif", 8.25, false},
    };
    for (const FontRow& row : fonts) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.widget->font().family(), row.family);
        EXPECT_DOUBLE_EQ(row.widget->font().pointSizeF(), row.points);
        EXPECT_EQ(row.widget->font().bold(), row.bold);
        // What is painted: the named face where it is installed, else its metric twin.
        const QString used = QFontInfo(row.widget->font()).family();
        const QString twin = QString::fromLatin1(row.family) == "Times New Roman"
                                 ? QStringLiteral("Liberation Serif")
                                 : QStringLiteral("Liberation Sans");
        EXPECT_TRUE(used == row.family || used == twin) << used.toStdString();
        EXPECT_EQ(QFontInfo(row.widget->font()).bold(), row.bold);
    }

    // The colour each text is painted in, as the window shows it.
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    const std::vector<std::pair<QLabel*, QColor>> inks = {
        {f.ChannelCaptions[0], QColor(192, 0, 0)},
        {f.ChannelCaptions[1], QColor(0, 0, 192)},
        {f.ChannelCaptions[2], QColor(0, 128, 0)},
        {f.ChannelCaptions[3], QColor(255, 128, 0)},
        {f.ChannelCaptions[4], QColor(0, 192, 192)},
        {f.LTemp[3], QColor(255, 128, 0)},
        {f.LTemp[4], QColor(0, 192, 192)},
        {f.LTemp[0], buttonText},
        {f.Label7, QColor(0, 0, 0)},
        {f.Label8, QColor(0, 0, 255)},
        {f.Label10, QColor(0, 0, 255)},
        {f.LDATA, QColor(0, 0, 255)},
        {f.Label1, QColor(0, 0, 255)},
    };
    for (const auto& [label, expected] : inks) {
        SCOPED_TRACE(label->text().toStdString());
        const QColor painted = paintedInk(*f.centralWidget(), *label);
        EXPECT_LE(std::abs(painted.red() - expected.red()), kInkTolerance)
            << painted.name().toStdString();
        EXPECT_LE(std::abs(painted.green() - expected.green()), kInkTolerance)
            << painted.name().toStdString();
        EXPECT_LE(std::abs(painted.blue() - expected.blue()), kInkTolerance)
            << painted.name().toStdString();
    }
    // The clock labels let the chart show through; the frame's labels are opaque.
    EXPECT_FALSE(f.LTIME->autoFillBackground());
    EXPECT_FALSE(f.Label1->autoFillBackground());
    EXPECT_TRUE(f.Label7->autoFillBackground());
    EXPECT_EQ(f.Line2->line(), QLine(144, 16, 144, 112));
    EXPECT_EQ(f.Line1->line(), QLine(8, 120, 200, 120));
}

TEST_F(Form1Layout, IsAFixedToolWindowWithOneMenuCommand) {
    app::Form1& f = start();
    f.showCentred();
    EXPECT_EQ(f.windowTitle(), "Vestalumen Ver 1.6");
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.centralWidget()->size(), QSize(906, 284));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    f.resize(1200, 600);
    EXPECT_EQ(f.centralWidget()->size(), QSize(906, 284));

    const QList<QAction*> items = f.menuBar()->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0], f.Info);
    EXPECT_EQ(items[0]->text(), "&Info");
    EXPECT_EQ(items[0]->menu(), nullptr);

    const QIcon icon = f.windowIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16)}));
    for (const QSize& size : icon.availableSizes()) {
        const QImage picture = icon.pixmap(size).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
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
    for (QWidget* covered : std::vector<QWidget*>{f.Command12, f.Command4, f.Command3, f.cmdClose,
                                                  f.Check1, f.cmdInitialize, f.Command2}) {
        SCOPED_TRACE(textOf(covered).toStdString());
        EXPECT_TRUE(covered->isVisible());
        QWidget* onTop = client->childAt(covered->geometry().center());
        ASSERT_NE(onTop, nullptr);
        EXPECT_TRUE(onTop == f.Grafico || f.Grafico->isAncestorOf(onTop));
    }
    // Nothing covers the controls outside the chart.
    EXPECT_EQ(client->childAt(f.Command1->geometry().center()), f.Command1);
    EXPECT_EQ(client->childAt(f.Command8->geometry().center()), f.Command8);
}

TEST_F(Form1Layout, FocusStartsOnCloseAndTabWalksTheOrder) {
    app::Form1& f = start();
    f.showCentred();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    EXPECT_EQ(QApplication::focusWidget(), f.Command1);

    std::vector<QWidget*> expected = {f.TCOM,     f.Command2, f.cmdInitialize, f.Check1,
                                      f.cmdClose, f.Command3, f.Command4,      f.Command5,
                                      f.Grafico,  f.Command8, f.Command12};
    expected.insert(expected.end(), f.Check2.begin(), f.Check2.end());
    expected.push_back(f.Check3);
    expected.insert(expected.end(), f.Checks.begin(), f.Checks.end());
    expected.push_back(f.Command1);
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "got " << QApplication::focusWidget()->metaObject()->className();
    }
}

TEST_F(Form1Layout, TimersHaveTheirPeriodsAndStates) {
    app::Form1& f = start();
    struct TimerRow {
        const char* name;
        QTimer* timer;
        int period;
        bool enabled;
    };
    for (const TimerRow& row :
         std::vector<TimerRow>{{"TimerPorta", f.TimerPorta, 2000, true},
                               {"tmrReceive", f.tmrReceive, 300, true},
                               {"TimerData", f.TimerData, 30000, true},
                               {"Timer1", f.Timer1, 30000, true},
                               {"TimerRisposta...", f.TimerRispostaInterrogazione, 200, false},
                               {"TimerInvioChar", f.TimerInvioChar, 1, false}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.timer->interval(), row.period);
        EXPECT_EQ(row.timer->isActive(), row.enabled);
    }
}

} // namespace
} // namespace vesta::test
