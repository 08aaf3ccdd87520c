// The real window on the platform's own screen, at whatever scale the screen has, with a fixed
// clock and no board: it writes what its two picture operations save, the chart as SALVA
// GRAFICO saves it and the capture of the whole window, into the working folder. Run at several
// screen scales, both files must come out byte for byte the same.
//
// Usage: window_pictures CAPTURE_NAME
// It prints the screen's scale and the window's client size in device pixels.

#include "app/controls.h"
#include "app/fonts.h"
#include "app/form1.h"
#include "chart/picture_box.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_port_name_store.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/window_parts.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_pictures CAPTURE_NAME\n");
        return 2;
    }
    const QString captureName = QString::fromLocal8Bit(argv[1]);
    vesta::app::installFontSubstitutions();
    vesta::test::FixedClock clock(QDateTime(QDate(2012, 2, 7), QTime(9, 5, 0)));
    vesta::test::RecordingMessageBox messages;
    vesta::test::MemoryPortNameStore portNames;
    // The mouse away from the window, so that no control is drawn as hovered.
    QCursor::setPos(0, 0);
    vesta::app::Form1 form(vesta::link::makeSystemSerialPort(), clock, messages, portNames,
                           [] { return std::vector<vesta::link::SerialPortEntry>{}; });
    form.Form_Load();
    form.showCentred();
    if (!QTest::qWaitForWindowExposed(&form, 30000)) {
        std::fprintf(stderr, "the window never showed\n");
        return 1;
    }
    // The stored name is COM3, which never exists: one attempt now paints the square red, as
    // every later one leaves it, whenever the timer comes.
    form.TimerPorta_Timer();
    QTest::qWait(200);
    auto* chart = vesta::test::control<vesta::chart::PictureBox>(form, "Grafico");
    form.Command8_Click();
    if (!form.SaveFormImageToFile(form, *chart, captureName)) {
        std::fprintf(stderr, "the capture was not saved\n");
        return 1;
    }
    const QWidget* client = form.centralWidget();
    std::printf("scale %.3f client %dx%d\n", form.devicePixelRatio(),
                qRound(client->width() * form.devicePixelRatio()),
                qRound(client->height() * form.devicePixelRatio()));
    return messages.shown.empty() ? 0 : 1;
}
