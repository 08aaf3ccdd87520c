#include "app/fonts.h"
#include "app/form1.h"
#include "app/session_end.h"

#include <QApplication>
#include <filesystem>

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
    // The port box lists the serial ports under "/" unless VESTA_DEVICE_ROOT names another
    // folder holding a dev/ and sys/: the real-window tests give the window a device tree of
    // their own this way.
    vesta::link::SerialPortLister listPorts = &vesta::link::listSystemSerialPorts;
    if (const QString root = qEnvironmentVariable("VESTA_DEVICE_ROOT"); !root.isEmpty()) {
        listPorts = [path = std::filesystem::path(root.toStdString())] {
            return vesta::link::listDevicePorts(path);
        };
    }
    vesta::app::Form1 form(vesta::link::makeSystemSerialPort(), clock, messages, portNames,
                           listPorts);
    messages.setParent(&form);
    // Unloading ends the program at once; a tool window alone would not end it.
    QObject::connect(&form, &vesta::app::Form1::unloaded, &application,
                     [] { QCoreApplication::exit(0); });
    // A logout, a shutdown or Ctrl-C ends the program as the close box does.
    vesta::app::SessionEnd sessionEnd(form);
    form.Form_Load();
    form.showCentred();
    return application.exec();
}
