#include "app/window_capture.h"

#include "chart/picture_box.h"
#include "files/bmp_file.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QRegion>

namespace vesta::app {

namespace {

// The inner area of a window: below its menu bar for a main window, the whole widget otherwise.
QWidget& innerArea(QWidget& container) {
    if (auto* window = qobject_cast<QMainWindow*>(&container)) {
        if (QWidget* client = window->centralWidget()) {
            return *client;
        }
    }
    return container;
}

void letEventsThrough() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

files::SaveResult captureWindowToFile(QWidget& container, chart::PictureBox& box,
                                      const QString& path) {
    box.hide();
    box.setBorderless();
    const QPoint oldCorner = box.pos();

    QWidget& inner = innerArea(container);
    letEventsThrough();
    // Measured directly: the size the box would take docked to the top and then the left edge.
    const QSize innerSize = inner.size();

    box.setGeometry(QRect(oldCorner, innerSize));
    box.resizeSurface();

    letEventsThrough();
    // What is on screen now, the hidden box excluded: the window's own painting and its controls,
    // painted afresh at one pixel per pixel. On a scaled screen the picture so keeps the window's
    // own size and is the one a 100 % screen shows, not the larger one on the screen.
    QPixmap painted(innerSize);
    painted.setDevicePixelRatio(1.0);
    inner.render(&painted, QPoint(), QRegion(QRect(QPoint(0, 0), innerSize)));
    const QImage shown = painted.toImage();
    box.surface().copyPixels(shown);
    letEventsThrough();

    const files::SaveResult saved = files::saveBmp(box.surface().image(), path);
    if (!saved) {
        return saved;
    }
    letEventsThrough();
    letEventsThrough();
    return saved;
}

} // namespace vesta::app
