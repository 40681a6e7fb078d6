// The main window: owns the camera link, the definition document, the
// camera-info panel and the option dialogs; selects the port, keeps the status
// current and carries the menu commands.
#pragma once

#include "app/DialogTable.h"
#include "app/GuiOperator.h"
#include "app/GuiWaitIndicator.h"
#include "controls/DrawButton.h"
#include "dialogs/DlgCameraInfo.h"
#include "app/DlgCompareFile.h"
#include "dialogs/OptionDialog.h"
#include "link/CameraLink.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace tessel {

class CTerminal;

// Menu commands.
namespace cmd {
inline constexpr int About = 16;
inline constexpr int DPM = 32774;
inline constexpr int Exit = 32777;
inline constexpr int SwitchPort = 32780;
inline constexpr int LoadFile = 32781;
inline constexpr int LoadWorkspace = 32782;
inline constexpr int LoadFactory = 32783;
inline constexpr int LoadUser1 = 32784;
inline constexpr int LoadUser2 = 32785;
inline constexpr int SaveFile = 32786;
inline constexpr int SaveFactory = 32788;
inline constexpr int SaveUser1 = 32789;
inline constexpr int SaveUser2 = 32790;
inline constexpr int BootFactory = 32791;
inline constexpr int BootUser1 = 32792;
inline constexpr int BootUser2 = 32793;
inline constexpr int CommandTerminal = 32794;
inline constexpr int DownloadTerminal = 32795;
inline constexpr int ViewFirst = 32800; // 32800 .. 32810
inline constexpr int ViewLast = 32810;
inline constexpr int SelectAll = 32811;
inline constexpr int OpenHelp = 32812;
inline constexpr int Debug = 32813;
inline constexpr int HelpAbout = 32814;
inline constexpr int Baud9600 = 32818; // .. 32822 for 115200
inline constexpr int Baud115200 = 32822;
inline constexpr int AttachWindows = 32823;
inline constexpr int RunApp = 32824;
inline constexpr int DisableAnimation = 32825;
inline constexpr int SoftReset = 32828;
inline constexpr int SaveDump = 32829;
inline constexpr int ShowTrend = 32830;
inline constexpr int CompareFile = 32831;
} // namespace cmd

// Link state icons.
inline constexpr int kIconConnectedOk = 167;
inline constexpr int kIconDisconnected = 169;
inline constexpr int kIconConnected = 170;

// What the port selector hands back.
struct PortChoice {
    bool accepted = false;
    std::string name; // library path or tty path
    int index = -100; // library port number; 0 for a tty
    int baudRate = -1;
    // Entry points to use instead of loading the library `name` (the
    // simulated camera's in-process front).
    std::optional<ClSerialApi> api;
};

class CTessel_5Dlg : public QMainWindow, public DialogHost {
    Q_OBJECT
public:
    using PortChooser = std::function<PortChoice(CTessel_5Dlg&)>;

    explicit CTessel_5Dlg(QWidget* parent = nullptr);
    ~CTessel_5Dlg() override;

    // Start-up: returns false when no port was chosen (the program ends).
    bool OnInitDialog();
    int SelectPort();
    virtual void SetDefault();

    // Menu and window commands by id; timer work by id (a direct call is
    // "sending the timer message").
    void OnCommand(int id);
    void OnTimer(int id);

    // DialogHost
    void SendTimer(int timerId) override { OnTimer(timerId); }
    void StartOneShot(int timerId, int ms) override;
    void StartTimer(int timerId, int ms) override;
    void KillTimer(int timerId) override;
    void RestartTimers() override;
    void OnDialogClosed(int controlId) override;

    // Hooks (tests and the command-line variants replace them).
    void SetOperator(Operator* op);
    Operator& GetOperator() { return *m_operator; }
    void SetPortChooser(PortChooser chooser) { m_chooser = std::move(chooser); }
    // Where a CamDef.xml that replaces the built-in definition is looked for
    // (default: the program's folder).
    void SetDefinitionFolder(std::string folder) { m_definitionFolder = std::move(folder); }
    // Opens a URL in the desktop's browser; false when the desktop has no launcher for it.
    void SetUrlOpener(std::function<bool(const QString&)> opener) { m_openUrl = std::move(opener); }
    void SetProgramStarter(std::function<bool(const QString&)> starter) {
        m_startProgram = std::move(starter);
    }

    // State, for the panels, the commands and tests.
    CCameraLink& Link() { return m_link; }
    const std::shared_ptr<CamDefDocument>& Document() const { return m_doc; }
    CDlgCameraInfo* CameraInfo() const { return m_info; }
    // The Compare With File window while it is open.
    CDlgCompareFile* CompareWindow() const { return m_compare; }
    // The command terminal window (created by the first SetDefault).
    CTerminal* Terminal() const { return m_terminal.get(); }
    bool TerminalShown() const { return m_terminalShown; }
    COptionDialog* Dialog(DialogId id) const;
    CDrawButton* Button(int buttonId) const;
    CDrawButton* StatusButton() const { return m_statusButton; }
    QAction* Action(int id) const;
    bool IsConnected() const { return m_bConnected; }
    int StatusIcon() const { return m_statusIcon; }
    int BootFromValue() const { return m_bootFrom; }
    bool IsShown(DialogId id) const;
    bool AllShown() const { return m_allShown; }
    bool AnimationDisabled() const { return m_animationDisabled; }
    int PollingPeriod() const;
    bool TimerActive(int id) const;
    const std::string& CurrentPort() const { return m_portName; }
    QString AboutText();
    int SetDefaultCount() const { return m_setDefaultCount; }
    // Set while the download terminal runs: polling skips its work.
    void SetDownloadRunning(bool running) { m_downloadRunning = running; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    struct DialogSlot {
        const OptionDialogRow* row = nullptr;
        std::unique_ptr<COptionDialog> dialog;
        CDrawButton* button = nullptr;
        bool shown = true;
    };

    void buildWindow();
    void buildMenu();
    QAction* addCommand(QMenu* menu, int id, const QString& text, bool checkable = false);
    DialogEnv dialogEnv();
    CameraFacts cameraFacts() const;
    // Runs a hook of every existing option dialog.
    void forEachDialog(const std::function<void(COptionDialog&)>& hook);
    DialogListeners listeners() const;
    bool loadDefinition();
    void createOrRefreshDialogs();
    void readStatusIntoPanel();
    // The panel's status texts; nothing shows the placeholder.
    void showFrameTime(std::optional<int64_t> frameTimeUs);
    void showExposure(std::optional<int64_t> exposureUs);
    void showTemperature(std::optional<double> degrees);
    void showNoCamera();
    void layoutButtons();
    void createTerminal();
    void refreshMenu();
    void refreshViewMenu();
    void setStatusIcon();
    void savePlacements();
    void restorePlacement(DialogSlot& slot);
    bool connectTo(const std::string& name, int index, int baudRate, const std::optional<ClSerialApi>& api);
    PortChoice runPortSelector();
    bool isSdi() const { return m_link.SeriesTag() == "_IDS"; }

    // command handlers
    void loadFromSpace(const char* param, int checkId);
    void saveToFactory();
    void bootFrom(int value);
    void loadFile();
    void saveFile();
    void saveDump();
    void compareWithFile();
    void toggleTrend();
    void softReset();
    void setBaudRate(int index);
    void toggleView(int id);
    // Every existing dialog is shown (dialogs not built yet do not count).
    bool allDialogsShown() const;
    void selectAll();
    void attachWindows();
    void toggleAnimation();
    void openHelp();
    void toggleDebug();
    void runApplication();
    void onButtonCommand(int code, int controlId);

    // timers
    // One step of the search for a lost camera; true when it answers again.
    bool searchCamera();
    void tickFrameTime();
    void tickExposure();
    void tickTemperature();
    void tickAutoExposure();
    void tickWhiteBalance();
    void tickRefresh();
    bool readInt(const char* name, int64_t& value);

    CCameraLink m_link;
    GuiOperator m_guiOperator;
    Operator* m_operator;
    GuiWaitIndicator m_wait;
    std::shared_ptr<CamDefDocument> m_doc;
    PortChooser m_chooser;
    std::string m_definitionFolder;
    std::function<bool(const QString&)> m_openUrl;
    std::function<bool(const QString&)> m_startProgram;

    CDlgCameraInfo* m_info = nullptr;
    QPointer<CDlgCompareFile> m_compare;
    CDrawButton* m_statusButton = nullptr;
    QLabel* m_statusText = nullptr;
    QVBoxLayout* m_buttonLayout = nullptr;
    std::vector<DialogSlot> m_slots;
    std::map<int, QAction*> m_actions;
    std::map<int, QTimer*> m_timers;

    std::string m_portName;     // selected port
    std::string m_prevPortName; // the current one when the selector opened
    int m_portIndex = -100;
    int m_baudRate = -1;
    int m_searchIndex = -1; // next rate of the search for a lost camera; -1: the rate in use
    std::optional<ClSerialApi> m_api;
    bool m_bConnected = false;
    bool m_busy = false;
    bool m_downloadRunning = false;
    bool m_allShown = true;
    bool m_animationDisabled = true;
    bool m_initialised = false;
    bool m_terminalShown = false;
    int m_debug = 0;
    int m_bootFrom = 0;
    int m_statusIcon = kIconDisconnected;
    int m_setDefaultCount = 0;
    // Last: it takes the link's echo until it is destroyed, before the link.
    std::unique_ptr<CTerminal> m_terminal;
};

} // namespace tessel
