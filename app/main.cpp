#include "app/fonts.h"
#include "app/form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    // On X11 the window repaints a few small rectangles (readings, counter, a point) every tick.
    // Through shared memory, repainting a rectangle whose last picture the X server may still be
    // reading first waits for the server (a round trip every tick); sent over the connection, a
    // few kilobytes are copied and nothing waits. A choice the user made is left alone. Only the
    // X11 platform reads this, when the application starts.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    QApplication application(argc, argv);
    vesta::app::installFontSubstitutions();
    vesta::app::SystemClock clock;
    vesta::app::QtMessageBox messages;
    vesta::app::SettingsPortNameStore portNames;
    vesta::app::Form1 form(vesta::link::makeSystemSerialPort(), clock, messages, portNames);
    messages.setParent(&form);
    // Unloading ends the program at once; a tool window alone would not end it.
    QObject::connect(&form, &vesta::app::Form1::unloaded, &application,
                     [] { QCoreApplication::exit(0); });
    form.Form_Load();
    form.showCentred();
    return application.exec();
}
