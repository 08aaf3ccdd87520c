#pragma once

#include "files/write_result.h"

#include <QColor>
#include <QString>

class QLabel;

namespace vesta::app {

// What the "LOG DATA" caption tells of the log: its usual look while lines go in (or nothing is
// asked of the log), red text with the file and the system's reason in its tool tip while they
// cannot be written. The label is touched only when that changes, so a tick whose line fares as
// the last one did costs no allocation and no repaint.
class LogCaption {
public:
    // The outcome of one attempt to add a line to the log file named.
    void show(QLabel& caption, const QString& fileName, const files::AppendResult& outcome);
    // Back to the usual look: nothing is asked of the log any more.
    void clear(QLabel& caption);

    bool failing() const { return m_failing; }

private:
    bool m_failing = false;
    QString m_fileName;
    QString m_reason;
    // The caption's own text colour, taken when it first turns red, so it goes back to exactly
    // what the window gave it.
    QColor m_usualColour;
};

} // namespace vesta::app
