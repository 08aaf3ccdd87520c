#include "app/log_caption.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPalette>

namespace vesta::app {

namespace {

const QColor kFailingColour(255, 0, 0);

// The role the label paints its text with: on the window's button-face background that is the
// button-text role, not the window-text one.
void setTextColour(QLabel& caption, const QColor& colour) {
    QPalette palette = caption.palette();
    palette.setColor(caption.foregroundRole(), colour);
    caption.setPalette(palette);
}

QString toolTipOf(const files::LogStatus& status) {
    QStringList parts;
    if (status.waiting > 0) {
        const QString since = QLocale::system().toString(
            QDateTime::fromMSecsSinceEpoch(status.sinceMs), QLocale::ShortFormat);
        parts << QStringLiteral("%1 line(s) of the log wait to be written to %2, since %3: %4")
                     .arg(QString::number(status.waiting), QDir::toNativeSeparators(status.path),
                          since, status.reason);
    }
    if (status.dropped > 0) {
        parts << QStringLiteral("%1 older line(s) could not be kept that long and are not in the "
                                "log.")
                     .arg(status.dropped);
    }
    return parts.join(u'\n');
}

} // namespace

void LogCaption::show(QLabel& caption, const files::LogStatus& status) {
    if (status == m_shown) {
        return;
    }
    const bool failing = status.waiting > 0;
    if (failing && m_shown.waiting == 0) {
        m_usualColour = caption.palette().color(caption.foregroundRole());
        setTextColour(caption, kFailingColour);
    } else if (!failing && m_shown.waiting > 0) {
        setTextColour(caption, m_usualColour);
    }
    m_shown = status;
    caption.setToolTip(toolTipOf(status));
}

} // namespace vesta::app
