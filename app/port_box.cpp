#include "app/port_box.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>

namespace vesta::app {

// Each port as one row: the name to put into the box, and as shown, the name with what it leads
// to beside it. Matching what is typed runs over the shown text, so typing "ttyUSB0" also finds
// the stable name that leads there.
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
            QString shown = name;
            if (!port.detail.empty()) {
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
        if (!m_picking) {
            openList(text, false);
        }
    });
    m_box.installEventFilter(this);
    m_box.setToolTip(portBoxToolTip(storeLocation));
}

bool PortBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_box) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // The list's own window coming and going moves the focus too; that is no new look.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            refresh();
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
}

} // namespace vesta::app
