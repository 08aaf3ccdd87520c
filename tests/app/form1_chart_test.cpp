#include "chart/chart_frame.h"
#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "tests/app/form1_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QtTest/QTest>

namespace vesta::test {
namespace {

const QColor kBlack(0, 0, 0);
const QColor kGrey(177, 177, 177);
const QColor kBackground(249, 249, 249);

// The chart as a user drives it: clicks on the sensor-type boxes, CLS, and points from frames.
class Form1Chart : public Form1Test {
protected:
    QColor at(int x, int y) const { return chartImage().pixelColor(x, y); }

    // A user's click on a box, which the toolkit turns into the box's click event.
    void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, 8)); }

    // Where channel 1's point for this temperature lands at the start of acquisition.
    QPoint pointAt(float val, bool lm335) const {
        const auto where = chart::pointPosition(0.0f, val, lm335, 100);
        return {static_cast<int>(std::nearbyint(where->x)),
                static_cast<int>(std::nearbyint(where->row))};
    }
};

TEST_F(Form1Chart, StartsWithTheLm35Frame) {
    start();
    EXPECT_FALSE(form->anyLm335());
    EXPECT_EQ(at(46, 100), kBlack);         // y axis
    EXPECT_EQ(at(300, 261), kBlack);        // x axis
    EXPECT_EQ(at(300, 237), kGrey);         // grid at 10 °C
    EXPECT_NE(at(300, 206), kGrey);         // no lm335 grid row
    EXPECT_EQ(at(3, 3), QColor(Qt::white)); // the small white background picture
}

TEST_F(Form1Chart, ChoosingLm335UnticksItsPartnerSwitchesTheScaleAndErasesPoints) {
    start();
    form->show();
    form->Punto(0.0f, 50.0f);
    const QPoint old = pointAt(50.0f, false);
    ASSERT_EQ(at(old.x(), old.y()), chart::channelColour(1));

    click(control<QCheckBox>(*form, "Checks", 3));
    EXPECT_TRUE(control<QCheckBox>(*form, "Checks", 3)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "Checks", 2)->isChecked());
    EXPECT_TRUE(form->anyLm335());
    EXPECT_NE(at(old.x(), old.y()), chart::channelColour(1)) << "points are erased";
    EXPECT_EQ(at(300, 206), kGrey); // 0 °C grid row of the lm335 scale
    EXPECT_NE(at(300, 237), kGrey); // the lm35 one is gone

    // A second lm335 channel keeps the mode but still starts the chart afresh.
    form->Punto(0.0f, 50.0f);
    click(control<QCheckBox>(*form, "Checks", 5));
    EXPECT_TRUE(form->anyLm335());
    const QPoint lm335Point = pointAt(50.0f, true);
    EXPECT_NE(at(lm335Point.x(), lm335Point.y()), chart::channelColour(1));
}

TEST_F(Form1Chart, UntickingTheOnlyLm335BoxReturnsToLm35) {
    start();
    form->show();
    click(control<QCheckBox>(*form, "Checks", 3));
    ASSERT_TRUE(form->anyLm335());
    click(control<QCheckBox>(*form, "Checks", 3));
    EXPECT_FALSE(control<QCheckBox>(*form, "Checks", 3)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "Checks", 2)->isChecked())
        << "the channel is left with no type";
    EXPECT_FALSE(form->anyLm335());
    EXPECT_EQ(at(300, 237), kGrey);
    EXPECT_NE(at(300, 206), kGrey);
}

TEST_F(Form1Chart, ClsLeavesTheSurfaceBareAndPointsStillLand) {
    start();
    form->Command12_Click();
    EXPECT_EQ(at(46, 100), kBackground);
    EXPECT_EQ(at(300, 261), kBackground);
    EXPECT_EQ(at(3, 3), QColor(Qt::white));
    clock.set(2012, 2, 7, 10, 20, 0); // 75 minutes after the start at 9:05
    form->VisVMedio(25.0f);
    // x = 47 + 586 * 75 / 300 = 193.5, half to even 194; 25 degrees: 237 - 59.25 + 25 = 202.75.
    EXPECT_EQ(at(194, 203), chart::channelColour(1));
}

TEST_F(Form1Chart, VisVMedioCountsOnAcrossMidnight) {
    clock.set(2012, 2, 7, 20, 0, 0);
    start();
    clock.set(2012, 2, 8, 0, 0, 0); // 240 minutes after the start
    form->VisVMedio2(25.0f);
    // x = 47 + 586 * 240 / 300 = 515.8.
    EXPECT_EQ(at(516, 203), chart::channelColour(2));
}

TEST_F(Form1Chart, EachPlottingOperationUsesItsChannelColour) {
    start();
    form->Command12_Click();
    const std::array<void (app::Form1::*)(float, float), 5> operations = {
        &app::Form1::Punto, &app::Form1::Punto2, &app::Form1::Punto3, &app::Form1::Punto4,
        &app::Form1::Punto5};
    for (int k = 0; k < 5; ++k) {
        const float val = 10.0f + 15.0f * static_cast<float>(k);
        (form.get()->*operations[k])(0.0f, val);
        const QPoint p = pointAt(val, false);
        EXPECT_EQ(at(p.x(), p.y()), chart::channelColour(k + 1)) << "channel " << k + 1;
    }
}

} // namespace
} // namespace vesta::test
