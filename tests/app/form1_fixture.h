#pragma once

#include "app/controls.h"
#include "app/form1.h"
#include "chart/picture_box.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_port_name_store.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/window_parts.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace vesta::test {

// The five reading labels, channel 1 first.
inline std::array<QLabel*, 5> readingLabels(const app::Form1& window) {
    std::array<QLabel*, 5> labels{};
    for (int k = 0; k < 5; ++k) {
        labels[static_cast<std::size_t>(k)] = control<QLabel>(window, "LTemp", k);
    }
    return labels;
}

// A real Form1 on the offscreen platform, started in a fresh working directory with a fixed
// clock, a port-name store in memory and a message box that only records.
class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_workDir.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_workDir.path());
    }

    void TearDown() override {
        form.reset();
        QDir::setCurrent(m_previousDir);
    }

    // Builds the window with the platform's own serial port and runs its start-up.
    app::Form1& start() {
        form =
            std::make_unique<app::Form1>(link::makeSystemSerialPort(), clock, messages, portNames,
                                         &link::listSystemSerialPorts, waitingLinesFolder);
        form->Form_Load();
        return *form;
    }

    // Starts the window with the board's terminal typed in as the port name.
    app::Form1& startOn(const PtyPair& board) {
        EXPECT_TRUE(board.isOpen()) << "no pseudo-terminal for the board";
        app::Form1& window = start();
        control<QLineEdit>(window, "TCOM")->setText(QString::fromStdString(board.slavePath()));
        return window;
    }

    QString workPath(const QString& name) const { return m_workDir.filePath(name); }

    // What the tests look at most: the port square's colour and the chart's picture.
    QColor indicator() const { return control<app::ShapeControl>(*form, "SCom")->fillColor(); }
    const QImage& chartImage() const {
        return control<chart::PictureBox>(*form, "Grafico")->surface().image();
    }

    FixedClock clock{QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0))};
    RecordingMessageBox messages;
    MemoryPortNameStore portNames;
    std::unique_ptr<app::Form1> form;
    // Where the window keeps log lines that wait; nowhere unless a test names a folder.
    QString waitingLinesFolder;

private:
    QTemporaryDir m_workDir;
    QString m_previousDir;
};

} // namespace vesta::test
