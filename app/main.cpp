#include "app/form1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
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
