#include "app/command_line.h"
#include "app/fonts.h"
#include "app/form1.h"
#include "app/session_end.h"

#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <filesystem>

namespace {

// Windows gives a program with a window no console: there the text goes into a message box.
void tell(const QString& text, bool failure) {
#ifdef Q_OS_WIN
    if (failure)
        QMessageBox::critical(nullptr, QString::fromLatin1(vesta::app::kProgramName), text);
    else
        QMessageBox::information(nullptr, QString::fromLatin1(vesta::app::kProgramName), text);
#else
    std::fputs(text.toLocal8Bit().constData(), failure ? stderr : stdout);
#endif
}

} // namespace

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
    const vesta::app::CommandLine options =
        vesta::app::parseCommandLine(QCoreApplication::arguments().mid(1));
    if (!options.unknown.isEmpty()) {
        tell(vesta::app::refusalText(options.unknown), true);
        return 2;
    }
    if (options.help) {
        tell(vesta::app::usageText(), false);
        return 0;
    }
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
    // Log lines that wait to be written are kept in the user's own data folder.
    const QString waitingLines =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/Vestalumen");
    vesta::app::Form1 form(vesta::link::makeSystemSerialPort(), clock, messages, portNames,
                           listPorts, waitingLines);
    messages.setParent(&form);
    // Unloading ends the program at once; a tool window alone would not end it.
    QObject::connect(&form, &vesta::app::Form1::unloaded, &application,
                     [] { QCoreApplication::exit(0); });
    // A logout, a shutdown or Ctrl-C ends the program as the close box does.
    vesta::app::SessionEnd sessionEnd(form);
    form.Form_Load();
    if (options.logFromStart)
        form.logFromStart();
    form.showCentred();
    return application.exec();
}
