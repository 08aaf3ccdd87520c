#include "app/port_box.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

namespace vesta::app {

// Each port as one row: the name to put into the box, and as shown, the name with what it leads
// to beside it, or the name Windows gives the port. Matching what is typed runs over the shown
// text, so typing "ttyUSB0" also finds the stable name that leads there, and "CH340" the port.
class PortListModel final : public QAbstractListModel {
public:
    explicit PortListModel(QObject* parent)
        : QAbstractListModel(parent) {}

    void setPorts(const link::SerialPortList& ports) {
        beginResetModel();
        m_rows.clear();
        for (const link::SerialPortEntry& port : ports) {
            // UTF-8, as the box's text goes back to the port when it is opened.
            const QString name = QString::fromStdString(port.name);
            QString shown = port.label.empty() ? name : QString::fromStdString(port.label);
            if (port.label.empty() && !port.detail.empty()) {
                shown += QStringLiteral("  \u2192  ") + QString::fromStdString(port.detail);
            }
            m_rows.push_back({name, shown});
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
            return {};
        }
        const Row& row = m_rows[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return row.shown;
        case Qt::EditRole:
            return row.name;
        default:
            return {};
        }
    }

private:
    struct Row {
        QString name;
        QString shown;
    };
    std::vector<Row> m_rows;
};

QString portBoxToolTip(const QString& storeLocation) {
    QString tip = QStringLiteral(
        "The serial port the board is on. Press Down for the ports present, or type a name.\n"
        "The square beside it: white, closed; red, trying to open the port, or it could not; "
        "green, open.");
    if (!storeLocation.isEmpty()) {
        tip += QStringLiteral("\n\"Memorizza Porta\" keeps the name for the next start, in %1.")
                   .arg(storeLocation);
    }
    return tip;
}

PortBox::PortBox(QLineEdit& box, link::SerialPortLister listPorts, const QString& storeLocation)
    : QObject(&box)
    , m_box(box)
    , m_listPorts(std::move(listPorts))
    , m_model(new PortListModel(this))
    , m_completer(new QCompleter(m_model, this)) {
    // Attached to the box, not set as its completer: a line edit's own completer writes each
    // entry into the box as the user moves over it, and the box's text is what the next
    // opening attempt uses.
    m_completer->setWidget(&m_box);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCompletionRole(Qt::DisplayRole);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(10);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &PortBox::pick);
    connect(&m_box, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_picking) {
            return;
        }
        edited();
        if (text.isEmpty()) {
            // Every entry matches an empty text: emptying the box is no question for the list.
            m_completer->popup()->hide();
        } else {
            openList(text, false);
        }
    });
    // Return with an entry highlighted reaches the box before the pick that follows it: whoever
    // acts on the end of the typing must do so after this event, when the pick is in the box.
    connect(&m_box, &QLineEdit::returnPressed, this, &PortBox::finishTyping);
    m_box.installEventFilter(this);
    m_box.setToolTip(portBoxToolTip(storeLocation));

    // The completer filters the list's events too; ours, installed later, sees them first.
    QAbstractItemView* list = m_completer->popup();
    // Where the toolkit would send a press outside the list on by itself (it does on some
    // platforms), passPressOn has done it already: once is enough.
    list->setAttribute(Qt::WA_NoMouseReplay);
    list->installEventFilter(this);

    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // The timer and the clock can disagree (a test's clock stands still): the clock decides.
        const auto age = m_now() - m_lastEdit;
        if (age >= kPortNameSettle) {
            finishTyping();
        } else {
            m_settle.start(std::chrono::ceil<std::chrono::milliseconds>(kPortNameSettle - age));
        }
    });
}

bool PortBox::typing() const {
    return m_typing && m_now() - m_lastEdit < kPortNameSettle;
}

void PortBox::edited() {
    m_typing = true;
    m_lastEdit = m_now();
    m_settle.start(kPortNameSettle);
}

void PortBox::finishTyping() {
    m_settle.stop();
    if (m_typing) {
        m_typing = false;
        emit settled();
    }
}

bool PortBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_completer->popup()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (!m_completer->popup()->rect().contains(press->position().toPoint())) {
                passPressOn(*press);
                return true;
            }
        }
        return false;
    }
    if (watched != &m_box) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // The list's own window coming and going moves the focus too; that is no new look.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            refresh();
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Nor does the focus going to the list end the typing; going anywhere else does.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            finishTyping();
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers others =
            key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier);
        if (key->key() == Qt::Key_Down && others == Qt::NoModifier) {
            refresh();
            // Everything present, whatever the box holds now; Enter then takes the first.
            openList(QString(), true);
            return true;
        }
    }
    return false;
}

void PortBox::passPressOn(const QMouseEvent& press) {
    m_completer->popup()->hide();
    QWidget* under = QApplication::widgetAt(press.globalPosition().toPoint());
    QWindow* window = under != nullptr ? under->window()->windowHandle() : nullptr;
    if (window == nullptr) {
        return;
    }
    // Through the window, as the press would have come: it finds the widget under the pointer,
    // gives it the focus if a click takes it there, and makes it the one the release goes to.
    const QPointF at = window->mapFromGlobal(press.globalPosition());
    QMouseEvent again(QEvent::MouseButtonPress, at, at, press.globalPosition(), press.button(),
                      press.buttons(), press.modifiers(), press.pointingDevice());
    again.setTimestamp(press.timestamp());
    QCoreApplication::sendEvent(window, &again);
}

void PortBox::refresh() {
    m_ports = m_listPorts ? m_listPorts() : link::SerialPortList{};
    m_model->setPorts(m_ports);
}

void PortBox::openList(const QString& prefix, bool highlightFirst) {
    m_completer->setCompletionPrefix(prefix);
    QAbstractItemView* list = m_completer->popup();
    // The box is narrow and a stable name is long: the list takes the width of its widest
    // entry. QCompleter keeps it on the screen.
    const int entries = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                        list->verticalScrollBar()->sizeHint().width();
    const int width = std::max(m_box.width(), entries);
    m_completer->complete(QRect(0, 0, width, m_box.height()));
    if (highlightFirst && m_completer->completionCount() > 0) {
        list->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    }
}

void PortBox::pick(const QModelIndex& index) {
    const QString name = index.data(Qt::EditRole).toString();
    // As typed: the old text goes, the name comes in as one edit the user can undo.
    m_picking = true;
    m_box.selectAll();
    m_box.insert(name);
    m_picking = false;
    finishTyping();
}

} // namespace vesta::app
