#pragma once

#include "link/serial_port_list.h"

#include <QObject>
#include <QString>

class QCompleter;
class QLineEdit;
class QModelIndex;

namespace vesta::app {

class PortListModel;

// The port box's tool tip: what the square beside it tells, and where "Memorizza Porta" keeps
// the name (storeLocation as PortNameStore::location gives it; left out when empty).
QString portBoxToolTip(const QString& storeLocation);

// Offers the serial ports present under the port box, as a list to pick from. The box stays a
// plain text box whose text is the port name: the list opens on Down or as the user types, and
// only picking an entry changes the text, the way typing the name would. Moving through the
// list changes nothing, so no opening attempt ever sees a name the user only passed over.
//
// The ports are listed when the box gets the focus and on Down (a board plugged in meanwhile
// shows up), never otherwise; what is typed filters the last list. Owned by the box.
class PortBox final : public QObject {
    Q_OBJECT
public:
    PortBox(QLineEdit& box, link::SerialPortLister listPorts, const QString& storeLocation);

    // The ports as last listed, in the order offered.
    const link::SerialPortList& ports() const { return m_ports; }
    QCompleter* completer() const { return m_completer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Shows the entries that match the prefix, wide enough for the longest of them.
    void openList(const QString& prefix, bool highlightFirst);
    void pick(const QModelIndex& index);

    QLineEdit& m_box;
    link::SerialPortLister m_listPorts;
    link::SerialPortList m_ports;
    PortListModel* m_model = nullptr;
    QCompleter* m_completer = nullptr;
    // A pick goes into the box as an edit; the edit must not open the list again.
    bool m_picking = false;
};

} // namespace vesta::app
