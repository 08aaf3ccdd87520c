#include "app/log_caption.h"

#include <QLabel>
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

} // namespace

void LogCaption::show(QLabel& caption, const QString& fileName,
                      const files::AppendResult& outcome) {
    if (outcome.ok) {
        clear(caption);
        return;
    }
    // The same refusal as last time: already on show. Comparing allocates nothing.
    if (m_failing && outcome.reason == m_reason && fileName == m_fileName) {
        return;
    }
    if (!m_failing) {
        m_usualColour = caption.palette().color(caption.foregroundRole());
        setTextColour(caption, kFailingColour);
    }
    m_failing = true;
    m_fileName = fileName;
    m_reason = outcome.reason;
    caption.setToolTip(
        QStringLiteral("The log could not be written to %1: %2").arg(fileName, outcome.reason));
}

void LogCaption::clear(QLabel& caption) {
    if (!m_failing) {
        return;
    }
    m_failing = false;
    m_fileName.clear();
    m_reason.clear();
    setTextColour(caption, m_usualColour);
    caption.setToolTip(QString());
}

} // namespace vesta::app
