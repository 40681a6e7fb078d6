// The base of every option dialog: a tool window beside the main window that
// listens to parameters of the storage, shows and hides with its button, docks
// to the main window's right edge, and binds its controls to parameters with
// the shapes of ParamControls.h.
#pragma once

#include "controls/DrawButton.h"
#include "model/CamDefDocument.h"
#include "model/ParamStorage.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QVariantAnimation;

namespace tessel {
class Operator;
class ParamControl;
class ParamNumber;
class ParamWatch;

// Main window timers the dialogs ask for.
inline constexpr int kTimerFrameTime = 9999;
inline constexpr int kTimerExposure = 9998;
inline constexpr int kTimerTemperature = 9996;
inline constexpr int kTimerAutoExposure = 9995;
inline constexpr int kTimerRefresh = 9994;
inline constexpr int kTimerWhiteBalance = 9993;

// What a dialog asks of the main window.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Runs the work of a status timer at once (9998 exposure, 9999 frame time).
    virtual void SendTimer(int timerId) = 0;
    // Starts a one-shot timer (9994 after a binning or area change).
    virtual void StartOneShot(int timerId, int ms) = 0;
    // Restarts the status timers (automatic modes changed).
    virtual void RestartTimers() = 0;
    // A dialog was closed (command 28672 with its control id).
    virtual void OnDialogClosed(int controlId) = 0;
    // Starts a repeating status timer with its own period (9993 at 200 ms),
    // and kills one.
    virtual void StartTimer(int /*timerId*/, int /*ms*/) {}
    virtual void KillTimer(int /*timerId*/) {}
};

// What the dialogs read of the camera link besides parameters: the
// identification (model index, sensor size, the masks of image coordinates)
// and the image limits. Without a camera link: a 648 x 488 sensor.
struct CameraFacts {
    int modelIndex = -1;
    uint32_t sensorWidth = 648, sensorHeight = 488;        // line and frame size limits
    uint32_t horizontalLimit = 4095, verticalLimit = 4095; // masks of X, Width and Y, Height
    // The image limits the AOI dialog stores in the link; until it has, the
    // minima are 0 and the maxima the sensor's size.
    uint32_t minWidth = 0, maxWidth = 648, minHeight = 0, maxHeight = 488;
    bool colour = false; // a colour sensor (no image enhancement)
    // The identification's area feature flag: 0 allows binning only in the
    // normal window mode.
    int areaFeature = 1;
};

// The image limits the AOI dialog reads at a size refresh and keeps in the
// camera link for the other dialogs.
struct ImageSizes {
    uint32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    uint32_t curWidth = 0, curHeight = 0;
};

// The surroundings of a dialog: the storage (the camera link), its connection
// state, series tag and identification facts, the main window and the operator.
struct DialogEnv {
    KivParamStorage* storage = nullptr;
    std::function<bool()> connected = [] { return true; };
    std::function<std::string()> seriesTag = [] { return std::string("_QP_"); };
    std::function<CameraFacts()> camera = [] { return CameraFacts{}; };
    DialogHost* host = nullptr;
    Operator* op = nullptr;
    // Keeps the image limits where CameraFacts reports them from.
    std::function<void(const ImageSizes&)> storeImageLimits;
    // Whether the connection is in use (a camera exchange, whose reports run
    // the event loop, a command or a download): a dialog's own timers leave
    // the camera alone then.
    std::function<bool()> busy = [] { return false; };
};

class COptionDialog : public QDialog, public KivParamListener {
    Q_OBJECT
public:
    COptionDialog(const DialogEnv& env, const QString& className, int controlId, QWidget* parent);
    ~COptionDialog() override;

    // Driven by the main window. InitControls listens to every bound and
    // watched name, reads them (GetCurValues), shows them and applies the rules.
    virtual bool InitControls();
    virtual void GetCurValues();
    virtual void SetCameraDefinition(std::shared_ptr<CamDefDocument> doc);
    void OnParamChanged(const _KivStParam& param) final;

    // Hooks of the main window's status timers; each runs for every dialog.
    // The frame time was read (9999; nothing when the read failed).
    virtual void OnFrameTimeTick(std::optional<int64_t>) {}
    // The exposure was read (9998).
    virtual void OnExposureTick(std::optional<int64_t>) {}
    // The automatic exposure and gain status is due (9995).
    virtual void OnAutoStatusTick() {}
    // The white balance read-back is due (9993).
    virtual void OnWhiteBalanceTick() {}
    // The image size or binning changed (9994), with the binning divisors.
    virtual void OnSizeRefresh(int /*dx*/, int /*dy*/) {}
    // The binning divisors this dialog sets, if it is the one that does.
    virtual std::optional<std::pair<int, int>> Binning() const { return std::nullopt; }
    // Whether the status timer 9995 is wanted now (automatic modes on).
    virtual bool WantsAutoStatus() const { return false; }

    // Every binding in declaration order; the names of those with a value are
    // what GetCurValues reads and what the dialog hears.
    std::vector<const ParamControl*> Bindings() const;
    std::vector<std::string> ReadList() const;
    // The rules run again (after every value shown or written).
    void Reevaluate();

    int ControlId() const { return m_controlId; }
    const QString& ClassName() const { return m_className; }
    const std::string& SeriesTag() const { return m_seriesTag; }
    bool IsSdi() const { return m_seriesTag == "_IDS"; }
    const std::shared_ptr<CamDefDocument>& Definition() const { return m_definition; }
    KivParamStorage& Storage() const { return *m_env.storage; }
    const DialogEnv& Env() const { return m_env; }
    bool Connected() const { return m_env.connected && m_env.connected(); }
    CameraFacts Camera() const { return m_env.camera ? m_env.camera() : CameraFacts{}; }

    // Docking and the button.
    void SetButton(CDrawButton* button) { m_button = button; }
    CDrawButton* Button() const { return m_button; }
    bool IsDocked() const { return m_docked; }
    void SetDocked(bool docked) { m_docked = docked; }
    void SetAnimationDisabled(bool disabled) { m_animationDisabled = disabled; }
    bool AnimationDisabled() const { return m_animationDisabled; }
    // The main window's frame; a dialog without a main window docks nowhere.
    void SetMainWindow(QWidget* main) { m_main = main; }

    // The screen area a dialog must stay within (default: the available area
    // of the main window's screen).
    void SetScreenArea(QRect area) { m_screenArea = area; }
    QRect ScreenArea() const;
    // The client-area position that the main window saves and restores.
    QPoint SavedPosition() const { return geometry().topLeft(); }
    void RestorePosition(const QPoint& clientPos);
    // Hides the dialog at once and unpins its button (View menu).
    void HideAndUnpin();
    // The fraction of the body the slide animation shows (1 when none runs).
    double SlideShown() const { return m_slide; }

    // Where a move to `pos` ends: the docking place when `pos` is within 15
    // pixels of the main window's right edge and within one button height of
    // the button's top (docked is then set), else `pos` (docked cleared).
    QPoint OnWindowPosChanging(const QPoint& pos);
    // The main window moved: a docked dialog follows, a free one only checks
    // whether it now sits in the docking place.
    void FollowMainWindow();
    QPoint DockedPosition() const;

    // Button protocol: 28673 / 28674 with the sending button's control id.
    void OnCommand(int command, int controlId);
    int AnimationCalls() const { return m_animationCalls; }

    // The button's status text "[On]" / "[Off]" or another word.
    void SetStatusText(const QString& word);

    // Tells the operator; used by the shapes for range messages.
    void Inform(const std::string& text);

    // Sends the main window a status timer message once the camera has
    // settled (200 ms later). Requests in the meantime are merged and sent
    // in descending id order: frame time (9999) before exposure (9998).
    void SendTimerLater(int timerId);
    bool TimersPending() const { return !m_pendingTimers.empty(); }

protected:
    // Each dialog binds its controls and watches its other values in read
    // order; the base refreshes, reads and listens to them.
    template <class T, class... Args>
    T* Bind(Args&&... args) {
        auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = c.get();
        m_controls.push_back(std::move(c));
        return raw;
    }
    ParamWatch* Watch(std::string name);

    // Declared rules, evaluated after InitControls and after every value:
    // enabling of a binding's widgets or of other widgets,
    void EnableWhen(ParamControl* control, std::function<bool()> when);
    void EnableWhen(std::vector<QWidget*> widgets, std::function<bool()> when);
    // the button's status word ("On", "Off", ...),
    void Status(std::function<QString()> word);
    // limits that depend on other values (nothing: leave the limits alone),
    struct Limits {
        int64_t min, max;
    };
    void RangeOf(ParamNumber* number, std::function<std::optional<Limits>()> limits);
    // leaving bindings out while a condition holds (checked before reading),
    void OmitWhen(std::vector<ParamControl*> controls, std::function<bool()> when);
    // and any other re-evaluated rule of the dialog.
    void Rule(std::function<void()> rule);
    // The maximum of each number follows a watched value (the camera's frame
    // time): it is the smaller of the parameter's own maximum and that value,
    // while the value is known and at least 1.
    void MaximumFollows(std::vector<ParamNumber*> numbers, ParamWatch* limit);

    // Steps of InitControls for a dialog's own work: before the values are
    // read, and after they are shown (before the rules run).
    virtual void BeforeRead() {}
    virtual void AfterShow() {}

    // Refreshes every binding from the storage (InitControls step 5).
    void InitShapes();
    // Reads exactly these parameters in this order.
    void ReadNames(const std::vector<std::string>& names);
    // A parameter changed: called after the bindings were updated.
    virtual void ParamChanged(const _KivStParam&) {}

    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void reject() override;

private:
    void listen();
    void animateShow();
    void animateHide();
    void slide(double from, double to, bool hideAtEnd);
    void setSlide(double shown, bool fromLeft);
    QRect buttonRect() const;
    QRect mainRect() const;
    QPoint keptOnScreen(QPoint pos) const;
    static std::function<std::optional<Limits>()> capped(const ParamControl* number, const ParamWatch* limit);

    DialogEnv m_env;
    QString m_className;
    int m_controlId;
    bool m_docked = true;
    QPointer<CDrawButton> m_button;
    QPointer<QWidget> m_main;
    std::string m_seriesTag = "_QP_";
    std::shared_ptr<CamDefDocument> m_definition;
    bool m_animationDisabled = false;
    int m_animationCalls = 0;
    bool m_placing = false;
    QPointer<QVariantAnimation> m_animation;
    double m_slide = 1.0;
    QRect m_screenArea;
    std::vector<std::unique_ptr<ParamControl>> m_controls;
    struct Enabling {
        std::vector<QWidget*> widgets;
        ParamControl* control;
        std::function<bool()> when;
    };
    std::vector<Enabling> m_enabling;
    std::vector<std::pair<ParamNumber*, std::function<std::optional<Limits>()>>> m_ranges;
    std::vector<std::pair<std::vector<ParamControl*>, std::function<bool()>>> m_omissions;
    std::vector<std::function<void()>> m_rules;
    std::function<QString()> m_status;
    bool m_rulesLive = false;
    bool m_evaluating = false;
    bool m_evaluateAgain = false;
    std::set<int, std::greater<>> m_pendingTimers;
    QTimer m_settle;
};

} // namespace tessel
