// vestalumen-viewer: a look back at the temperature logs, any day, zoomed and read off.

#include "viewer/viewer_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vestalumen viewer"));
    vesta::viewer::ViewerWindow window;
    QStringList logs = QApplication::arguments();
    logs.removeFirst();
    if (!logs.isEmpty())
        window.openLogs(logs);
    window.show();
    return QApplication::exec();
}
