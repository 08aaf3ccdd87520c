#include "app/clock_labels.h"
#include "tests/app/form1_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest/QTest>

namespace vesta::test {
namespace {

struct ClockCase {
    QDateTime at;
    const char* time;
    const char* date;

    friend void PrintTo(const ClockCase& c, std::ostream* out) {
        *out << c.at.toString(Qt::ISODate).toStdString();
    }
};

class Form1Clock : public Form1Test, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(Form1Clock, LabelsShowHourMinuteAndShortDate) {
    const ClockCase& c = GetParam();
    app::Form1& f = start();
    clock.set(c.at);
    f.TimerData_Timer();
    EXPECT_EQ(control<QLabel>(f, "LTIME")->text(), c.time);
    EXPECT_EQ(control<QLabel>(f, "LDATA")->text(), c.date);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Form1Clock,
    ::testing::Values(ClockCase{QDateTime(QDate(2012, 2, 7), QTime(9, 5, 59)), "9:05", "7-02-12"},
                      ClockCase{QDateTime(QDate(2024, 12, 31), QTime(23, 59)), "23:59", "31-12-24"},
                      ClockCase{QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "0:00", "1-01-00"},
                      ClockCase{QDateTime(QDate(2009, 10, 15), QTime(0, 7)), "0:07", "15-10-09"}),
    [](const ::testing::TestParamInfo<ClockCase>& row) {
        return "At" + row.param.at.toString("yyyyMMddTHHmm").toStdString();
    });

TEST_F(Form1Clock, StartUpReplacesThePlaceholderAndTheTimerRefreshes) {
    app::Form1& f = start();
    EXPECT_EQ(control<QLabel>(f, "LTIME")->text(), "9:05");
    EXPECT_EQ(control<QLabel>(f, "LDATA")->text(), "7-02-12");
    clock.set(2012, 2, 7, 9, 6, 0);
    // The timer's own tick, sped up, does the refresh.
    control<QTimer>(f, "TimerData")->start(5);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return control<QLabel>(f, "LTIME")->text() == "9:06"; }, 5000));
}

TEST_F(Form1Clock, TheAboutBoxShowsOurTextAndAddress) {
    app::Form1& f = start();
    control<QAction>(f, "Info")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Vestalumen PC -Mareluce -");
    EXPECT_EQ(messages.shown[0].title, QString::fromLatin1(app::kAboutTitle));
    EXPECT_TRUE(messages.shown[0].title.startsWith("https://"));
    EXPECT_EQ(messages.shown[0].icon, app::MessageBox::Icon::Information);
}

TEST_F(Form1Clock, AStoreThatRefusesIsToldOncePerClick) {
    app::Form1& f = start();
    portNames.refuseWrites = true;
    f.Command5_Click();
    f.Command5_Click();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].icon, app::MessageBox::Icon::Warning);
    EXPECT_EQ(messages.shown[0].title, "Vestalumen");
    EXPECT_EQ(control<QLineEdit>(f, "TCOM")->text(), "COM3");
}

#ifndef _WIN32
// On Windows the store is the registry, which every test in the Wine prefix shares and which no
// folder of a test's own can stand in for; app.port_registry checks it there from outside.
// The real per-user store, kept in a temporary folder of the test's own.
class SettingsStore : public Form1Test {
protected:
    void SetUp() override {
        Form1Test::SetUp();
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    }

    // A new window on the real store, as the next run of the program would see it.
    app::Form1& restart() {
        form = std::make_unique<app::Form1>(link::makeSystemSerialPort(), clock, messages, real);
        form->Form_Load();
        return *form;
    }

    QString configPath() const { return m_config.path(); }

    app::SettingsPortNameStore real;

private:
    QTemporaryDir m_config;
};

TEST_F(SettingsStore, NothingStoredGivesCom3) {
    EXPECT_EQ(real.read(), "COM3");
    EXPECT_EQ(control<QLineEdit>(restart(), "TCOM")->text(), "COM3");
}

TEST_F(SettingsStore, WhatIsStoredComesBackUnchangedAtTheNextStart) {
    for (const QString& name : {QString(), QStringLiteral("  /dev/ttyUSB0  "),
                                QStringLiteral("/dev/ttyACM0"), QStringLiteral("COM12")}) {
        SCOPED_TRACE(name.toStdString());
        app::Form1& f = restart();
        control<QLineEdit>(f, "TCOM")->setText(name);
        f.Command5_Click();
        EXPECT_EQ(control<QLineEdit>(restart(), "TCOM")->text(), name);
    }
    // Only the last of several stores is kept, under the one key of the one section.
    QSettings raw(QStringLiteral("VestaLink"), QStringLiteral("VestaLink"));
    EXPECT_EQ(raw.childGroups(), QStringList{"VestaLink"});
    EXPECT_EQ(raw.value("VestaLink/PORTA").toString(), "COM12");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsStore, AStoreThatCannotBeWrittenSaysSo) {
    // The store's folder name is taken by a regular file, so nothing can be written there.
    QFile blocker(configPath() + "/VestaLink");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app::Form1& f = restart();
    control<QLineEdit>(f, "TCOM")->setText(QStringLiteral("/dev/ttyUSB0"));
    f.Command5_Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(control<QLineEdit>(f, "TCOM")->text(), "/dev/ttyUSB0");
}
#endif

} // namespace
} // namespace vesta::test

namespace vesta::test {
namespace {

// The real modal box once, closed by a timer the way a user's OK would close it.
TEST(RealMessageBox, ShowsModallyAndReturnsWhenClosed) {
    QWidget owner;
    app::QtMessageBox box(&owner);
    QString seenText;
    QString seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer::singleShot(50, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        seenText = shown->text();
        seenTitle = shown->windowTitle();
        seenIcon = shown->icon();
        buttons = static_cast<int>(shown->buttons().size());
        shown->button(QMessageBox::Ok)->click();
    });
    box.show(QString::fromLatin1(app::kAboutText), QString::fromLatin1(app::kAboutTitle),
             app::MessageBox::Icon::Information);
    EXPECT_EQ(seenText, "Vestalumen PC -Mareluce -");
    EXPECT_EQ(seenTitle, QString::fromLatin1(app::kAboutTitle));
    EXPECT_EQ(seenIcon, QMessageBox::Information);
    EXPECT_EQ(buttons, 1);
}

} // namespace
} // namespace vesta::test
