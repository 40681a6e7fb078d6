/*
 * Runs the main window: the camera status panel, one button per option-dialog row, the menus, the
 * status bar and the polling timers. OnInitDialog reads the profile, lets the operator pick a port
 * and builds everything through SetDefault. SetDefault runs again after each port switch, load,
 * reset or reappearing camera, reloading the definition and catalogue, refreshing or creating
 * dialogs and restarting timers. Commands run through OnCommand, and timer ticks through OnTimer.
 * Both set m_busy, and a tick is skipped while it is set, while a download runs or during a link
 * exchange.
 */
#include "app/Tessel_5Dlg.h"

#include "base/Banner.h"
#include "base/InstallDirs.h"
#include "base/Log.h"
#include "base/PerfCounter.h"
#include "base/Profile.h"
#include "link/CameraOps.h"
#include "ports/LinkProbe.h"
#include "ports/PortSelector.h"
#include "terminal/Terminal.h"
#include "transfer/DlgDPM.h"
#include "transfer/DlgDownloadTerminal.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace tessel {

namespace {
// How long the one-shot refresh waits again when it fell into a camera exchange.
constexpr int kDeferredRefreshMs = 100;
// The numbers of the five Set Baud Rate items. setBaudRate uses them as the rate unless the
// definition gives another.
constexpr const char* kBaudLabels[] = {"9600", "19200", "38400", "57600", "115200"};
// The Set Baud Rate items, each with its own mnemonic.
constexpr const char* kBaudItems[] = {"9&600", "1&9200", "&38400", "&57600", "&115200"};

// The Run item names the program it starts.
QString runItemText(const std::string& program) {
    return QString("&Run %1").arg(QFileInfo(QString::fromStdString(program)).fileName());
}

// Three decimals, e.g. 12.5 gives "12.500".
QString fmt3(double v) {
    return QString::asprintf("%.3f", v);
}
const QString kNoValue = "---------";
const QString kNoSize = "0000x0000";

// Any value other than the two connected icons, kIconDisconnected included, gives the unlinked
// icon.
const char* iconFile(int icon) {
    switch (icon) {
    case kIconConnectedOk:
        return ":/icons/link_ok.svg";
    case kIconConnected:
        return ":/icons/link_warn.svg";
    default:
        return ":/icons/link_off.svg";
    }
}
} // namespace

CTessel_5Dlg::CTessel_5Dlg(QWidget* parent)
    : QMainWindow(parent), m_guiOperator(this), m_operator(&m_guiOperator) {
    setObjectName("CTessel_5Dlg");
    setWindowTitle("Tessel");
    setWindowIcon(QIcon(":/icons/app.svg"));
    m_link.SetOperator(*m_operator);
    m_link.SetWaitIndicator(m_wait);
    m_openUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
    m_startProgram = [](const QString& program) { return QProcess::startDetached(program, {}); };
    // One slot per table row, in table order, each with no button or dialog yet and marked shown.
    for (const auto& row : OptionDialogRows()) m_slots.push_back(DialogSlot{&row, nullptr, nullptr, true});
    for (int id : {kTimerFrameTime, kTimerExposure, kTimerTemperature, kTimerAutoExposure, kTimerRefresh,
                   kTimerWhiteBalance}) {
        auto* t = new QTimer(this);
        t->setObjectName(QString("timer%1").arg(id));
        connect(t, &QTimer::timeout, this, [this, id] { OnTimer(id); });
        m_timers[id] = t;
    }
    // The refresh timer fires once; the others repeat once RestartTimers starts them.
    m_timers[kTimerRefresh]->setSingleShot(true);
    buildWindow();
    buildMenu();
}

CTessel_5Dlg::~CTessel_5Dlg() {
    for (auto& [id, t] : m_timers) t->stop();
    // Each dialog leaves the link's listeners before it is destroyed, and the info panel leaves
    // them too, all before the link closes.
    for (auto& s : m_slots) {
        if (s.dialog) m_link.RemoveParamChangedListener(s.dialog.get());
        s.dialog.reset();
    }
    m_link.RemoveParamChangedListener(m_info);
    m_link.Close();
}

void CTessel_5Dlg::SetOperator(Operator* op) {
    m_operator = op ? op : &m_guiOperator;
    m_link.SetOperator(*m_operator);
}

// ---- window

void CTessel_5Dlg::buildWindow() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    m_info = new CDlgCameraInfo;
    m_info->InitIndicator();
    // ShowTrend defaults to 1, so the trend is shown unless the profile says 0.
    m_info->SetTrendShown(Profile::GetInt(ini::LastConfig, "ShowTrend", 1) != 0);
    layout->addWidget(m_info);
    m_buttonLayout = new QVBoxLayout;
    m_buttonLayout->setSpacing(4);
    layout->addLayout(m_buttonLayout);
    for (auto& s : m_slots) {
        s.button = new CDrawButton(s.row->buttonId, s.row->caption, QIcon(s.row->iconFile));
        s.button->setObjectName(QString("button%1").arg(s.row->buttonId));
        s.button->hide();
        connect(s.button, &CDrawButton::command, this, &CTessel_5Dlg::onButtonCommand);
        // The slot is captured by reference, so m_slots must not grow or be moved after this
        // point. A pinned button shows and raises the dialog; an unpinned one hides it.
        connect(s.button, &QAbstractButton::clicked, this, [this, &s] {
            if (!s.dialog) return;
            if (s.button->IsPinned()) {
                s.dialog->show();
                s.dialog->raise();
            } else {
                s.dialog->hide();
            }
        });
        m_buttonLayout->addWidget(s.button);
    }
    layout->addStretch(1);
    setCentralWidget(central);

    m_statusButton = new CDrawButton(kStatusIconId, "", QIcon(iconFile(kIconDisconnected)));
    m_statusButton->setObjectName("statusIcon1232");
    m_statusButton->setFixedSize(26, 22);
    m_statusButton->setToolTip("Camera link state. Click to read all settings from the camera again.");
    m_statusButton->setAccessibleName("Camera link state");
    m_statusButton->setAccessibleDescription("Reads all settings from the camera again.");
    // Clicking the status icon runs the same command as Load From > WorkSpace.
    connect(m_statusButton, &QAbstractButton::clicked, this, [this] { OnCommand(cmd::LoadWorkspace); });
    m_statusText = new QLabel("Not connected");
    m_statusText->setObjectName("statusText");
    statusBar()->addWidget(m_statusButton);
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->setSizeGripEnabled(false);
    setMinimumWidth(240);
}

QAction* CTessel_5Dlg::addCommand(QMenu* menu, int id, const QString& text, bool checkable) {
    QAction* a = menu->addAction(text);
    a->setCheckable(checkable);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(a); // its shortcut works wherever the focus is in the window
    m_actions[id] = a;
    return a;
}

void CTessel_5Dlg::buildMenu() {
    // Every item has a mnemonic of its own within its menu; the common
    // commands carry the desktop's standard shortcuts.
    QMenu* file = menuBar()->addMenu("&File");
    addCommand(file, cmd::RunApp, "&Run Application");
    file->addSeparator();
    QMenu* load = file->addMenu("&Load From...");
    addCommand(load, cmd::LoadFile, "&File...", true)->setShortcut(QKeySequence::Open);
    addCommand(load, cmd::LoadWorkspace, "&WorkSpace");
    addCommand(load, cmd::LoadFactory, "F&actory Space", true);
    addCommand(load, cmd::LoadUser1, "User Space #&1", true);
    addCommand(load, cmd::LoadUser2, "User Space #&2", true);
    QMenu* save = file->addMenu("&Save To...");
    addCommand(save, cmd::SaveFile, "&File...")->setShortcut(QKeySequence::Save);
    addCommand(save, cmd::SaveFactory, "F&actory Space");
    addCommand(save, cmd::SaveUser1, "User Space #&1");
    addCommand(save, cmd::SaveUser2, "User Space #&2");
    addCommand(file, cmd::CompareFile, "Co&mpare With File...");
    QMenu* boot = file->addMenu("&Boot From...");
    addCommand(boot, cmd::BootFactory, "&Factory Settings", true);
    addCommand(boot, cmd::BootUser1, "User #&1 Settings", true);
    addCommand(boot, cmd::BootUser2, "User #&2 Settings", true);
    file->addSeparator();
    addCommand(file, cmd::DPM, "&DPM");
    QMenu* terminal = file->addMenu("&Terminal");
    addCommand(terminal, cmd::CommandTerminal, "&Command Terminal", true);
    addCommand(terminal, cmd::DownloadTerminal, "&Download Terminal");
    file->addSeparator();
    addCommand(file, cmd::SoftReset, "Soft R&eset");
    file->addSeparator();
    addCommand(file, cmd::Exit, "E&xit")->setShortcut(QKeySequence::Quit);

    QMenu* connection = menuBar()->addMenu("&Connection");
    addCommand(connection, cmd::SwitchPort, "&Switch Port");
    QMenu* baud = connection->addMenu("Set &Baud Rate");
    // Items cmd::Baud9600 to cmd::Baud9600 + 4 in kBaudItems order; OnCommand maps each id back to
    // an index from 0 to 4.
    for (int i = 0; i < 5; ++i) addCommand(baud, cmd::Baud9600 + i, kBaudItems[i], true);

    QMenu* view = menuBar()->addMenu("&View");
    static const struct {
        int id;
        const char* text;
    } views[] = {{32800, "&Video Amplifier"},
                 {32801, "&Input/Output"},
                 {32802, "&Trigger"},
                 {32803, "&Pulse Generator"},
                 {32804, "&Exposure"},
                 {32805, "A&OI"},
                 {32806, "Te&st"},
                 {32807, "Settin&gs"},
                 {32808, "St&robe Control"},
                 {32809, "Pro&cessing"},
                 {32810, "Co&lor"}};
    // These ids are the viewCommand values of the dialog table, so refreshViewMenu and toggleView
    // find each item through its row.
    for (const auto& v : views) addCommand(view, v.id, v.text, true);
    view->addSeparator();
    addCommand(view, cmd::SelectAll, "Select &All", true);
    addCommand(view, cmd::AttachWindows, "Attac&h Windows");
    addCommand(view, cmd::DisableAnimation, "&Disable Animation", true);
    addCommand(view, cmd::ShowTrend, "Camera Info Tre&nd", true);

    QMenu* help = menuBar()->addMenu("&Help");
    addCommand(help, cmd::OpenHelp, "Open &Help")->setShortcut(QKeySequence::HelpContents);
    addCommand(help, cmd::Debug, "&Debug", true);
    addCommand(help, cmd::SaveDump, "Save Dump Camera &Regs...");
    help->addSeparator();
    addCommand(help, cmd::HelpAbout, "&About Tessel...");
}

// Null for an id that no addCommand call registered.
QAction* CTessel_5Dlg::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

COptionDialog* CTessel_5Dlg::Dialog(DialogId id) const {
    for (const auto& s : m_slots)
        if (s.row->id == id) return s.dialog.get();
    return nullptr;
}

CDrawButton* CTessel_5Dlg::Button(int buttonId) const {
    for (const auto& s : m_slots)
        if (s.row->buttonId == buttonId) return s.button;
    // The status icon is found by kStatusIconId when no slot uses that id.
    return buttonId == kStatusIconId ? m_statusButton : nullptr;
}

bool CTessel_5Dlg::IsShown(DialogId id) const {
    for (const auto& s : m_slots)
        if (s.row->id == id) return s.shown;
    return false;
}

bool CTessel_5Dlg::TimerActive(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

int CTessel_5Dlg::PollingPeriod() const {
    // Uses the terminal's polling time once it exists. Otherwise it uses the profile's
    // PollingTime, or 2000 when that is missing or not positive.
    if (m_terminal) return m_terminal->PollingTime();
    int ms = Profile::GetInt(ini::LastConfig, "PollingTime");
    return ms > 0 ? ms : 2000;
}

// ---- start-up

bool CTessel_5Dlg::OnInitDialog() {
    TESSEL_PERF("OnInitDialog");
    m_debug = Profile::GetInt(ini::LastConfig, "Debug");
    m_link.SetDebugLevel(m_debug);
    m_animationDisabled = Profile::GetInt(ini::LastConfig, "Animation") == 0;
    SetDefault(); // no port yet: the definition and the catalogue only
    // A definition beside the program that does not parse was reported by
    // LoadCamDef; without a definition nothing can be configured.
    if (!m_doc) return false;
    std::string runApp = Profile::GetString(ini::LastConfig, "RunApp");
    if (!runApp.empty()) Action(cmd::RunApp)->setText(runItemText(runApp));
    Action(cmd::Debug)->setChecked(m_debug > 0);
    // Declining the port selector with no earlier port, or accepting a choice without a name, ends
    // start-up with false.
    if (SelectPort() != 0) return false;
    KLOG(4, 1, ">>>>>>>>>>>>>Before SetDefault>>>>>>>>>>>>>>>>>>>");
    // Built once more, now with the chosen port, before the boot selection is read.
    SetDefault();
    KLOG(4, 1, "<<<<<<<<<<<<<After SetDefault<<<<<<<<<<<<<<<<<<<<");
    int64_t boot = 0;
    // BootFrom is read only when a camera is connected; otherwise m_bootFrom keeps its value.
    if (m_bConnected && m_link.GetParamInt("BootFrom", boot) == 0) m_bootFrom = static_cast<int>(boot);
    m_initialised = true;
    refreshMenu();
    return true;
}

PortChoice CTessel_5Dlg::runPortSelector() {
    // A chooser set on the window takes the place of the Select Port dialog.
    if (m_chooser) return m_chooser(*this);
    PortChoice c;
    CPortSelector dlg(ports::LinkProbeFactory({m_doc, m_link.IsErrorCheckingDisabled(), m_operator}),
                      *m_operator, this);
    // The selector opens with no port chosen.
    dlg.SetChoice({"", ports::kNoChoice, -1});
    c.accepted = dlg.exec() == QDialog::Accepted;
    c.name = dlg.Choice().portName;
    c.index = dlg.Choice().portIndex;
    c.baudRate = dlg.Choice().baudRate;
    return c;
}

bool CTessel_5Dlg::connectTo(const std::string& name, int index, int baudRate,
                             const std::optional<ClSerialApi>& api) {
    int r = api ? m_link.InitWithApi(name, *api) : m_link.Init(name);
    // The port index is checked only when the serial library loaded, init succeeded and an index
    // was given. A different index counts as a failure.
    if (m_link.IsLibraryLoaded() && r == 0 && index >= 0) r = m_link.CheckPort(index) == index ? 0 : -1;
    // The link is switched only when a positive rate differs from the current one.
    if (baudRate > 0 && m_link.CurrentBaudRate() != static_cast<uint32_t>(baudRate))
        m_link.SetBaudRate(static_cast<uint32_t>(baudRate));
    m_link.CheckConnectedCamera();
    // A port whose baud rate could not be detected still counts as success.
    return r == 0 || r == link::kBaudRateNotDetected;
}

int CTessel_5Dlg::SelectPort() {
    m_prevPortName = m_portName;
    // Kept so the previous port can be opened again when the operator cancels.
    const int prevIndex = m_portIndex, prevBaud = m_baudRate;
    const std::optional<ClSerialApi> prevApi = m_api;
    m_link.Close();
    // The status polls stop while the port is closed. SetDefault restarts them through
    // RestartTimers once a port is known.
    for (int id : {kTimerFrameTime, kTimerExposure, kTimerTemperature, kTimerAutoExposure})
        m_timers[id]->stop();
    PortChoice choice = runPortSelector();
    int result = 0;
    if (!choice.accepted) {
        if (m_prevPortName.empty()) {
            result = -1;
        } else {
            connectTo(m_prevPortName, prevIndex, prevBaud, prevApi);
        }
    } else if (choice.name.empty() || choice.index < -1) {
        result = -1;
    } else {
        if (m_terminal) m_terminal->Reset();
        connectTo(choice.name, choice.index, choice.baudRate, choice.api);
        m_api = choice.api;
        m_portIndex = choice.index;
        m_portName = choice.name;
        // Without a chosen rate, the link's current rate is recorded.
        m_baudRate = choice.baudRate > 0 ? choice.baudRate : static_cast<int>(m_link.CurrentBaudRate());
    }
    // Any known port name marks the camera connected; readStatusIntoPanel, run by SetDefault,
    // clears the mark when the image size cannot be read.
    if (!m_portName.empty()) m_bConnected = true;
    KLOG(1, 0,
         "========================camera <%s> selected==============================", m_portName.c_str());
    SetDefault();
    KLOG(1, 0, "=============dialogs created=============");
    setStatusIcon();
    return result;
}

DialogEnv CTessel_5Dlg::dialogEnv() {
    DialogEnv env;
    env.storage = &m_link;
    // The lambdas read the window's state when they are called, not when the environment is built.
    env.connected = [this] { return m_link.IsConnected(); };
    env.seriesTag = [this] { return m_link.SeriesTag(); };
    env.camera = [this] { return cameraFacts(); };
    env.host = this;
    env.op = m_operator;
    env.storeImageLimits = [this](const ImageSizes& s) {
        m_link.SetImageLimits({s.minWidth, s.maxWidth, s.minHeight, s.maxHeight, s.curWidth, s.curHeight});
    };
    // A dialog sees the window busy during a command, a download or a link exchange.
    env.busy = [this] { return m_busy || m_downloadRunning || m_link.ExchangeInProgress(); };
    return env;
}

CameraFacts CTessel_5Dlg::cameraFacts() const {
    CameraFacts f;
    f.modelIndex = m_link.ModelIndex();
    f.sensorWidth = m_link.LineSizeLimit();
    f.sensorHeight = m_link.FrameSizeLimit();
    f.horizontalLimit = m_link.HorizontalLimit();
    f.verticalLimit = m_link.VerticalLimit();
    f.colour = m_link.IsColor();
    const CCameraLink::ImageLimits& image = m_link.GetImageLimits();
    f.minWidth = image.minWidth;
    f.minHeight = image.minHeight;
    // A zero maximum image size falls back to the sensor size.
    f.maxWidth = image.maxWidth ? image.maxWidth : f.sensorWidth;
    f.maxHeight = image.maxHeight ? image.maxHeight : f.sensorHeight;
    f.areaFeature = m_link.AreaFeature();
    return f;
}

void CTessel_5Dlg::forEachDialog(const std::function<void(COptionDialog&)>& hook) {
    for (auto& s : m_slots)
        if (s.dialog) hook(*s.dialog);
}

DialogListeners CTessel_5Dlg::listeners() const {
    DialogListeners l{};
    // Indexed by DialogId; ids without a dialog stay null, and the info panel fills the CameraInfo
    // entry.
    for (const auto& s : m_slots)
        if (s.dialog) l[static_cast<size_t>(s.row->id)] = s.dialog.get();
    l[static_cast<size_t>(DialogId::CameraInfo)] = m_info;
    return l;
}

bool CTessel_5Dlg::loadDefinition() {
    // An empty definition folder means the program's own folder.
    const std::string folder = m_definitionFolder.empty()
                                   ? QCoreApplication::applicationDirPath().toStdString()
                                   : m_definitionFolder;
    auto source = ChooseCamDef(folder, m_link.SeriesTag());
    auto doc = LoadCamDef(source, *m_operator);
    // A definition that does not load leaves the previous one in m_doc.
    if (!doc) return false;
    m_doc = std::move(doc);
    try {
        // The catalogue is loaded with the dialogs that exist now as listeners. An XmlError is
        // logged and counts as a failure.
        m_link.LoadCatalogue(m_doc, listeners());
    } catch (const XmlError& e) {
        KLOG(1, 0, "Catalogue: %s", e.what());
        return false;
    }
    return true;
}

void CTessel_5Dlg::SetDefault() {
    ++m_setDefaultCount;
    // The wait window stays up for the whole call and comes down when the scope ends, on every
    // return.
    WaitScope wait(m_wait, "Initializing configuration. Wait please");
    TESSEL_PERF("SetDefault");
    if (!loadDefinition()) return;
    createTerminal();
    // Without a port, or with a port name containing "Not", only the definition and the terminal
    // are set up; dialogs, status and polling wait.
    if (m_portName.empty() || m_portName.find("Not") != std::string::npos) return;
    createOrRefreshDialogs();
    m_wait.SetText("Initializing Camer Info. Wait please");
    readStatusIntoPanel();
    if (m_bConnected) {
        int64_t baud = -1;
        // BaudRate holds an index from 0 to 4 that matches the Set Baud Rate items.
        if (m_link.GetParamInt("BaudRate", baud) == 0)
            for (int i = 0; i < 5; ++i) Action(cmd::Baud9600 + i)->setChecked(i == baud);
    }
    // Shown flags are read from the profile on every call, under each row's shownKey.
    for (auto& s : m_slots) s.shown = Profile::GetInt(ini::LastConfig, s.row->shownKey) != 0;
    m_allShown = allDialogsShown();
    layoutButtons();
    RestartTimers();
    // The dialogs have read what they show: a write of a field that shares its
    // register composes the others from the stored values.
    if (m_bConnected) m_link.SetStoredValuesCurrent(true);
    m_prevPortName = m_portName;
    refreshMenu();
    KLOG(1, 1, "End SetDefault.");
}

void CTessel_5Dlg::createTerminal() {
    if (!m_terminal) {
        m_terminal = std::make_unique<CTerminal>(m_link, this);
        // Placed at the main window's position when it is first made.
        m_terminal->move(pos());
        // The close box posts the menu command.
        connect(
            m_terminal.get(), &CTerminal::closeRequested, this, [this] { OnCommand(cmd::CommandTerminal); },
            Qt::QueuedConnection);
        connect(m_terminal.get(), &CTerminal::pollingChanged, this, [this] { RestartTimers(); });
        // Error checking is kept in step both ways: the link takes the terminal's setting, and
        // later changes in the link are passed back to the terminal.
        m_link.SetErrorCheckingDisabled(m_terminal->ErrorCheckingDisabled());
        m_link.SetErrorCheckingListener([this](bool disabled) {
            if (m_terminal) m_terminal->SetErrorCheckingDisabled(disabled);
        });
    }
    // Visibility follows m_terminalShown on every call, so a rebuild keeps the terminal as the
    // operator left it.
    m_terminal->setVisible(m_terminalShown);
}

void CTessel_5Dlg::createOrRefreshDialogs() {
    const bool sdi = isSdi();
    for (auto& s : m_slots) {
        if (sdi && !s.row->sdi) {
            // A camera of the other series: its dialogs go away.
            if (s.dialog) {
                m_link.RemoveParamChangedListener(s.dialog.get());
                s.dialog.reset();
            }
            continue;
        }
        // Rows without a factory have no dialog.
        if (!s.row->create) continue;
        m_wait.SetText(s.row->initText);
        try {
            // An existing dialog is refreshed in place and keeps its position and button.
            if (s.dialog) {
                s.dialog->SetCameraDefinition(m_doc);
                s.dialog->SetAnimationDisabled(m_animationDisabled);
                s.dialog->InitControls();
                continue;
            }
            // A new dialog gets the environment, the definition, the main window, its button and
            // the docked state before InitControls. It then gets its saved placement.
            s.dialog = s.row->create(dialogEnv(), this);
            s.dialog->SetCameraDefinition(m_doc);
            s.dialog->SetMainWindow(this);
            s.dialog->SetButton(s.button);
            s.dialog->SetDocked(true);
            s.dialog->SetAnimationDisabled(m_animationDisabled);
            s.dialog->InitControls();
            s.dialog->adjustSize();
            restorePlacement(s);
        } catch (const XmlError& e) {
            // An XmlError in one dialog is logged, and the loop goes on with the next.
            KLOG(1, 0, "%s: %s", s.row->caption, e.what());
        }
    }
}

void CTessel_5Dlg::restorePlacement(DialogSlot& s) {
    std::string pos = Profile::GetString(ini::LastConfig, s.row->posKey);
    int attached = 1, left = 0, top = 0;
    // The entry reads "attached left top"; only three numbers with attached 0 restore a free
    // position. Example: "0 120 80" restores (120, 80), while "1 120 80", an empty entry or a
    // malformed one docks the dialog.
    if (!pos.empty() && std::sscanf(pos.c_str(), "%d %d %d", &attached, &left, &top) == 3 && attached == 0) {
        s.dialog->RestorePosition({left, top});
    } else {
        s.dialog->move(s.dialog->DockedPosition());
    }
}

bool CTessel_5Dlg::readInt(const char* name, int64_t& value) {
    // m_bConnected is cleared before the read and set again only when the read succeeded with the
    // link still connected, so every call updates it.
    m_bConnected = false;
    bool ok = m_link.GetParamInt(name, value) == 0 && m_link.IsConnected();
    if (ok) m_bConnected = true;
    return ok;
}

void CTessel_5Dlg::showFrameTime(std::optional<int64_t> frame) {
    // Only a positive frame time is used. Example: 20000 gives a rate of "50.000" and a time of
    // "20.000". Zero, a negative value or no value show dashes and record no rate.
    m_info->RecordFrameRate(frame && *frame > 0 ? std::optional(1000000.0 / static_cast<double>(*frame))
                                                : std::nullopt);
    if (frame && *frame > 0) {
        m_info->SetFrameRate(fmt3(1000000.0 / static_cast<double>(*frame)));
        m_info->SetFrameTime(fmt3(static_cast<double>(*frame) / 1000.0));
    } else {
        m_info->SetFrameRate(kNoValue);
        m_info->SetFrameTime(kNoValue);
    }
}

void CTessel_5Dlg::showExposure(std::optional<int64_t> exposure) {
    // Divided by 1000 with three decimals: 12345 gives "12.345".
    m_info->SetExposure(exposure ? fmt3(static_cast<double>(*exposure) / 1000.0) : kNoValue);
}

void CTessel_5Dlg::showTemperature(std::optional<double> degrees) {
    m_info->RecordTemperature(degrees);
    m_info->SetTemperatureText(degrees ? QString::asprintf("%.2f", *degrees) : kNoValue);
    // The gauge is set only for a value that was read; the text shows dashes otherwise.
    if (degrees) m_info->SetTemperature(static_cast<float>(*degrees));
}

void CTessel_5Dlg::readStatusIntoPanel() {
    bool ping = false;
    // The Ping result is not used. m_bConnected is set before the reads and cleared only when the
    // image size cannot be read.
    m_link.GetParamBool("Ping", ping);
    m_bConnected = true;
    int64_t frame = 0;
    const bool frameRead = m_link.GetParamInt("CameraFrameTime", frame) == 0 && m_link.IsConnected();
    showFrameTime(frameRead ? std::optional(frame) : std::nullopt);
    int64_t exposure = 0;
    const bool exposureRead = m_link.GetParamInt("CameraExposure", exposure) == 0 && m_link.IsConnected();
    showExposure(exposureRead ? std::optional(exposure) : std::nullopt);
    double t = 0;
    const bool temperatureRead = m_link.GetParamFloat("TemperatureStatus", t) == 0 && m_link.IsConnected();
    showTemperature(temperatureRead ? std::optional(t) : std::nullopt);
    int64_t w = 0, h = 0;
    if (m_link.GetParamInt("CurrentWidth", w) == 0 && m_link.GetParamInt("CurrentHeight", h) == 0 &&
        m_link.IsConnected()) {
        m_info->SetSize(QString("%1x%2").arg(w).arg(h));
    } else {
        m_info->SetSize(kNoSize);
        m_bConnected = false;
    }
    setStatusIcon();
}

void CTessel_5Dlg::layoutButtons() {
    // A button shows only when its dialog exists and is marked shown.
    for (auto& s : m_slots) s.button->setVisible(s.dialog && s.shown);
    // The window is resized to fit only before start-up completes.
    if (!m_initialised) adjustSize();
}

void CTessel_5Dlg::setStatusIcon() {
    // The icon is disconnected, or connected with the last answer an acknowledgement, or connected
    // otherwise.
    m_statusIcon = !m_bConnected ? kIconDisconnected
                                 : (m_link.LastAck() == link::kAck ? kIconConnectedOk : kIconConnected);
    m_statusButton->setIcon(QIcon(iconFile(m_statusIcon)));
    m_statusButton->update();
    // The text shows the chosen rate, or the link's current rate when none was chosen; the tooltip
    // names the port.
    QString text = m_bConnected
                       ? QString("%1  %2 baud")
                             .arg(QString::fromStdString(m_link.ModelName()).trimmed())
                             .arg(m_baudRate > 0 ? m_baudRate : static_cast<int>(m_link.CurrentBaudRate()))
                       : QString("Not connected");
    m_statusText->setText(text);
    m_statusText->setToolTip(QString::fromStdString(m_portName));
}

// ---- menu refresh

void CTessel_5Dlg::refreshMenu() {
    // Save To Factory Space is enabled by the Factory key of the Communications section.
    Action(cmd::SaveFactory)->setEnabled(Profile::GetInt(ini::Communications, "Factory") != 0);
    Action(cmd::BootFactory)->setChecked(m_bootFrom == 0);
    Action(cmd::BootUser1)->setChecked(m_bootFrom == 1);
    Action(cmd::BootUser2)->setChecked(m_bootFrom == 2);
    Action(cmd::CommandTerminal)->setChecked(m_terminalShown);
    Action(cmd::Debug)->setChecked(m_debug > 0);
    refreshViewMenu();
}

void CTessel_5Dlg::refreshViewMenu() {
    for (auto& s : m_slots) {
        QAction* a = Action(s.row->viewCommand);
        // Items of dialogs that do not exist are unchecked and greyed.
        a->setChecked(s.dialog && s.shown);
        a->setEnabled(s.dialog != nullptr);
        if (s.dialog) s.dialog->SetAnimationDisabled(m_animationDisabled);
    }
    Action(cmd::SelectAll)->setChecked(m_allShown);
    Action(cmd::DisableAnimation)->setChecked(m_animationDisabled);
    Action(cmd::ShowTrend)->setChecked(m_info->TrendShown());
}

// ---- commands

void CTessel_5Dlg::OnCommand(int id) {
    // View and baud items return before m_busy is set; setBaudRate sets it itself.
    if (id >= cmd::ViewFirst && id <= cmd::ViewLast) return toggleView(id);
    if (id >= cmd::Baud9600 && id <= cmd::Baud115200) return setBaudRate(id - cmd::Baud9600);
    // While m_busy is set, OnTimer skips its ticks and dialogs see the window busy, until the
    // command ends.
    m_busy = true;
    switch (id) {
    case cmd::LoadWorkspace:
        if (m_terminal) m_terminal->Reset();
        SetDefault();
        break;
    case cmd::LoadFactory:
        loadFromSpace("LoadFromFactory", id);
        break;
    case cmd::LoadUser1:
        loadFromSpace("LoadFromU1", id);
        break;
    case cmd::LoadUser2:
        loadFromSpace("LoadFromU2", id);
        break;
    case cmd::LoadFile:
        loadFile();
        break;
    case cmd::SaveFile:
        saveFile();
        break;
    case cmd::SaveFactory:
        saveToFactory();
        break;
    case cmd::SaveUser1:
        m_link.SetParamInt("SaveToU1", 0, true);
        break;
    case cmd::SaveUser2:
        m_link.SetParamInt("SaveToU2", 0, true);
        break;
    case cmd::BootFactory:
        bootFrom(0);
        break;
    case cmd::BootUser1:
        bootFrom(1);
        break;
    case cmd::BootUser2:
        bootFrom(2);
        break;
    case cmd::SoftReset:
        softReset();
        break;
    case cmd::SwitchPort:
        SelectPort();
        break;
    case cmd::SelectAll:
        selectAll();
        break;
    case cmd::AttachWindows:
        attachWindows();
        break;
    case cmd::DisableAnimation:
        toggleAnimation();
        break;
    case cmd::OpenHelp:
        openHelp();
        break;
    case cmd::Debug:
        toggleDebug();
        break;
    case cmd::SaveDump:
        saveDump();
        break;
    case cmd::CompareFile:
        compareWithFile();
        break;
    case cmd::ShowTrend:
        toggleTrend();
        break;
    case cmd::About:
    case cmd::HelpAbout:
        m_operator->Inform(AboutText().toStdString(), "About Tessel");
        break;
    case cmd::RunApp:
        runApplication();
        break;
    case cmd::DownloadTerminal: {
        // While the Download Terminal runs, polling skips its work and the
        // option dialogs cannot be used: nothing else may talk to the camera.
        std::vector<COptionDialog*> disabled;
        // Only dialogs that were enabled are disabled and remembered, so those already disabled
        // stay that way afterwards.
        for (size_t i = 0; i < kDialogCount; ++i) {
            COptionDialog* d = Dialog(static_cast<DialogId>(i));
            if (d && d->isEnabled()) {
                d->setEnabled(false);
                disabled.push_back(d);
            }
        }
        SetDownloadRunning(true);
        {
            // The dialog lives in its own scope, so it is destroyed before the download flag is
            // cleared and the dialogs are enabled again.
            CDlgDownloadTerminal dlg(m_link, *m_operator, this);
            dlg.SetHooks({nullptr, &m_wait, [this](const std::string& text) { m_wait.SetText(text); }});
            dlg.OnInitDialog();
            dlg.exec();
        }
        SetDownloadRunning(false);
        for (COptionDialog* d : disabled) d->setEnabled(true);
        break;
    }
    case cmd::DPM: {
        CDlgDPM dlg(m_link, *m_operator, this);
        dlg.SetHooks({nullptr, &m_wait, [this](const std::string& text) { m_wait.SetText(text); }});
        dlg.OnInitDialog();
        dlg.exec();
        break;
    }
    case cmd::CommandTerminal:
        // Toggles the terminal. Its close box also comes here, so closing it clears the flag.
        m_terminalShown = !m_terminalShown;
        if (m_terminal) {
            m_terminal->setVisible(m_terminalShown);
            if (m_terminalShown) m_terminal->raise();
        }
        refreshMenu();
        break;
    case cmd::Exit:
        // close() leads to closeEvent, which saves placements and closes the link.
        close();
        break;
    default:
        break;
    }
    m_busy = false;
}

void CTessel_5Dlg::loadFromSpace(const char* param, int checkId) {
    // A write that does not return 0 leaves the dialogs and the checkmarks as they were.
    if (m_link.SetParamInt(param, 0, true) != 0) return;
    SetDefault();
    // The Load From items act as a group: only the one used stays checked.
    for (int id : {cmd::LoadFile, cmd::LoadFactory, cmd::LoadUser1, cmd::LoadUser2})
        Action(id)->setChecked(id == checkId);
}

void CTessel_5Dlg::saveToFactory() {
    if (Profile::GetInt(ini::Communications, "Factory") == 0) return; // the item is greyed
    if (!m_operator->Ask("Do you want to save current settings to Factory Space?", "Tessel")) return;
    SaveToFactorySpace(m_link); // a refusal is reported by the link
}

void CTessel_5Dlg::bootFrom(int value) {
    m_bootFrom = value;
    // The checkmarks follow m_bootFrom, which is set from the choice before the write.
    m_link.SetParamInt("BootFrom", value, true);
    refreshMenu();
}

void CTessel_5Dlg::loadFile() {
    auto file = m_operator->ChooseFile(false, "Load Workspace from", "Registry Files (*.rgs)");
    if (!file) return;
    m_link.LoadWorkspaceFromFile(*file);
    SetDefault();
    for (int id : {cmd::LoadFile, cmd::LoadFactory, cmd::LoadUser1, cmd::LoadUser2})
        Action(id)->setChecked(id == cmd::LoadFile);
}

void CTessel_5Dlg::saveFile() {
    auto file = m_operator->ChooseFile(true, "Save Workspace to", "Registry Files (*.rgs)");
    if (!file) return;
    std::string path = *file;
    // A name without a suffix gets ".rgs": "setup" becomes "setup.rgs", while "setup.bak" stays as
    // it is.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".rgs";
    m_link.SaveWorkspaceToFile(path);
}

void CTessel_5Dlg::saveDump() {
    // The suggested name is the trimmed model name followed by ".txt".
    std::string name = QString::fromStdString(m_link.ModelName()).trimmed().toStdString() + ".txt";
    auto file = m_operator->ChooseFile(true, "Save Dump Camera Regs", "Dump Registry Files (*.txt)", name);
    if (!file) return;
    m_link.WriteRegisterDump(*file);
}

void CTessel_5Dlg::softReset() {
    if (!m_operator->Ask(
            "All current camera settings will be set to default values \naccording to the current "
            "<Boot From> selection.\nAre you sure?",
            "Soft Reset"))
        return;
    // The wait window stays up through the reset and the rebuild that follows.
    WaitScope wait(m_wait, "Reset. Please Wait");
    uint8_t code = 0;
    // A nonzero result is logged with the reply code; SetDefault runs either way.
    if (int r = SoftResetCamera(m_link, code); r != 0)
        kl::DebugOutput(kl::KLGetErrorStrW("SoftReset ,nRet = %d resp=0x<%2x%2x>\n", r,
                                           r == link::kRefused ? 0x15u : 0u, static_cast<unsigned>(code)));
    SetDefault();
}

void CTessel_5Dlg::setBaudRate(int index) {
    // Only the indices 0 to 4 of the five items are accepted.
    if (index < 0 || index >= 5) return;
    m_busy = true;
    uint32_t rate = static_cast<uint32_t>(std::atoi(kBaudLabels[index]));
    RegisterBinding b;
    if (m_doc && m_link.GetLinkedData("BaudRate", &b, sizeof b) == 0 && !b.NodePath().empty()) {
        // The definition may give the item its own rate: the text of the val element at index + 1
        // (counted from 1) under the BaudRate node, used when it parses to a positive number.
        // Example: index 2 keeps 38400 unless that node's third val reads another positive number.
        std::string label =
            m_doc->SelectText({}, std::string(b.NodePath()) + "/val[" + std::to_string(index + 1) + "]");
        if (int r = std::atoi(label.c_str()); r > 0) rate = static_cast<uint32_t>(r);
    }
    // The camera is told the new index first, at the old rate; the link then switches to the new
    // rate.
    m_link.SetParamInt("BaudRate", index, true);
    m_link.SetBaudRate(rate);
    m_baudRate = static_cast<int>(rate);
    for (int i = 0; i < 5; ++i) Action(cmd::Baud9600 + i)->setChecked(i == index);
    setStatusIcon();
    m_busy = false;
}

bool CTessel_5Dlg::allDialogsShown() const {
    // Dialogs that do not exist do not count, so with no dialogs at all the result is true.
    return std::all_of(m_slots.begin(), m_slots.end(),
                       [](const DialogSlot& s) { return !s.dialog || s.shown; });
}

void CTessel_5Dlg::compareWithFile() {
    auto file = m_operator->ChooseFile(false, "Compare With File", "Registry Files (*.rgs)");
    if (!file) return;
    // Only one compare window is kept: the previous one is closed and, being delete-on-close,
    // destroyed.
    if (m_compare) m_compare->close();
    m_compare = new CDlgCompareFile(m_link, *file, this);
    m_compare->setAttribute(Qt::WA_DeleteOnClose);
    m_compare->show();
}

void CTessel_5Dlg::toggleTrend() {
    const bool shown = !m_info->TrendShown();
    m_info->SetTrendShown(shown);
    Action(cmd::ShowTrend)->setChecked(shown);
    Profile::WriteInt(ini::LastConfig, "ShowTrend", shown ? 1 : 0);
}

void CTessel_5Dlg::toggleView(int id) {
    for (auto& s : m_slots) {
        // A dialog that does not exist has nothing to show (its item is greyed).
        if (s.row->viewCommand != id || !s.dialog) continue;
        s.shown = !s.shown;
        Profile::WriteInt(ini::LastConfig, s.row->shownKey, s.shown ? 1 : 0);
        if (!s.shown && s.dialog) s.dialog->HideAndUnpin();
    }
    m_allShown = allDialogsShown();
    layoutButtons();
    refreshViewMenu();
}

void CTessel_5Dlg::selectAll() {
    // Select All toggles: when every existing dialog was shown it hides them all, otherwise it
    // shows them all.
    const bool show = !m_allShown;
    for (auto& s : m_slots) {
        if (!s.dialog) continue;
        s.shown = show;
        Profile::WriteInt(ini::LastConfig, s.row->shownKey, show ? 1 : 0);
        if (!show && s.dialog) s.dialog->HideAndUnpin();
    }
    m_allShown = show;
    layoutButtons();
    refreshViewMenu();
}

void CTessel_5Dlg::attachWindows() {
    for (auto& s : m_slots) {
        if (!s.dialog) continue;
        s.dialog->SetDocked(true);
        s.dialog->FollowMainWindow();
    }
}

void CTessel_5Dlg::toggleAnimation() {
    m_animationDisabled = !m_animationDisabled;
    Profile::WriteInt(ini::LastConfig, "Animation", m_animationDisabled ? 0 : 1);
    refreshViewMenu();
}

void CTessel_5Dlg::openHelp() {
    // Beside the program in the build folder, in the data folder when installed.
    const QString bin = QCoreApplication::applicationDirPath();
    const QString beside = bin + "/help/Tessel.html";
    const QString installed = QDir::cleanPath(bin + '/' + kHelpFromBin + "/Tessel.html");
    // The copy beside the program comes first; when neither exists, both paths are reported.
    const QString help = QFileInfo::exists(beside) ? beside : installed;
    if (!QFileInfo::exists(help)) {
        m_operator->Inform("The manual was not found:\n" + beside.toStdString() + "\n" +
                               installed.toStdString(),
                           "Open Help", Icon::Warning);
        return;
    }
    // m_openUrl returns false when no program could open the page.
    if (!m_openUrl(QUrl::fromLocalFile(help).toString()))
        m_operator->Inform(
            "This desktop has no program to show web pages (no browser launcher such as xdg-open "
            "was found).\nOpen the manual in a browser by hand:\n" +
                help.toStdString(),
            "Open Help", Icon::Warning);
}

void CTessel_5Dlg::toggleDebug() {
    // Switches between 0 and 1; a level above 1 read from the profile turns it off.
    m_debug = m_debug < 1 ? 1 : 0;
    m_link.SetDebugLevel(m_debug);
    Profile::WriteInt(ini::LastConfig, "Debug", m_debug);
    refreshMenu();
}

void CTessel_5Dlg::runApplication() {
    std::string program = Profile::GetString(ini::LastConfig, "RunApp");
    auto ask = [this](const std::string& p) {
        QString name = QFileInfo(QString::fromStdString(p)).fileName();
        return m_operator->Ask(QString("Do you really want run %1?").arg(name).toStdString(),
                               "Run Application");
    };
    // A stored program starts after a yes. A no, or no stored program, leads on to choosing a new
    // one.
    if (!program.empty() && ask(program)) {
        if (!m_startProgram(QString::fromStdString(program)))
            m_operator->Inform("Cannot start " + program, "Run Application", Icon::Error);
        return;
    }
    auto chosen = m_operator->ChooseFile(false, "Run Application", "Executable Files (*)");
    if (!chosen) return;
    // A chosen file that is not executable is refused and not stored.
    if (!QFileInfo(QString::fromStdString(*chosen)).isExecutable()) {
        m_operator->Inform(*chosen + " is not an executable file.", "Run Application", Icon::Warning);
        return;
    }
    // The choice is stored and names the Run item before the operator is asked to start it.
    Profile::WriteString(ini::LastConfig, "RunApp", *chosen);
    Action(cmd::RunApp)->setText(runItemText(*chosen));
    if (ask(*chosen) && !m_startProgram(QString::fromStdString(*chosen)))
        m_operator->Inform("Cannot start " + *chosen, "Run Application", Icon::Error);
}

QString CTessel_5Dlg::AboutText() {
    QString text = QString("Tessel\n%1\n").arg(QString::fromStdString(VersionText()));
    int64_t major = 0, minor = 0;
    const bool haveMajor = m_link.GetParamInt("FW_MAJOR_REV", major) == 0;
    const bool haveMinor = m_link.GetParamInt("FW_MINOR_REV", minor) == 0;
    const FirmwareVersion fw = DescribeFirmware(static_cast<uint32_t>(major), static_cast<uint32_t>(minor));
    // Firmware lines appear only for revisions that were read; DescribeFirmware gets 0 for one
    // that was not.
    if (haveMajor) text += "\nFirmware: " + QString::fromStdString(fw.Text());
    if (haveMinor) text += "\nFirmware build: " + QString::fromStdString(fw.build);
    auto join = [this](std::initializer_list<const char*> names, const char* sep) {
        QStringList parts;
        for (const char* n : names) {
            std::string s;
            m_link.GetParamString(n, s);
            parts << QString::fromStdString(s);
        }
        return parts.join(sep);
    };
    // Each piece is read as a string parameter. Part numbers are joined with '-', so pieces A, B,
    // C and D give "A-B-C-D"; the other pieces are joined with nothing between them.
    text +=
        "\nPart number: " + join({"ASS_PART_NUM1", "ASS_PART_NUM2", "ASS_PART_NUM3", "ASS_PART_NUM4"}, "-");
    text += "\nSerial number: " + join({"ASS_SER_NUM1", "ASS_SER_NUM2"}, "");
    text += "\nSensor serial number: " + join({"CCD_SER_NUM1", "CCD_SER_NUM2"}, "");
    text += "\nManufactured: " + join({"DATE_MANUF1", "DATE_MANUF2"}, "");
    return text;
}

// ---- buttons and dialogs

void CTessel_5Dlg::onButtonCommand(int code, int controlId) {
    // Each button command is passed, with its control id, to every existing dialog.
    for (auto& s : m_slots)
        if (s.dialog) s.dialog->OnCommand(code, controlId);
}

void CTessel_5Dlg::OnDialogClosed(int controlId) {
    // The button with that id, the status icon included, gets kCmdDialogClosed; an unknown id does
    // nothing.
    if (CDrawButton* b = Button(controlId)) b->OnCommand(kCmdDialogClosed);
}

void CTessel_5Dlg::savePlacements() {
    for (auto& s : m_slots) {
        if (!s.dialog) continue;
        const QPoint p = s.dialog->SavedPosition();
        // Written in the "attached left top" form that restorePlacement reads back.
        Profile::WriteString(
            ini::LastConfig, s.row->posKey,
            QString("%1 %2 %3").arg(s.dialog->IsDocked() ? 1 : 0).arg(p.x()).arg(p.y()).toStdString());
    }
}

void CTessel_5Dlg::closeEvent(QCloseEvent* e) {
    // Placements are saved while the dialogs still hold their positions, before they are hidden
    // and the link closes.
    savePlacements();
    for (auto& [id, t] : m_timers) t->stop();
    for (auto& s : m_slots)
        if (s.dialog) s.dialog->hide();
    if (m_terminal) m_terminal->hide();
    m_link.Close();
    QMainWindow::closeEvent(e);
}

void CTessel_5Dlg::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    // Dialogs follow the main window only once start-up has completed.
    if (!m_initialised) return;
    for (auto& s : m_slots)
        if (s.dialog) s.dialog->FollowMainWindow();
}

void CTessel_5Dlg::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // When the main window becomes active, its visible dialogs are raised with it.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        for (auto& s : m_slots)
            if (s.dialog && s.dialog->isVisible()) s.dialog->raise();
}

// ---- status polling

void CTessel_5Dlg::RestartTimers() {
    const int period = PollingPeriod();
    // Frame time, exposure and temperature always poll at the polling period.
    for (int id : {kTimerFrameTime, kTimerExposure, kTimerTemperature}) m_timers[id]->start(period);
    bool aec = false, agc = false;
    KivValue value;
    // The flag counts as set when either its integer or its bool reads true.
    if (m_link.PeekParam("AEC_CNTRL_EN", value) == 0) aec = value.i != 0 || value.b;
    if (m_link.PeekParam("EnableAGC_Control", value) == 0) agc = value.i != 0 || value.b;
    // The automatic status poll runs only when there is an Exposure dialog and automatic exposure
    // or gain is enabled.
    if (Dialog(DialogId::Exposure) && (aec || agc))
        m_timers[kTimerAutoExposure]->start(period);
    else
        m_timers[kTimerAutoExposure]->stop();
    // The white balance poll runs only when there is a Color dialog and WhiteBalance is 1 or 2.
    if (Dialog(DialogId::Color) && m_link.PeekParam("WhiteBalance", value) == 0 &&
        (value.i == 1 || value.i == 2))
        m_timers[kTimerWhiteBalance]->start(period);
    else
        m_timers[kTimerWhiteBalance]->stop();
}

void CTessel_5Dlg::StartOneShot(int timerId, int ms) {
    auto it = m_timers.find(timerId);
    if (it == m_timers.end()) return;
    // Changes the timer's mode, so a repeating timer started here fires only once.
    it->second->setSingleShot(true);
    it->second->start(ms);
}

void CTessel_5Dlg::StartTimer(int timerId, int ms) {
    auto it = m_timers.find(timerId);
    if (it == m_timers.end()) return;
    it->second->setSingleShot(false);
    it->second->start(ms);
}

void CTessel_5Dlg::KillTimer(int timerId) {
    if (auto it = m_timers.find(timerId); it != m_timers.end()) it->second->stop();
}

void CTessel_5Dlg::OnTimer(int id) {
    // A write's or read's report runs the event loop: a tick there could reload
    // the catalogue or destroy dialogs under the exchange. It waits for the next
    // tick (the one-shot refresh is started again).
    if (m_link.ExchangeInProgress()) {
        // Only the refresh is rescheduled, 100 ms later; the repeating polls just wait for their
        // next tick.
        if (id == kTimerRefresh) StartOneShot(kTimerRefresh, kDeferredRefreshMs);
        return;
    }
    // A tick is skipped while a command, a download or another tick is running.
    if (m_busy || m_downloadRunning) return;
    m_busy = true;
    // The terminal's "Disable Polling" keeps the polls' traffic out of its history.
    m_link.SetTraceFlag(!(m_terminal && m_terminal->PollingDisabled()));
    switch (id) {
    case kTimerFrameTime:
        tickFrameTime();
        break;
    case kTimerExposure:
        if (m_bConnected) tickExposure();
        break;
    case kTimerTemperature:
        if (m_bConnected) tickTemperature();
        break;
    case kTimerAutoExposure:
        if (m_bConnected) tickAutoExposure();
        break;
    case kTimerWhiteBalance:
        tickWhiteBalance();
        break;
    case kTimerRefresh:
        if (m_bConnected) tickRefresh();
        break;
    default:
        break;
    }
    // Tracing is turned back on for the traffic outside the polls.
    m_link.SetTraceFlag(true);
    setStatusIcon();
    m_busy = false;
}

bool CTessel_5Dlg::searchCamera() {
    // One baud rate per tick, beginning with the rate in use, so that a tick
    // while nothing answers waits for one probe and the window stays usable.
    const std::span<const uint32_t> rates = CCameraLink::DetectionRates();
    // -1 means a fresh search, which starts at the link's current rate, or at the first rate when
    // the current one is not in the list.
    if (m_searchIndex < 0) {
        auto current = std::find(rates.begin(), rates.end(), m_link.CurrentBaudRate());
        m_searchIndex = current == rates.end() ? 0 : static_cast<int>(current - rates.begin());
    }
    const uint32_t rate = rates[static_cast<size_t>(m_searchIndex)];
    // The index moves on before the probe, so the next tick tries the next rate and wraps to the
    // first. Example: with three rates and the current one at position 1, ticks try positions 1,
    // 2, 0, 1 and so on.
    m_searchIndex = (m_searchIndex + 1) % static_cast<int>(rates.size());
    if (!m_link.ProbeBaudRate(rate)) return false;
    m_link.CheckConnectedCamera();
    if (!m_link.IsConnected()) return false;
    // Once the camera is found, the next search starts again from the current rate.
    m_searchIndex = -1;
    // The recorded rate changes only when one was recorded, so a zero still makes the status line
    // show the link's current rate.
    if (m_baudRate > 0) m_baudRate = static_cast<int>(rate);
    return true;
}

void CTessel_5Dlg::tickFrameTime() {
    // With no camera, each tick tries one baud rate; when the camera answers, everything is
    // rebuilt.
    if (!m_bConnected && searchCamera()) {
        m_bConnected = true;
        if (m_terminal) m_terminal->Reset();
        // m_busy is cleared around SetDefault so the dialogs it refreshes do not see the window
        // busy, and it is set again for the rest of the tick.
        m_busy = false;
        SetDefault();
        m_busy = true;
        m_prevPortName = m_portName;
    }
    if (!m_bConnected || !m_link.IsConnected()) {
        m_bConnected = false;
        showNoCamera();
        return;
    }
    int64_t frame = 0;
    std::optional<int64_t> read;
    // readInt updates m_bConnected. A failed read marks the camera lost, shown as no camera. A
    // zero or negative frame time with the camera still there shows dashes and no size.
    if (readInt("CameraFrameTime", frame) && frame > 0) {
        read = frame;
        showFrameTime(frame);
        int64_t w = 0, h = 0;
        if (m_link.GetParamInt("CurrentWidth", w) == 0 && m_link.GetParamInt("CurrentHeight", h) == 0)
            m_info->SetSize(QString("%1x%2").arg(w).arg(h));
    } else if (!m_bConnected) {
        showNoCamera();
    } else {
        showFrameTime(std::nullopt);
        m_info->SetSize(kNoSize);
    }
    // Dialogs get the frame time, or nothing when it was not read or was not positive.
    forEachDialog([&](COptionDialog& d) { d.OnFrameTimeTick(read); });
}

void CTessel_5Dlg::showNoCamera() {
    // A lost camera: no readout keeps its last value.
    showFrameTime(std::nullopt);
    showExposure(std::nullopt);
    showTemperature(std::nullopt);
    m_info->SetSize(kNoSize);
}

void CTessel_5Dlg::tickExposure() {
    int64_t exposure = 0;
    const std::optional<int64_t> read =
        readInt("CameraExposure", exposure) ? std::optional(exposure) : std::nullopt;
    showExposure(read);
    forEachDialog([&](COptionDialog& d) { d.OnExposureTick(read); });
}

void CTessel_5Dlg::tickTemperature() {
    double t = 0;
    // The temperature read also sets m_bConnected, so a failed read marks the camera lost until a
    // later read succeeds.
    m_bConnected = m_link.GetParamFloat("TemperatureStatus", t) == 0 && m_link.IsConnected();
    showTemperature(m_bConnected ? std::optional(t) : std::nullopt);
}

void CTessel_5Dlg::tickAutoExposure() {
    // Only the automatic exposure and gain indicators, not every setting of a dialog.
    forEachDialog([](COptionDialog& d) { d.OnAutoStatusTick(); });
}

void CTessel_5Dlg::tickWhiteBalance() {
    forEachDialog([](COptionDialog& d) { d.OnWhiteBalanceTick(); });
}

void CTessel_5Dlg::tickRefresh() {
    m_timers[kTimerRefresh]->stop();
    // The binning divisors come from the dialog that sets them (none: 1 x 1).
    std::pair<int, int> binning{1, 1};
    // When several dialogs report binning, the last one in table order wins.
    for (auto& s : m_slots)
        if (s.dialog)
            if (auto b = s.dialog->Binning()) binning = *b;
    // The AOI dialog keeps the image limits the others read: it refreshes first.
    COptionDialog* limits = Dialog(DialogId::Aoi);
    if (limits) limits->OnSizeRefresh(binning.first, binning.second);
    // The AOI dialog is skipped here, since it was refreshed already.
    forEachDialog([&](COptionDialog& d) {
        if (&d != limits) d.OnSizeRefresh(binning.first, binning.second);
    });
    // Exposure and frame time are read again after the sizes.
    tickExposure();
    tickFrameTime();
}

} // namespace tessel
