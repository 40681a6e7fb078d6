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
#include <vector>

class QPropertyAnimation;

namespace tessel {
class Operator;
class ParamControl;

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
};

// The surroundings of a dialog: the storage (the camera link), its connection
// state and series tag, the main window and the operator.
struct DialogEnv {
    KivParamStorage* storage = nullptr;
    std::function<bool()> connected = [] { return true; };
    std::function<std::string()> seriesTag = [] { return std::string("_QP_"); };
    DialogHost* host = nullptr;
    Operator* op = nullptr;
};

class COptionDialog : public QDialog, public KivParamListener {
    Q_OBJECT
public:
    COptionDialog(const DialogEnv& env, const QString& className, int controlId, QWidget* parent);
    ~COptionDialog() override;

    // Driven by the main window.
    virtual bool InitControls();
    virtual void GetCurValues();
    virtual void SetCameraDefinition(std::shared_ptr<CamDefDocument> doc);
    void OnParamChanged(const _KivStParam& param) final;

    int ControlId() const { return m_controlId; }
    const QString& ClassName() const { return m_className; }
    const std::string& SeriesTag() const { return m_seriesTag; }
    bool IsSdi() const { return m_seriesTag == "_IDS"; }
    const std::shared_ptr<CamDefDocument>& Definition() const { return m_definition; }
    KivParamStorage& Storage() const { return *m_env.storage; }
    const DialogEnv& Env() const { return m_env; }
    bool Connected() const { return m_env.connected && m_env.connected(); }
    CameraFacts Camera() const;

    // Docking and the button.
    void SetButton(CDrawButton* button) { m_button = button; }
    CDrawButton* Button() const { return m_button; }
    bool IsDocked() const { return m_docked; }
    void SetDocked(bool docked) { m_docked = docked; }
    void SetAnimationDisabled(bool disabled) { m_animationDisabled = disabled; }
    bool AnimationDisabled() const { return m_animationDisabled; }
    // The main window's frame; a dialog without a main window docks nowhere.
    void SetMainWindow(QWidget* main) { m_main = main; }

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
    // Each dialog adds its shapes in InitControls order; they are refreshed,
    // read and told of changes by the base.
    template <class T, class... Args>
    T* Add(Args&&... args) {
        auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = c.get();
        m_controls.push_back(std::move(c));
        return raw;
    }
    // Refreshes every shape from the storage (InitControls step 5).
    void InitShapes();
    // Reads parameters from the camera in order: the shapes' names, then `extra`.
    void ReadParameters(const std::vector<std::string>& extra = {});
    // Reads exactly these parameters in this order (a dialog's own read order).
    void ReadNames(const std::vector<std::string>& names);
    // Also hears changes of parameters the catalogue does not route to this
    // dialog; called again after every catalogue load (InitControls).
    void ListenTo(const std::vector<std::string>& names);
    // A parameter changed: called after the shapes were updated.
    virtual void ParamChanged(const _KivStParam&) {}

    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void reject() override;

private:
    void animateShow();
    void animateHide();
    QRect buttonRect() const;
    QRect mainRect() const;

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
    QPointer<QPropertyAnimation> m_animation;
    std::vector<std::unique_ptr<ParamControl>> m_controls;
    std::set<int, std::greater<>> m_pendingTimers;
    QTimer m_settle;
};

} // namespace tessel
