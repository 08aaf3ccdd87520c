// The stored port name in the real registry under Wine. check_port_registry.cmake runs these one
// at a time, with Wine's reg.exe looking at the registry from outside between them; by themselves
// they only store and read back through the window.

#include "app/fonts.h"
#include "app/form1.h"
#include "app/port_name_store.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/window_parts.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

namespace vesta::test {
namespace {

class PortRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_workDir.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_workDir.path());
        form = std::make_unique<app::Form1>(link::makeSystemSerialPort(), clock, messages, store);
        form->Form_Load();
    }
    void TearDown() override {
        form.reset();
        QDir::setCurrent(m_previousDir);
    }

    FixedClock clock{QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0))};
    RecordingMessageBox messages;
    app::SettingsPortNameStore store;
    std::unique_ptr<app::Form1> form;

private:
    QTemporaryDir m_workDir;
    QString m_previousDir;
};

// The name typed into the box, stored by a click of Memorizza Porta.
TEST_F(PortRegistry, MemorizzaPortaStoresTheTypedName) {
    const QString name = qEnvironmentVariable("VESTA_PORT_NAME");
    ASSERT_FALSE(name.isEmpty()) << "VESTA_PORT_NAME names the port to store";
    control<QLineEdit>(*form, "TCOM")->setText(name);
    form->Command5_Click();
    EXPECT_TRUE(messages.shown.empty());
}

// What the registry holds is in the box once the window has started.
TEST_F(PortRegistry, StartUpShowsTheStoredName) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("VESTA_PORT_NAME"));
    EXPECT_EQ(control<QLineEdit>(*form, "TCOM")->text(), qEnvironmentVariable("VESTA_PORT_NAME"));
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
