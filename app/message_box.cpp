/*
 * Puts a text, title and icon into a message box built afresh for each call.
 */
#include "app/message_box.h"

#include <QMessageBox>

namespace vesta::app {

void QtMessageBox::show(const QString& text, const QString& title, Icon icon) {
    QMessageBox box(m_parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    // Runs a nested event loop, so timers can still fire and their handlers run while the caller
    // waits here.
    box.exec();
}

} // namespace vesta::app
