#pragma once

#include "app/clock.h"
#include "app/log_caption.h"
#include "app/message_box.h"
#include "app/port_name_store.h"
#include "app/sensor_type_boxes.h"
#include "chart/point_plot.h"
#include "core/acquisition.h"
#include "files/journals.h"
#include "files/temperature_log.h"
#include "files/write_result.h"
#include "link/serial_port.h"
#include "link/serial_port_list.h"
#include "net/url_download.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace vesta::chart {
class PictureBox;
}

namespace vesta::app {

class FrameControl;
class LineControl;
class PortBox;
class ShapeControl;

inline constexpr const char* kProgramName = "Vestalumen";
inline constexpr const char* kCaption = "Vestalumen Ver 1.6";
// The about box's title: our web address, kept here and nowhere else.
inline constexpr const char* kAboutTitle = "https://www.vestalumen.example.org";
inline constexpr const char* kAboutText = "Vestalumen PC -Mareluce -";

// The program's one window. It owns every control and all state that lives as long as the
// program; each handler is a few lines that hand the work to the subsystem that owns it.
class Form1 final : public QMainWindow {
    Q_OBJECT
public:
    // listPorts gives the port box the serial ports present, to offer as a list. Log lines that
    // wait to be written are kept in waitingLinesFolder as well, when one is named, and those an
    // earlier run left there are written first.
    Form1(std::unique_ptr<link::SerialPort> port, const core::Clock& clock, MessageBox& messages,
          PortNameStore& portNames, link::SerialPortLister listPorts = &link::listSystemSerialPorts,
          const QString& waitingLinesFolder = {}, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up, run once before the window first shows.
    void Form_Load();
    // Shows the window centred on its screen with the focus on the big CLOSE button.
    void showCentred();
    // Ticks LOG DATA, so the first reading after the port opens is logged.
    void logFromStart();
    // Waits until every log line handed to the log's writer has had its attempt, then shows
    // how the log fares on the LOG DATA caption; false at the deadline.
    bool waitForLog(std::chrono::milliseconds deadline);

    // Public operations of the window.
    // Sends a file by FTP and tells the outcome in one message box.
    void UploadFile(const QString& server, const QString& username, const QString& password,
                    std::uint16_t port, const QString& localFileName,
                    const QString& remoteFileName);
    // Fetches a URL into a file: a code of 0 on success, a non-zero one otherwise; shows nothing.
    // A network library that cannot be used is not caught here: it comes back raised, for the
    // caller to handle.
    net::DownloadOutcome DownloadUrl(const QString& Url, const QString& DestinationFile);
    void CreaDir(const QString& str);
    float DammiSecondi() const;
    bool iflm335();
    void Command7_click();
    void Punto(float sec, float val);
    void Punto2(float sec, float val);
    void Punto3(float sec, float val);
    void Punto4(float sec, float val);
    void Punto5(float sec, float val);
    void VisVMedio(float f);
    void VisVMedio2(float f);
    void VisVMedio3(float f);
    void VisVMedio4(float f);
    // Copies this window's inner area as shown into a picture box and saves it as a bitmap.
    files::SaveResult SaveFormImageToFile(QWidget& ContainerForm,
                                          chart::PictureBox& PictureBoxControl,
                                          const QString& ImageFileName);
    // Snapshots and journals. A failure that is not caught inside goes back as the result.
    files::SaveResult SalvaGraficoData();
    files::SaveResult AppendiVMedio(const QString& f);
    void AppendiVMedio2(const QString& f);
    void AppendiVMedio3(const QString& f);
    void AppendiVMedio4(const QString& f);

    // Event handlers, public so that a test can fire an event the way the toolkit would.
    void TimerPorta_Timer();
    void cmdInitialize_Click();
    void cmdClose_Click();
    void tmrReceive_Timer();
    void TimerData_Timer();
    void Command5_Click();
    void Info_Click();
    void Checks_Click(int index);
    // LOG DATA ticked or unticked.
    void Check3_Click();
    void Command12_Click();
    void Command8_Click();

    // The window's state, read-only. Its controls are found by their object names, each the
    // name it has here ("TCOM", "Check3"; an array's elements "LTemp_0", "Checks_9"), and the
    // timers the same way.
    const link::SerialPort& port() const { return m_acquisition.port(); }
    // The moment acquisition started. Invalid until start-up sets it.
    QDateTime startSeconds() const;
    std::int16_t fullScale() const { return FullScale; }
    bool anyLm335() const { return AnyLm335; }
    const QString& lastDay() const { return m_journals.lastDay(); }
    std::int32_t rxCount() const { return m_acquisition.rxCount(); }

signals:
    // The window has unloaded: the port is closed and every timer stopped. The program ends
    // here; main() connects this to the application's exit.
    void unloaded();

protected:
    // The unload: closing by the close box or by Command1 ends the program, never refused.
    void closeEvent(QCloseEvent* event) override;

private:
    // Controls, by the names the rest of the program knows them by. Owned by Qt's tree.
    FrameControl* Frame1 = nullptr;
    chart::PictureBox* Grafico = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command12 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* cmdClose = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdInitialize = nullptr;
    QPushButton* Command2 = nullptr;
    FrameControl* SComsad = nullptr;
    QAction* Info = nullptr;

    QPushButton* Command10 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LDATA = nullptr;
    QLabel* LTIME = nullptr;

    QLabel* Label8 = nullptr;
    QLabel* Label10 = nullptr;
    std::array<QLabel*, link::kChannelCount> ChannelCaptions{}; // Label2 .. Label6
    std::array<QLabel*, link::kChannelCount> LTemp{};
    std::array<QCheckBox*, link::kChannelCount> Check2{};
    std::array<QCheckBox*, kSensorTypeBoxCount> Checks{};
    LineControl* Line1 = nullptr;
    LineControl* Line2 = nullptr;
    QLabel* Label7 = nullptr;
    QCheckBox* Check3 = nullptr;

    QLineEdit* TCOM = nullptr;
    // The list of ports under TCOM, and whether a name is still being typed there.
    PortBox* m_portBox = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* LNPCK = nullptr;
    ShapeControl* SCom = nullptr;

    QTimer* TimerPorta = nullptr;
    QTimer* tmrReceive = nullptr;
    QTimer* TimerData = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* TimerRispostaInterrogazione = nullptr;
    QTimer* TimerInvioChar = nullptr;

    // Window state.
    // The acquisition holds hComPort, RxBuffer, RxCount and StartSeconds (its port, its frame
    // assembler and its start), the count of frames and whether the board went away. It decides
    // what each tick and button does to the link; the window shows what it answers.
    core::Acquisition m_acquisition;
    std::int16_t FullScale = 0;
    bool AnyLm335 = false;
    // The boxes as they stand, kept by their signals: the sensor types (Checks), the channels
    // plotted (Check2) and LOG DATA (Check3). A tick reads these, never the boxes.
    link::ChannelTypes m_channelTypes{};
    chart::PlottedChannels m_plotted{};
    bool m_logging = false;

    void buildControls();
    void buildChart(QWidget* client);
    void buildChannelFrame();
    void buildPortFrame();
    void buildTimers();
    void nameControls();
    void setFocusOrder();
    void connectEvents();

    void SegnaInizio();
    // Adds the sample's line to the day's log; the LOG DATA caption shows whether it went in.
    void ScriviLog(const core::Sample& sample);
    // The chart's image becomes its background picture, then goes to a file named after today.
    enum class SnapshotPlace { WorkingDir, DataDir };
    struct Snapshot {
        QString name;
        files::SaveResult result;
    };
    Snapshot saveChartSnapshot(SnapshotPlace place);
    // The rollover's chart work: the snapshot into the data directory, then a fresh chart.
    files::SaveResult rollOver();
    void appendJournal(int journal, const QString& f);
    void plot(int channel, float sec, float val);
    float elapsedNow() const;
    // The local date and time of one reading of the clock.
    core::LocalTime localNow() const { return m_clock.read().local; }
    // Takes the boxes' states once; from then on their signals keep them.
    void watchBoxes();
    void showReadings(const core::Sample& sample);
    // Shows the link as the acquisition answers: the indicator's colour and the two timers.
    void showLink(const core::LinkState& state);
    // Hands an accepted frame on: the counter, the labels, then the log line and the points.
    void showSample(const core::Sample& sample);

    const core::Clock& m_clock;
    MessageBox& m_messages;
    PortNameStore& m_portNames;
    link::SerialPortLister m_listPorts;
    // The day's log, in the system locale; its separator serves the labels too.
    files::TemperatureLog m_log;
    // The journals and LastDay, the day the rollover last saw.
    files::Journals m_journals;
    // How the log's lines fare, as the LOG DATA caption shows it.
    LogCaption m_logCaption;
    void showLogStatus();
    // A tick of TimerPorta came while a name was being typed: its attempt waits for the name.
    bool m_attemptWaiting = false;
    // The labels' texts of the last frame shown.
    std::array<std::string, 5> m_labelTexts;
};

} // namespace vesta::app
