#include "app/form1.h"

#include "app/clock_labels.h"
#include "app/controls.h"
#include "app/port_box.h"
#include "app/sensor_type_boxes.h"
#include "app/window_capture.h"
#include "chart/chart_frame.h"
#include "chart/picture_box.h"
#include "chart/point_plot.h"
#include "files/bmp_file.h"
#include "files/dated_names.h"
#include "files/reading_text.h"
#include "link/board_format.h"
#include "link/sensor_frame.h"
#include "net/ftp_upload.h"
#include "net/url_download.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <iterator>

// The icon lives in this static library's resources, which the linker would otherwise drop.
static void loadProgramResources() {
    Q_INIT_RESOURCE(resources);
}

namespace vesta::app {

namespace {

// Colours as the window stores them, written here in their RGB meaning.
const QColor kBlue(0, 0, 255);
const QColor kOrange(255, 128, 0);
const QColor kTeal(0, 192, 192);
// Channel 1 first, as are the tables below.
const QColor kCaptionColours[] = {QColor(192, 0, 0), QColor(0, 0, 192), QColor(0, 128, 0), kOrange,
                                  kTeal};
static_assert(std::size(kCaptionColours) == link::kChannelCount, "a channel without its colour");
constexpr int kCaptionWidths[] = {855, 975, 975, 975, 975};
static_assert(std::size(kCaptionWidths) == link::kChannelCount, "a channel without its caption");
// Whether a channel's reading is shown in its caption's colour, or in the default text colour.
constexpr bool kReadingInCaptionColour[] = {false, false, false, true, true};
static_assert(std::size(kReadingInCaptionColour) == link::kChannelCount,
              "a channel without its reading's colour");

constexpr int kClientWidth = 13590;
constexpr int kClientHeight = 4260;

// Row top of channel 1 to kChannelCount inside the channel frame.
constexpr int channelRow(int channel) {
    return 480 + 240 * (channel - 1);
}
constexpr int kRowHeight = 255;
// The line beneath the channels' rows, above LOG DATA: the frame has room for no more rows.
constexpr int kRowsLineY = 1800;
constexpr int kChannels = static_cast<int>(link::kChannelCount);
static_assert(channelRow(kChannels) + kRowHeight <= kRowsLineY, "the channels' rows overflow");

QTimer* makeTimer(QObject* owner, int periodMs, bool enabled) {
    auto* timer = new QTimer(owner);
    timer->setInterval(periodMs);
    if (enabled) {
        timer->start();
    }
    return timer;
}

// Both pictures of the icon file, so the toolkit picks the one that fits each place.
QIcon programIcon() {
    loadProgramResources();
    QIcon icon;
    QImageReader reader(QStringLiteral(":/icons/vestalumen.ico"));
    for (QImage picture = reader.read(); !picture.isNull(); picture = reader.read()) {
        icon.addPixmap(QPixmap::fromImage(picture));
        if (!reader.jumpToNextImage()) {
            break;
        }
    }
    return icon;
}

} // namespace

Form1::Form1(std::unique_ptr<link::SerialPort> port, const core::Clock& clock, MessageBox& messages,
             PortNameStore& portNames, link::SerialPortLister listPorts,
             const QString& waitingLinesFolder, QWidget* parent)
    : QMainWindow(parent)
    , m_acquisition(std::move(port), clock)
    , m_clock(clock)
    , m_messages(messages)
    , m_portNames(portNames)
    , m_listPorts(std::move(listPorts))
    , m_log(files::TemperatureLog::forThisComputer(QDir::currentPath(), waitingLinesFolder)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowIcon(programIcon());
    // A fixed tool window: narrow title bar, close box only, no task-bar button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    buildTimers();
    nameControls();
    setFocusOrder();
    watchBoxes();
    connectEvents();
    // The writer tells from its own thread; the caption is changed on the window's.
    m_log.setOnChange([this] {
        QMetaObject::invokeMethod(
            this, [this] { showLogStatus(); }, Qt::QueuedConnection);
    });
}

Form1::~Form1() = default;

void Form1::buildControls() {
    Info = menuBar()->addAction(QStringLiteral("&Info"));

    auto* client = new QWidget(this);
    client->setFont(timesFont());
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    client->setFixedSize(px(kClientWidth), px(kClientHeight));
    setCentralWidget(client);

    // Created bottom of the stack first, so each later one lies above it: the chart therefore
    // covers the seven controls that stand inside its rectangle.
    SComsad = new FrameControl(client, QStringLiteral("USB PORT"));
    SComsad->setGeometry(twipsRect(10200, 0, 3255, 735));
    SComsad->setFont(sansFont());
    buildPortFrame();

    Command2 = makeButton(client, QStringLiteral("PRESENZA  PIC"), twipsRect(3840, 960, 1095, 495),
                          sansFont());
    cmdInitialize =
        makeButton(client, QStringLiteral("OPEN"), twipsRect(5760, 240, 1335, 615), sansFont());
    Check1 = makeCheckBox(client, QStringLiteral("Check1"), twipsRect(5520, 0, 1095, 255));
    Check1->setFont(sansFont());
    cmdClose =
        makeButton(client, QStringLiteral("CLOSE"), twipsRect(5760, 960, 1335, 495), sansFont());
    Command3 =
        makeButton(client, QStringLiteral("START"), twipsRect(4920, 960, 735, 495), sansFont());
    Command4 = makeButton(client, QStringLiteral("Send DatiServer"),
                          twipsRect(8040, 1200, 1575, 615), sansFont());
    Command5 = makeButton(client, QStringLiteral("Memorizza Porta"),
                          twipsRect(10200, 720, 3255, 495), sansFont());
    Command8 = makeButton(client, QStringLiteral("SALVA GRAFICO"),
                          twipsRect(10200, 3600, 1455, 615), sansFont());
    Command12 =
        makeButton(client, QStringLiteral("CLS"), twipsRect(7200, 2640, 855, 615), timesFont());
    Command1 = makeButton(client, QStringLiteral("CLOSE"), twipsRect(11760, 3600, 1695, 615),
                          timesFont(14.25, true));
    buildChart(client);
    Frame1 = new FrameControl(client, QString());
    Frame1->setGeometry(twipsRect(10200, 1200, 3255, 2295));
    buildChannelFrame();

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Form1::buildChart(QWidget* client) {
    Grafico = new chart::PictureBox(client);
    Grafico->setGeometry(twipsRect(0, 0, 10215, 4215));
    Grafico->setFont(sansFont());

    Command10 = makeButton(Grafico->canvas(), QStringLiteral("Command10"),
                           twipsRect(8880, 480, 615, 375), sansFont());
    Command10->setVisible(false);
    Label1 = makeLabel(Grafico->canvas(), QStringLiteral("DATA:"), twipsRect(6120, 120, 615, 255),
                       Qt::AlignLeft | Qt::AlignTop, kBlue, true);
    LDATA = makeLabel(Grafico->canvas(), QStringLiteral("Label1"), twipsRect(6720, 120, 735, 255),
                      Qt::AlignLeft | Qt::AlignTop, kBlue, true);
    LTIME = makeLabel(Grafico->canvas(), QStringLiteral("Label1"), twipsRect(7680, 120, 1335, 255),
                      Qt::AlignLeft | Qt::AlignTop, kBlue, true);
}

void Form1::buildChannelFrame() {
    // Painted controls first: they lie beneath the check boxes of the frame.
    Line2 = new LineControl(Frame1, 2160, 240, 2160, 1680);
    Line1 = new LineControl(Frame1, 120, kRowsLineY, 3000, kRowsLineY);
    Label8 = makeLabel(Frame1, QStringLiteral("lm35"), twipsRect(2160, 240, 495, 255),
                       Qt::AlignLeft | Qt::AlignTop, kBlue);
    Label10 = makeLabel(Frame1, QStringLiteral("lm335"), twipsRect(2640, 240, 495, 255),
                        Qt::AlignLeft | Qt::AlignTop, kBlue);
    for (int k = 1; k <= kChannels; ++k) {
        const int i = k - 1;
        ChannelCaptions[i] = makeLabel(Frame1, QStringLiteral("Temp%1 (°C)").arg(k),
                                       twipsRect(120, channelRow(k), kCaptionWidths[i], kRowHeight),
                                       Qt::AlignLeft | Qt::AlignTop, kCaptionColours[i]);
        const QColor readingColour = kReadingInCaptionColour[i] ? kCaptionColours[i] : QColor();
        LTemp[i] = makeReadingLabel(Frame1, QStringLiteral("0.00"),
                                    twipsRect(960, channelRow(k), 735, kRowHeight),
                                    Qt::AlignRight | Qt::AlignTop, readingColour);
    }
    Label7 = makeLabel(Frame1, QStringLiteral("LOG DATA"), twipsRect(120, 1920, 975, 255),
                       Qt::AlignLeft | Qt::AlignTop, QColor(0, 0, 0));

    for (int k = 1; k <= kChannels; ++k) {
        const int i = k - 1;
        Check2[i] = makeCheckBox(Frame1, QStringLiteral("Check2"),
                                 twipsRect(1800, channelRow(k), 255, 255));
        Check2[i]->setChecked(i == 0);
        Checks[lm35Box(i)] = makeCheckBox(Frame1, QStringLiteral("Check2"),
                                          twipsRect(2280, channelRow(k), 255, 255));
        Checks[lm35Box(i)]->setChecked(true);
        Checks[lm335Box(i)] = makeCheckBox(Frame1, QStringLiteral("Check2"),
                                           twipsRect(2640, channelRow(k), 255, 255));
    }
    Check3 = makeCheckBox(Frame1, QString(), twipsRect(1800, 1920, 255, 210));
}

void Form1::buildPortFrame() {
    Label9 = makeLabel(SComsad, QStringLiteral("N.Pack"), twipsRect(1440, 120, 615, 255),
                       Qt::AlignHCenter | Qt::AlignTop);
    LNPCK = makeReadingLabel(SComsad, QStringLiteral("0"), twipsRect(1440, 360, 615, 255),
                             Qt::AlignHCenter | Qt::AlignTop);
    SCom = new ShapeControl(SComsad);
    SCom->setGeometry(twipsRect(840, 240, 495, 375));
    TCOM = new QLineEdit(QString::fromLatin1(settings::kDefaultPort), SComsad);
    TCOM->setGeometry(twipsRect(120, 240, 615, 375));
    m_portBox = new PortBox(*TCOM, m_listPorts, m_portNames.location());
}

void Form1::buildTimers() {
    TimerPorta = makeTimer(this, 2000, true);
    tmrReceive = makeTimer(this, 300, true);
    TimerData = makeTimer(this, 30000, true);
    Timer1 = makeTimer(this, 30000, true);
    TimerRispostaInterrogazione = makeTimer(this, 200, false);
    TimerInvioChar = makeTimer(this, 1, false);
}

void Form1::nameControls() {
    // Each control answers to its own name, as a form designer gives it, so that tools and tests
    // outside the window find it by that name; an array's elements are told apart by index.
#define VESTA_NAME(control) control->setObjectName(QStringLiteral(#control))
    VESTA_NAME(Frame1);
    VESTA_NAME(Grafico);
    VESTA_NAME(Command1);
    VESTA_NAME(Command12);
    VESTA_NAME(Command8);
    VESTA_NAME(Command5);
    VESTA_NAME(Command4);
    VESTA_NAME(Command3);
    VESTA_NAME(cmdClose);
    VESTA_NAME(Check1);
    VESTA_NAME(cmdInitialize);
    VESTA_NAME(Command2);
    VESTA_NAME(SComsad);
    VESTA_NAME(Info);
    VESTA_NAME(Command10);
    VESTA_NAME(Label1);
    VESTA_NAME(LDATA);
    VESTA_NAME(LTIME);
    VESTA_NAME(Label8);
    VESTA_NAME(Label10);
    VESTA_NAME(Line1);
    VESTA_NAME(Line2);
    VESTA_NAME(Label7);
    VESTA_NAME(Check3);
    VESTA_NAME(TCOM);
    VESTA_NAME(Label9);
    VESTA_NAME(LNPCK);
    VESTA_NAME(SCom);
    VESTA_NAME(TimerPorta);
    VESTA_NAME(tmrReceive);
    VESTA_NAME(TimerData);
    VESTA_NAME(Timer1);
    VESTA_NAME(TimerRispostaInterrogazione);
    VESTA_NAME(TimerInvioChar);
#undef VESTA_NAME
    const auto nameElements = [](const auto& controls, const QString& name, int first) {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            controls[i]->setObjectName(name.arg(first + static_cast<int>(i)));
        }
    };
    // The channels' captions are single labels, Label2 to Label6, kept together here.
    nameElements(ChannelCaptions, QStringLiteral("Label%1"), 2);
    nameElements(LTemp, QStringLiteral("LTemp_%1"), 0);
    nameElements(Check2, QStringLiteral("Check2_%1"), 0);
    nameElements(Checks, QStringLiteral("Checks_%1"), 0);
}

void Form1::setFocusOrder() {
    std::vector<QWidget*> order = {Command1, TCOM,     Command2, cmdInitialize,
                                   Check1,   cmdClose, Command3, Command4,
                                   Command5, Grafico,  Command8, Command12};
    order.insert(order.end(), Check2.begin(), Check2.end());
    order.push_back(Check3);
    order.insert(order.end(), Checks.begin(), Checks.end());
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void Form1::watchBoxes() {
    const auto keep = [this](QCheckBox* box, auto update) {
        update(box->isChecked());
        connect(box, &QCheckBox::toggled, this, update);
    };
    for (std::size_t k = 0; k < link::kChannelCount; ++k) {
        keep(Checks[lm35Box(k)], [this, k](bool on) { m_channelTypes[k].lm35 = on; });
        keep(Checks[lm335Box(k)], [this, k](bool on) { m_channelTypes[k].lm335 = on; });
        keep(Check2[k], [this, k](bool on) { m_plotted[k] = on; });
    }
    keep(Check3, [this](bool on) { m_logging = on; });
}

void Form1::connectEvents() {
    connect(TimerPorta, &QTimer::timeout, this, &Form1::TimerPorta_Timer);
    // Queued: Return on a list entry ends the typing just before the entry goes into the box.
    connect(
        m_portBox, &PortBox::settled, this,
        [this] {
            if (m_attemptWaiting && TimerPorta->isActive()) {
                TimerPorta_Timer();
            }
        },
        Qt::QueuedConnection);
    connect(tmrReceive, &QTimer::timeout, this, &Form1::tmrReceive_Timer);
    connect(TimerData, &QTimer::timeout, this, &Form1::TimerData_Timer);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdInitialize, &QPushButton::clicked, this, &Form1::cmdInitialize_Click);
    connect(cmdClose, &QPushButton::clicked, this, &Form1::cmdClose_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Command12, &QPushButton::clicked, this, &Form1::Command12_Click);
    connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
    connect(Check3, &QCheckBox::toggled, this, &Form1::Check3_Click);
    connect(Info, &QAction::triggered, this, &Form1::Info_Click);
    for (int i = 0; i < static_cast<int>(Checks.size()); ++i) {
        connect(Checks[i], &QCheckBox::clicked, this, [this, i] { Checks_Click(i); });
    }
}

void Form1::Form_Load() {
    TCOM->setText(m_portNames.read());
    // A long name shows from its beginning, the way it was typed.
    TCOM->setCursorPosition(0);
    FullScale = 100;
    CreaDir(QStringLiteral("Data"));
    m_journals.startDay(dateOf(localNow()));
    TimerData_Timer();
    SegnaInizio();
    Command7_click();
}

void Form1::showCentred() {
    Command1->setFocus();
    show();
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    cmdClose_Click();
    for (QTimer* timer : findChildren<QTimer*>()) {
        timer->stop();
    }
    // Lines that wait get one more try; what still waits is kept for the next start.
    m_log.quit(std::chrono::seconds(5));
    event->accept();
    emit unloaded();
}

void Form1::CreaDir(const QString& str) {
    // A directory that exists already, a missing parent, a bad name or no access: all ignored.
    QDir().mkdir(str);
}

void Form1::SegnaInizio() {
    m_acquisition.markStart();
}

QDateTime Form1::startSeconds() const {
    const auto start = m_acquisition.startEpochMsecs();
    return start ? QDateTime::fromMSecsSinceEpoch(*start) : QDateTime();
}

float Form1::DammiSecondi() const {
    return static_cast<float>(secondsOfDay(timeOf(localNow())));
}

float Form1::elapsedNow() const {
    return m_acquisition.elapsedNow();
}

// ---- clock labels, stored port name, about box ----

void Form1::TimerData_Timer() {
    const core::LocalTime now = localNow();
    LTIME->setText(clockTimeText(timeOf(now)));
    LDATA->setText(clockDateText(dateOf(now)));
}

void Form1::Command5_Click() {
    if (!m_portNames.write(TCOM->text())) {
        m_messages.show(QStringLiteral("The port name could not be stored: the settings store "
                                       "cannot be written."),
                        QString::fromLatin1(kProgramName), MessageBox::Icon::Warning);
    }
}

void Form1::Info_Click() {
    m_messages.show(QString::fromLatin1(kAboutText), QString::fromLatin1(kAboutTitle),
                    MessageBox::Icon::Information);
}

// ---- serial port ----

void Form1::TimerPorta_Timer() {
    // Half a name may open something else (typing /dev/ttyUSB0 passes /dev/tty), and once open
    // nothing more is tried: a name still being typed waits until the box settles.
    m_attemptWaiting = m_portBox->typing();
    if (m_attemptWaiting) {
        return;
    }
    showLink(m_acquisition.attempt(TCOM->text().toStdString()));
}

void Form1::cmdInitialize_Click() {
    showLink(m_acquisition.open(TCOM->text().toStdString()));
}

void Form1::cmdClose_Click() {
    showLink(m_acquisition.close());
}

void Form1::showLink(const core::LinkState& state) {
    switch (state.indicator) {
    case core::Indicator::Closed:
        SCom->setFillColor(QColor(255, 255, 255));
        break;
    case core::Indicator::Trying:
        SCom->setFillColor(QColor(255, 0, 0));
        break;
    case core::Indicator::Open:
        SCom->setFillColor(QColor(0, 255, 0));
        break;
    }
    // A timer that runs already keeps its rhythm.
    for (auto [timer, enabled] :
         {std::pair{TimerPorta, state.retrying}, std::pair{tmrReceive, state.polling}}) {
        if (!enabled) {
            timer->stop();
        } else if (!timer->isActive()) {
            timer->start();
        }
    }
}

// ---- receiver ----

void Form1::tmrReceive_Timer() {
    const core::ReceiveResult result = m_acquisition.receive(m_channelTypes);
    if (result.linkChanged) {
        showLink(m_acquisition.linkState());
    }
    if (result.sample) {
        showSample(*result.sample);
    }
}

void Form1::showSample(const core::Sample& sample) {
    LNPCK->setText(QString::number(sample.count));
    // A frame with a reading the board could not have worked out is counted and goes no further.
    if (!sample.allDecoded()) {
        return;
    }
    showReadings(sample);
    // A line that cannot be written costs the frame nothing else: its caption says so, and the
    // points go on the chart all the same.
    if (m_logging) {
        ScriviLog(sample);
    }
    AnyLm335 = iflm335();
    chart::plotSample(Grafico->surface(), sample, m_plotted, AnyLm335, FullScale);
    // Paint what this frame changed now, in the same wake-up, rather than waking once more for
    // the repaint the labels and the chart asked for.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void Form1::showReadings(const core::Sample& sample) {
    for (std::size_t k = 0; k < LTemp.size(); ++k) {
        // Kept from frame to frame; a text this short lives in the string itself.
        std::string& text = m_labelTexts[k];
        text = files::temperatureText(sample.temperatures[k], m_log.decimalSeparator());
        // A label that shows this reading already is left alone: no new string, no repaint.
        if (QAnyStringView::compare(LTemp[k]->text(), QUtf8StringView(text)) != 0)
            LTemp[k]->setText(QString::fromStdString(text));
    }
}

// ---- chart ----

bool Form1::iflm335() {
    std::array<bool, link::kChannelCount> lm335Boxes{};
    for (std::size_t k = 0; k < lm335Boxes.size(); ++k) {
        lm335Boxes[k] = m_channelTypes[k].lm335;
    }
    return app::iflm335(lm335Boxes);
}

void Form1::Command7_click() {
    AnyLm335 = iflm335();
    chart::drawChartFrame(Grafico->surface(), AnyLm335, FullScale);
}

void Form1::Checks_Click(int index) {
    if (Checks[index]->isChecked()) {
        Checks[partnerIndex(index)]->setChecked(false);
    }
    Grafico->surface().clear();
    Command7_click();
}

void Form1::Command12_Click() {
    Grafico->surface().clear();
}

void Form1::plot(int channel, float sec, float val) {
    AnyLm335 = iflm335();
    chart::plotPoint(Grafico->surface(), sec, val, AnyLm335, FullScale, channel);
}

void Form1::Punto(float sec, float val) {
    plot(1, sec, val);
}
void Form1::Punto2(float sec, float val) {
    plot(2, sec, val);
}
void Form1::Punto3(float sec, float val) {
    plot(3, sec, val);
}
void Form1::Punto4(float sec, float val) {
    plot(4, sec, val);
}
void Form1::Punto5(float sec, float val) {
    plot(5, sec, val);
}

void Form1::VisVMedio(float f) {
    Punto(elapsedNow(), f);
}
void Form1::VisVMedio2(float f) {
    Punto2(elapsedNow(), f);
}
void Form1::VisVMedio3(float f) {
    Punto3(elapsedNow(), f);
}
void Form1::VisVMedio4(float f) {
    Punto4(elapsedNow(), f);
}

// ---- data files ----

void Form1::ScriviLog(const core::Sample& sample) {
    m_log.append(sample);
    showLogStatus();
}

void Form1::showLogStatus() {
    m_logCaption.show(*Label7, m_log.status());
}

bool Form1::waitForLog(std::chrono::milliseconds deadline) {
    const bool tried = m_log.waitUntilTried(deadline);
    showLogStatus();
    return tried;
}

void Form1::logFromStart() {
    Check3->setChecked(true);
}

void Form1::Check3_Click() {
    // Lines taken while it was ticked still wait to be written when it is unticked, and the
    // caption keeps telling of them.
    showLogStatus();
}

Form1::Snapshot Form1::saveChartSnapshot(SnapshotPlace place) {
    chart::ChartSurface& surface = Grafico->surface();
    surface.makeImageBackground();
    const QDate today = dateOf(localNow());
    Snapshot shot;
    shot.name = place == SnapshotPlace::DataDir ? files::dataSnapshotFileName(today)
                                                : files::snapshotFileName(today);
    shot.result = files::saveBmp(*surface.backgroundPicture(), shot.name);
    return shot;
}

void Form1::Command8_Click() {
    const Snapshot shot = saveChartSnapshot(SnapshotPlace::WorkingDir);
    if (!shot.result) {
        m_messages.show(QStringLiteral("The chart could not be saved as %1: %2")
                            .arg(QDir::toNativeSeparators(shot.name), shot.result.reason),
                        QString::fromLatin1(kProgramName), MessageBox::Icon::Warning);
    }
}

files::SaveResult Form1::SaveFormImageToFile(QWidget& ContainerForm,
                                             chart::PictureBox& PictureBoxControl,
                                             const QString& ImageFileName) {
    return captureWindowToFile(ContainerForm, PictureBoxControl, ImageFileName);
}

files::SaveResult Form1::SalvaGraficoData() {
    return saveChartSnapshot(SnapshotPlace::DataDir).result;
}

void Form1::appendJournal(int journal, const QString& f) {
    const QDate date = dateOf(localNow());
    // A line that cannot be written is lost without a word.
    (void)m_journals.append(journal, date, secondsOfDay(timeOf(localNow())), f);
}

files::SaveResult Form1::AppendiVMedio(const QString& f) {
    // The date first, then the time of day read on its own: a call that straddles midnight
    // writes its line to the day that ended.
    const QDate date = dateOf(localNow());
    const std::int32_t seconds = secondsOfDay(timeOf(localNow()));
    return m_journals.appendFirst(date, seconds, f, [this] { return rollOver(); });
}

files::SaveResult Form1::rollOver() {
    const files::SaveResult saved = SalvaGraficoData();
    if (!saved) {
        return saved;
    }
    Grafico->surface().setBackgroundNone();
    Grafico->surface().clear();
    Command7_click();
    return saved;
}

void Form1::AppendiVMedio2(const QString& f) {
    appendJournal(2, f);
}
void Form1::AppendiVMedio3(const QString& f) {
    appendJournal(3, f);
}
void Form1::AppendiVMedio4(const QString& f) {
    appendJournal(4, f);
}

// ---- network transfers ----

void Form1::UploadFile(const QString& server, const QString& username, const QString& password,
                       std::uint16_t port, const QString& localFileName,
                       const QString& remoteFileName) {
    const net::UploadOutcome outcome = net::uploadFile(
        server.toLocal8Bit().toStdString(), username.toLocal8Bit().toStdString(),
        password.toLocal8Bit().toStdString(), port, localFileName.toLocal8Bit().toStdString(),
        remoteFileName.toLocal8Bit().toStdString());
    m_messages.show(QString::fromLocal8Bit(outcome.message.c_str()),
                    QString::fromLatin1(kProgramName), MessageBox::Icon::None);
}

net::DownloadOutcome Form1::DownloadUrl(const QString& Url, const QString& DestinationFile) {
    return net::downloadUrl(Url.toLocal8Bit().toStdString(),
                            DestinationFile.toLocal8Bit().toStdString());
}

} // namespace vesta::app
