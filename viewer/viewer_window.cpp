/*
 * Reads log files into m_table, turns them into m_series and lends that to the plot, then shows
 * what the plot reports. A change of view leads to showStats() and a pointer move to showCursor(),
 * so the labels follow the plot through its signals. openLogs() replaces the open logs and picks
 * one to follow; from then on a timer runs followLiveLog(), which adds new records to both m_table
 * and m_series.
 */
#include "viewer/viewer_window.h"

#include "chart/point_plot.h"
#include "export/csv_table.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QVBoxLayout>

namespace vesta::viewer {

namespace {

QString celsius(double value) {
    return QLocale().toString(value, 'f', 2);
}

} // namespace

// The plot is made before buildMenus(), whose Home action is tied to it. The timer only gets its
// interval here; openLogs() starts it. The last call fills the figures, which otherwise wait for a
// change of view.
ViewerWindow::ViewerWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("ViewerWindow"));
    setWindowTitle(tr("Vestalumen viewer"));
    setAcceptDrops(true);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_plot = new PlotView(central);
    m_plot->setObjectName(QStringLiteral("plot"));
    layout->addWidget(m_plot, 1);
    auto* channels = new QGridLayout;
    for (std::size_t k = 0; k < kChannels; ++k) {
        const int row = static_cast<int>(k);
        auto* box = new QCheckBox(tr("Temp%1").arg(row + 1), central);
        box->setObjectName(QStringLiteral("channel%1").arg(row + 1));
        // Set before the signal is connected; the plot starts with its channels shown, so the two
        // agree.
        box->setChecked(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, chart::channelColour(row + 1));
        box->setPalette(palette);
        connect(box, &QCheckBox::toggled, this,
                [this, k](bool shown) { m_plot->setChannelShown(k, shown); });
        m_channelBoxes[k] = box;
        m_statsLabels[k] = new QLabel(central);
        m_statsLabels[k]->setObjectName(QStringLiteral("stats%1").arg(row + 1));
        // Three channels to a row, each with its figures beneath: index 4 puts its box in row 2,
        // column 1, and its figures in row 3.
        channels->addWidget(box, row / 3 * 2, row % 3);
        channels->addWidget(m_statsLabels[k], row / 3 * 2 + 1, row % 3);
    }
    layout->addLayout(channels);
    m_cursorLabel = new QLabel(central);
    m_cursorLabel->setObjectName(QStringLiteral("cursor"));
    layout->addWidget(m_cursorLabel);
    setCentralWidget(central);
    buildMenus();

    connect(m_plot, &PlotView::viewChanged, this, &ViewerWindow::showStats);
    connect(m_plot, &PlotView::cursorMoved, this, &ViewerWindow::showCursor);
    m_follow.setInterval(2000);
    connect(&m_follow, &QTimer::timeout, this, &ViewerWindow::followLiveLog);
    resize(1000, 600);
    showStats();
}

void ViewerWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open logs..."), QKeySequence::Open, this, [this] {
        const QStringList paths = QFileDialog::getOpenFileNames(
            this, tr("Open logs"), QString(), tr("Temperature logs (Dati*.txt);;All files (*)"));
        if (!paths.isEmpty())
            openLogs(paths);
    });
    file->addAction(tr("Save view as &PNG..."), QKeySequence::Save, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Save view"), QString(),
                                                          tr("PNG pictures (*.png)"));
        if (!path.isEmpty() && !savePicture(path))
            QMessageBox::warning(this, windowTitle(), tr("%1 could not be saved.").arg(path));
    });
    file->addAction(tr("&Export view as CSV..."), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Export view"), QString(),
                                                          tr("CSV tables (*.csv)"));
        if (path.isEmpty())
            return;
        // What the user's spreadsheet opens by a double click: semicolons where the decimal
        // separator is a comma.
        const char separator = QLocale().decimalPoint() == QLatin1String(",") ? ';' : ',';
        // An empty string counts as success; anything else is the reason to show.
        if (const QString why = exportView(path, separator); !why.isEmpty())
            QMessageBox::warning(this, windowTitle(), path + QStringLiteral(": ") + why);
    });
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(tr("&Whole span"), Qt::Key_Home, m_plot, &PlotView::showWholeSpan);
}

// Replaces the logs already open, whether called from the menu, a drop or the command line. The
// series is built before setSeries(), which at once sets off showStats().
void ViewerWindow::openLogs(const QStringList& paths) {
    m_table = files::readLogs(std::vector<QString>(paths.begin(), paths.end()));
    m_series = seriesOf(m_table.records);
    QStringList told;
    for (const files::LogFile& file : m_table.files) {
        const QString name = QFileInfo(file.path).fileName();
        if (!file.error.isEmpty())
            told << name + QStringLiteral(": ") + file.error;
        for (const files::LogProblem& problem : file.parsed.problems)
            told << name + u':' + QString::number(problem.line) + QStringLiteral(": ") +
                        problem.what;
    }
    m_problems = told.join(u'\n');
    // With three messages the first is shown, followed by a note of 2 more; the full list stays in
    // m_problems.
    statusBar()->showMessage(
        told.isEmpty() ? tr("%n lines", nullptr, static_cast<int>(m_series.size()))
                       : told.first() + (told.size() > 1 ? tr(" (and %1 more)").arg(told.size() - 1)
                                                         : QString()));
    // The newest log is followed while it is today's: the program may be writing it.
    m_live = false;
    for (std::size_t i = 0; i < m_table.files.size(); ++i) {
        const files::LogFile& file = m_table.files[i];
        if (!file.error.isEmpty())
            continue;
        // m_live is tested first, as m_liveFile means nothing until a file has been chosen. On
        // equal dates the later file in the list wins.
        if (!m_live || file.date >= m_table.files[m_liveFile].date) {
            m_live = true;
            m_liveFile = i;
        }
    }
    if (m_live) {
        const files::LogFile& file = m_table.files[m_liveFile];
        // Reading goes on right after the bytes already parsed. Good lines and problems both count
        // towards the line number: 120 and 2 make the next one 123.
        m_liveOffset = static_cast<std::int64_t>(file.parsed.consumed);
        m_liveNextLine =
            1 + static_cast<int>(file.parsed.lines.size() + file.parsed.problems.size());
    }
    // Runs even with nothing to follow; followLiveLog() then returns at once.
    m_follow.start();
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    setWindowTitle(names.join(QStringLiteral(", ")) + QStringLiteral(" - ") +
                   tr("Vestalumen viewer"));
    m_plot->setSeries(&m_series);
}

// Each tick reads what lies past m_liveOffset. The offset moves only by what the parser consumed,
// so bytes it left are read again next time. Once the day is no longer the log's own, ticks do
// nothing.
void ViewerWindow::followLiveLog() {
    if (!m_live)
        return;
    const files::LogFile& file = m_table.files[m_liveFile];
    if (file.date != QDate::currentDate())
        return;
    const files::SharedRead read = files::readShared(file.path, m_liveOffset);
    if (!read || read.bytes.empty())
        return;
    const files::ParsedLog more = files::parseLog(read.bytes, m_parser, m_liveNextLine);
    if (more.consumed == 0)
        return;
    m_liveOffset += static_cast<std::int64_t>(more.consumed);
    m_liveNextLine += static_cast<int>(more.lines.size() + more.problems.size());
    files::LogTimeline timeline;
    // New records carry on from the last known one rather than starting a fresh timeline.
    if (!m_table.records.empty())
        timeline.continueAfter(m_table.records.back());
    std::vector<files::LogRecord> records;
    timeline.add(file.date, more.lines, static_cast<std::int32_t>(m_liveFile), records);
    // The table is kept in step too, as the next tick continues after its last record.
    m_table.records.insert(m_table.records.end(), records.begin(), records.end());
    append(m_series, records);
    // The plot still points at m_series, so it only needs to be told of the growth.
    m_plot->seriesGrew();
}

bool ViewerWindow::savePicture(const QString& path) {
    return m_plot->picture().save(path, "PNG");
}

// Takes the records of the plot's time range, end left out, as showStats() does, so figures and
// table cover the same records. Neither unticked channels nor the value range affect which records
// are taken.
QString ViewerWindow::exportView(const QString& path, char separator) {
    const std::size_t from = m_series.lowerBound(m_plot->timeFrom());
    const std::size_t to = m_series.lowerBound(m_plot->timeTo());
    const std::vector<files::LogRecord> inView(
        m_series.records.begin() + static_cast<std::ptrdiff_t>(from),
        m_series.records.begin() + static_cast<std::ptrdiff_t>(to));
    exporting::CsvOptions options;
    options.separator = separator;
    return exporting::writeInPlace(path, exporting::csvTable(inView, options));
}

QString ViewerWindow::statsText(std::size_t channel) const {
    return m_statsLabels[channel]->text();
}

QString ViewerWindow::cursorText() const {
    return m_cursorLabel->text();
}

// Works out hidden channels too. A count of 0 has to be caught, as the other figures are then just
// zeros.
void ViewerWindow::showStats() {
    const auto stats = statsOver(m_series, m_plot->timeFrom(), m_plot->timeTo());
    for (std::size_t k = 0; k < kChannels; ++k) {
        m_statsLabels[k]->setText(
            stats[k].count == 0
                ? tr("nothing in view")
                : tr("min %1  max %2  mean %3")
                      .arg(celsius(stats[k].low), celsius(stats[k].high), celsius(stats[k].mean)));
    }
}

void ViewerWindow::showCursor() {
    const auto index = m_plot->cursorRecord();
    if (!index) {
        m_cursorLabel->clear();
        return;
    }
    const files::LogRecord& r = m_series.records[*index];
    // Shown at the record's own UTC offset, while the plot's time axis uses this computer's zone.
    const QDateTime at =
        QDateTime::fromSecsSinceEpoch(r.utcSeconds, Qt::OffsetFromUTC, r.utcOffset);
    QString text = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Taken from the stored hundredths, not the plot's floats: 2150 is shown as 21.5 with two
    // decimals.
    for (std::size_t k = 0; k < kChannels; ++k)
        text += QStringLiteral("   Temp%1 %2").arg(k + 1).arg(celsius(r.hundredths[k] / 100.0));
    m_cursorLabel->setText(text);
}

// Takes anything with URLs; dropEvent() picks out the local files.
void ViewerWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Other URLs are skipped; if no local file is left, the open logs stay.
void ViewerWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (!paths.isEmpty()) {
        openLogs(paths);
        event->acceptProposedAction();
    }
}

} // namespace vesta::viewer
