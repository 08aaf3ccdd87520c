#pragma once

#include "files/write_result.h"

#include <QString>

class QWidget;

namespace vesta::chart {
class PictureBox;
}

namespace vesta::app {

// Copies the inner area of a window, as it is shown, into a picture box placed on it and saves
// the box's image as a bitmap. The box is hidden first, so the copy shows what lies beneath it,
// and it ends hidden, flat, borderless, of the window's inner size at its old top-left corner.
// Pending events are let through between the steps, as a repaint needs them.
// A file that cannot be written comes back as the failure; the box stays as it was left.
files::SaveResult captureWindowToFile(QWidget& container, chart::PictureBox& box,
                                      const QString& path);

} // namespace vesta::app
