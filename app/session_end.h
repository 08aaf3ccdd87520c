#pragma once

#include <QObject>
#include <memory>

class QWidget;

namespace vesta::app {

// Ends the program through its window when the system asks it to end: on POSIX systems the
// signals of a logout, a shutdown or Ctrl-C (SIGTERM, SIGHUP, SIGINT), on Windows the end of
// the session. Either closes the window as its close box does, so the port is let go with its
// settings given back. A signal that was ignored when the program started (nohup) stays
// ignored. One at a time: a signal handler has a single place to write to.
class SessionEnd final : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QWidget& window);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    void end();

    QWidget& m_window;
    bool m_ending = false;
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};

} // namespace vesta::app
