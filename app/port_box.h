#pragma once

#include "link/serial_port_list.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class QCompleter;
class QLineEdit;
class QModelIndex;
class QMouseEvent;

namespace vesta::app {

class PortListModel;

// The port box's tool tip: what the square beside it tells, and where "Memorizza Porta" keeps
// the name (storeLocation as PortNameStore::location gives it; left out when empty).
QString portBoxToolTip(const QString& storeLocation);

// How long the box must be left alone before what was typed in it counts as a name.
inline constexpr std::chrono::milliseconds kPortNameSettle{1000};

// Offers the serial ports present under the port box, as a list to pick from. The box stays a
// plain text box whose text is the port name: the list opens on Down, or as the user types
// text that some entry matches (never for an empty box), and only picking an entry changes the
// text, the way typing the name would. Moving through the list changes nothing, so no opening
// attempt ever sees a name the user only passed over. A click outside the open list closes it
// and goes on to what was clicked.
//
// The ports are listed when the box gets the focus and on Down (a board plugged in meanwhile
// shows up), never otherwise; what is typed filters the last list. Owned by the box.
//
// It also tells whether the user is still typing a name: from an edit until the box has been
// left alone for kPortNameSettle, Return is pressed or the focus leaves it. A pick is a whole
// name at once.
class PortBox final : public QObject {
    Q_OBJECT
public:
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    PortBox(QLineEdit& box, link::SerialPortLister listPorts, const QString& storeLocation);

    // The ports as last listed, in the order offered.
    const link::SerialPortList& ports() const { return m_ports; }
    QCompleter* completer() const { return m_completer; }

    // Whether the text is a name the user is in the middle of typing.
    bool typing() const;
    // The clock the typing is timed by, steady_clock unless a test hands in one it moves itself.
    void setClock(SteadyClock clock) { m_now = std::move(clock); }

signals:
    // The typing of a name has ended, once for each name: by Return, the focus leaving, a pick,
    // or the box left alone (typing() may have turned false a little before this comes then).
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Shows the entries that match the prefix, wide enough for the longest of them.
    void openList(const QString& prefix, bool highlightFirst);
    void pick(const QModelIndex& index);
    void edited();
    void finishTyping();
    // The list's window takes the mouse while it is open: a press outside it closes the list,
    // then goes to the window under the pointer as if the list had never been there.
    void passPressOn(const QMouseEvent& press);

    QLineEdit& m_box;
    link::SerialPortLister m_listPorts;
    link::SerialPortList m_ports;
    PortListModel* m_model = nullptr;
    QCompleter* m_completer = nullptr;
    // A pick goes into the box as an edit; the edit must not open the list again.
    bool m_picking = false;
    SteadyClock m_now = &std::chrono::steady_clock::now;
    bool m_typing = false;
    std::chrono::steady_clock::time_point m_lastEdit;
    // Ends the typing once the box has been left alone long enough.
    QTimer m_settle;
};

} // namespace vesta::app
