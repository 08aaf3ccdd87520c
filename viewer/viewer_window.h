#pragma once

#include "files/log_reader.h"
#include "viewer/plot_view.h"
#include "viewer/view_series.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <array>

class QCheckBox;
class QLabel;

namespace vesta::viewer {

// The viewer's window: the plot, a box per channel to show or hide it with its minimum,
// maximum and mean over the view, the reading under the pointer, and the commands to open
// logs, go back to the whole span, save the view as PNG and export it as CSV.
class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);

    // Opens these logs in place of those shown. Problems are told in the status line.
    void openLogs(const QStringList& paths);
    // Reads on in today's log, if it is the last one shown: what the program wrote since.
    void followLiveLog();

    bool savePicture(const QString& path);
    // The records in view, as the export command writes them. Empty, or why it failed.
    QString exportView(const QString& path, char separator);

    PlotView& plot() { return *m_plot; }
    const ViewSeries& series() const { return m_series; }
    QString statsText(std::size_t channel) const;
    QString cursorText() const;
    QString problemsText() const { return m_problems; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMenus();
    void showStats();
    void showCursor();

    PlotView* m_plot = nullptr;
    std::array<QCheckBox*, kChannels> m_channelBoxes{};
    std::array<QLabel*, kChannels> m_statsLabels{};
    QLabel* m_cursorLabel = nullptr;
    QTimer m_follow;

    ViewSeries m_series;
    files::LogTable m_table;
    QString m_problems;
    // Following the last log shown: where it ended, the number of its next line.
    std::size_t m_liveFile = 0;
    std::int64_t m_liveOffset = 0;
    int m_liveNextLine = 1;
    bool m_live = false;
    files::LogLineParser m_parser;
};

} // namespace vesta::viewer
