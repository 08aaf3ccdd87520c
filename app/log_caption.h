#pragma once

#include "files/log_writer.h"

#include <QColor>
#include <QString>

class QLabel;

namespace vesta::app {

// What the "LOG DATA" caption tells of the log, as its writer reports it: its usual look while
// lines go in, red text while lines wait to be written, with how many, since when, into which
// file and why in its tool tip; lines given up for want of room are counted there too. The
// label is touched only when that changes, so a tick that changes nothing costs no repaint.
class LogCaption {
public:
    void show(QLabel& caption, const files::LogStatus& status);

    bool failing() const { return m_shown.waiting > 0; }

private:
    files::LogStatus m_shown;
    // The caption's own text colour, taken when it first turns red, so it goes back to exactly
    // what the window gave it.
    QColor m_usualColour;
};

} // namespace vesta::app
