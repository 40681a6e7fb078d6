/*
 * Base class for the option dialogs: it holds the parameter bindings, the rules declared over
 * them, docking next to the main window and the slide animation. InitControls runs a fixed order:
 * it listens for each name, evaluates omissions, reads values, initialises controls and calls
 * AfterShow, then turns rules on and runs them. Storage reports changes through OnParamChanged,
 * which hands each one to every binding using that name. Rules run in Reevaluate: ranges first,
 * then free rules, enabling and status text. Hover commands from the dialog's button show or hide
 * it with a masked slide, and moves snap to a dock point beside the main window.
 */
#include "dialogs/OptionDialog.h"

#include "base/Log.h"
#include "base/Operator.h"
#include "controls/DrawButton.h"
#include "dialogs/ParamControls.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tessel {

namespace {
constexpr int kDockSnap = 15;
constexpr int kSlideMs = 200;
constexpr int kSettleMs = 200;
} // namespace

COptionDialog::COptionDialog(const DialogEnv& env, const QString& className, int controlId, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_env(env), m_className(className), m_controlId(controlId) {
    setWindowIcon(QIcon(":/icons/app.svg"));
    setSizeGripEnabled(false);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // The set is emptied before sending, so a SendTimerLater made while sending starts a new
        // batch rather than being lost.
        const auto pending = std::exchange(m_pendingTimers, {});
        if (m_env.host)
            for (int id : pending) m_env.host->SendTimer(id);
    });
}

COptionDialog::~COptionDialog() {
    // Without this the storage would keep calling a destroyed dialog.
    if (m_env.storage) m_env.storage->RemoveParamChangedListener(this);
}

bool COptionDialog::InitControls() {
    listen();
    // Not connected: nothing is read and the rules keep their current state.
    if (!Connected()) return true;
    // Rules are off while values load, so Reevaluate returns at once until all values and shapes
    // are in.
    m_rulesLive = false;
    // Omissions are settled before reading, so ReadList and OnParamChanged skip omitted controls.
    for (auto& [controls, when] : m_omissions)
        for (ParamControl* c : controls) c->SetOmitted(when());
    BeforeRead();
    GetCurValues();
    InitShapes();
    AfterShow();
    m_rulesLive = true;
    Reevaluate();
    return true;
}

void COptionDialog::listen() {
    // The dialog hears every name it reads, whatever the catalogue routes to
    // it; a catalogue load drops listeners, and InitControls follows each load.
    if (!m_env.storage) return;
    for (const auto& c : m_controls)
        if (c->HasValue())
            for (const std::string& name : c->Names()) m_env.storage->AddParamChangedListener(name, this);
}

void COptionDialog::InitShapes() {
    // Rules are held during Init and then restored to their previous state, so InitShapes can also
    // run while rules are live.
    const bool live = std::exchange(m_rulesLive, false);
    for (auto& c : m_controls)
        if (!c->Omitted()) c->Init();
    m_rulesLive = live;
}

void COptionDialog::GetCurValues() {
    ReadNames(ReadList());
}

std::vector<const ParamControl*> COptionDialog::Bindings() const {
    std::vector<const ParamControl*> all;
    for (const auto& c : m_controls) all.push_back(c.get());
    return all;
}

std::vector<std::string> COptionDialog::ReadList() const {
    std::vector<std::string> names;
    for (const auto& c : m_controls)
        if (c->HasValue() && !c->Omitted())
            for (const std::string& name : c->Names())
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

ParamWatch* COptionDialog::Watch(std::string name) {
    return Bind<ParamWatch>(std::move(name));
}

void COptionDialog::SendTimerLater(int timerId) {
    m_pendingTimers.insert(timerId);
    // Each request restarts the timer, so ids pile up until 200 ms pass with no new request.
    m_settle.start();
}

// ---- rules

void COptionDialog::EnableWhen(ParamControl* control, std::function<bool()> when) {
    m_enabling.push_back({{}, control, std::move(when)});
}

void COptionDialog::EnableWhen(std::vector<QWidget*> widgets, std::function<bool()> when) {
    m_enabling.push_back({std::move(widgets), nullptr, std::move(when)});
}

void COptionDialog::Status(std::function<QString()> word) {
    m_status = std::move(word);
}

void COptionDialog::RangeOf(ParamNumber* number, std::function<std::optional<Limits>()> limits) {
    m_ranges.emplace_back(number, std::move(limits));
}

void COptionDialog::OmitWhen(std::vector<ParamControl*> controls, std::function<bool()> when) {
    m_omissions.emplace_back(std::move(controls), std::move(when));
}

void COptionDialog::Rule(std::function<void()> rule) {
    m_rules.push_back(std::move(rule));
}

std::function<std::optional<COptionDialog::Limits>()> COptionDialog::capped(const ParamControl* number,
                                                                            const ParamWatch* limit) {
    return [number, limit]() -> std::optional<Limits> {
        // No limit while it is unknown or below 1. Stored range 1 to 100 with limit 64 gives 1 to
        // 64; limit 200 leaves 1 to 100.
        if (!limit->Known() || limit->Value() < 1) return std::nullopt;
        return Limits{number->StoredMinimum(), std::min(number->StoredMaximum(), limit->Value())};
    };
}

void COptionDialog::MaximumFollows(std::vector<ParamNumber*> numbers, ParamWatch* limit) {
    for (ParamNumber* n : numbers) RangeOf(n, capped(n, limit));
}

void COptionDialog::Reevaluate() {
    if (!m_rulesLive) return;
    // A Reevaluate reached from inside a rule only marks a rerun, so the loop below never nests.
    if (m_evaluating) {
        // A rule wrote a value: run the rules once more when this round ends.
        m_evaluateAgain = true;
        return;
    }
    m_evaluating = true;
    int rounds = 0;
    do {
        m_evaluateAgain = false;
        for (auto& [number, limits] : m_ranges)
            if (number->Known() && !number->Omitted())
                if (auto l = limits()) number->SetRange(l->min, l->max);
        for (auto& rule : m_rules) rule();
        for (const Enabling& e : m_enabling) {
            const bool on = e.when();
            if (e.control) e.control->SetEnabled(on);
            for (QWidget* w : e.widgets) w->setEnabled(on);
        }
        if (m_status) SetStatusText(m_status());
    } while (m_evaluateAgain && ++rounds < 4);
    m_evaluating = false;
}

void COptionDialog::ReadNames(const std::vector<std::string>& names) {
    const std::string cls = m_className.toStdString();
    if (kl::KLIsOwnLogRecordNeeded(1, 0)) {
        std::string fn = cls + "::GetCurValues";
        kl::KLWrite(__FILE__, fn.c_str(), __LINE__, 1, 0, ">>>>>>>>GetCurValues %s====", cls.c_str());
    }
    if (Connected()) {
        // The getter is chosen by the parameter's type, boolean or integer.
        auto read = [this](const std::string& name, bool isBool) {
            if (isBool) {
                bool b = false;
                m_env.storage->GetParamBool(name, b);
            } else {
                int64_t v = 0;
                m_env.storage->GetParamInt(name, v);
            }
        };
        for (const auto& name : names) {
            _KivStParam p;
            // Names whose parameter data cannot be fetched are skipped.
            if (m_env.storage->GetParamData(name, &p) == 0) read(name, p.type == KivParam_Bool);
        }
    }
    if (kl::KLIsOwnLogRecordNeeded(1, 0)) {
        std::string fn = cls + "::GetCurValues";
        kl::KLWrite(__FILE__, fn.c_str(), __LINE__, 1, 0, "<<<<<<<<<<end GetCurValues %s====", cls.c_str());
    }
}

void COptionDialog::SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) {
    // The definition is replaced only when it differs; the series tag is refreshed on every call
    // when the callback exists.
    if (doc != m_definition) m_definition = std::move(doc);
    if (m_env.seriesTag) m_seriesTag = m_env.seriesTag();
}

void COptionDialog::OnParamChanged(const _KivStParam& param) {
    for (auto& c : m_controls)
        if (c->HasValue() && !c->Omitted())
            for (const std::string& name : c->Names())
                if (name == param.name) c->Show(param);
    ParamChanged(param);
}

void COptionDialog::SetStatusText(const QString& word) {
    // E.g. "Auto" is shown as "[Auto]".
    if (m_button) m_button->SetStatusText(QStringLiteral("[%1]").arg(word));
}

void COptionDialog::Inform(const std::string& text) {
    Operator& op = m_env.op ? *m_env.op : DefaultOperator();
    OperatorWindow over(op, this); // the message opens over this dialog
    op.Inform(text, windowTitle().toStdString(), Icon::Warning);
}

// ---- docking

QRect COptionDialog::mainRect() const {
    // Invalid rect without a main window.
    return m_main ? m_main->frameGeometry() : QRect();
}

QRect COptionDialog::buttonRect() const {
    // With no visible button the main window's rect is used, so the dock aligns with the main
    // window's top.
    if (!m_button || !m_button->isVisible()) return mainRect();
    return QRect(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
}

QRect COptionDialog::ScreenArea() const {
    // A set screen area takes precedence over the screen of the main window or the dialog.
    if (m_screenArea.isValid()) return m_screenArea;
    const QScreen* screen = m_main ? m_main->screen() : this->screen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint COptionDialog::keptOnScreen(QPoint pos) const {
    const QRect area = ScreenArea();
    if (!area.isValid()) return pos;
    const QSize size = frameGeometry().size();
    // E.g. area 0 to 1919, dialog 300 wide at x 1700 overruns. With the main window's left at 800
    // it goes to 500; otherwise it goes to 1620.
    if (pos.x() + size.width() - 1 > area.right()) {
        // No room right of the main window: its left side, else the screen's right edge.
        const int left = mainRect().left() - size.width();
        pos.setX(m_main && left >= area.left() ? left : area.right() - size.width() + 1);
    }
    pos.setX(std::max(pos.x(), area.left()));
    if (pos.y() + size.height() - 1 > area.bottom()) pos.setY(area.bottom() - size.height() + 1);
    // The top clamp comes last, so a dialog taller than the area keeps its top edge visible.
    pos.setY(std::max(pos.y(), area.top()));
    return pos;
}

QPoint COptionDialog::DockedPosition() const {
    // Just right of the main window's right edge, level with the button's top.
    return keptOnScreen({mainRect().right() + 1, buttonRect().top()});
}

void COptionDialog::RestorePosition(const QPoint& clientPos) {
    // The client area goes back where it was saved; frame sizes play no part.
    m_docked = false;
    // Guards moveEvent so a restored position is not snapped to the dock.
    m_placing = true;
    setGeometry(QRect(clientPos, size()));
    m_placing = false;
}

void COptionDialog::HideAndUnpin() {
    if (m_animation) m_animation->stop();
    if (m_button) {
        m_button->SetHover(false);
        m_button->SetPinned(false);
    }
    hide();
    // The mask is cleared so the next show does not start half covered.
    setSlide(1.0, true);
}

QPoint COptionDialog::OnWindowPosChanging(const QPoint& pos) {
    if (!m_main) {
        m_docked = false;
        return pos;
    }
    const QPoint dock = DockedPosition();
    const int buttonHeight = buttonRect().height();
    // E.g. with the dock at (1000, 300) and a 24 px button, a move to (1010, 320) snaps; (1020,
    // 300) does not.
    if (std::abs(pos.x() - dock.x()) <= kDockSnap && std::abs(pos.y() - dock.y()) <= buttonHeight) {
        m_docked = true;
        return dock;
    }
    m_docked = false;
    return pos;
}

void COptionDialog::FollowMainWindow() {
    if (!m_main) return;
    if (m_docked) {
        m_placing = true;
        move(DockedPosition());
        m_placing = false;
        return;
    }
    const QPoint dock = DockedPosition();
    // Not docked: the dialog stays put, but counts as docked from now on if the main window's move
    // brought it within snap range.
    if (std::abs(pos().x() - dock.x()) <= kDockSnap &&
        std::abs(pos().y() - dock.y()) <= buttonRect().height())
        m_docked = true;
}

void COptionDialog::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // Moves the dialog makes itself, and moves while hidden, are not snapped.
    if (m_placing || !isVisible()) return;
    QPoint target = OnWindowPosChanging(pos());
    if (target != pos()) {
        m_placing = true;
        move(target);
        m_placing = false;
    }
}

// ---- showing and hiding

void COptionDialog::OnCommand(int command, int controlId) {
    if (command != kCmdMouseEnter && command != kCmdMouseLeave) return;
    // Hover over this dialog's own button shows and raises it; any other enter or leave hides it
    // unless the button is pinned.
    if (m_button && controlId == m_button->ControlId() && m_button->IsHover()) {
        if (m_docked) {
            m_placing = true;
            move(DockedPosition());
            m_placing = false;
        }
        if (!isVisible()) animateShow();
        raise();
        return;
    }
    if (m_button && m_button->IsPinned()) return;
    if (m_button) m_button->SetHover(false);
    if (isVisible()) animateHide();
}

void COptionDialog::animateShow() {
    if (m_animationDisabled) {
        show();
        return;
    }
    ++m_animationCalls;
    // The body is laid out and painted at its full size from the first frame;
    // a mask uncovers it from left to right.
    const double from = m_animation ? m_slide : 0.0;
    if (m_animation) m_animation->stop();
    // A visible dialog keeps its uncovered fraction; a hidden one starts covered down to a 1 px
    // strip.
    setSlide(isVisible() ? from : 0.0, true);
    show();
    slide(m_slide, 1.0, false);
}

void COptionDialog::animateHide() {
    if (m_animationDisabled) {
        hide();
        return;
    }
    ++m_animationCalls;
    if (m_animation) m_animation->stop();
    // The body is covered from the bottom up, then the window hides.
    slide(1.0, 0.0, true);
}

void COptionDialog::slide(double from, double to, bool hideAtEnd) {
    auto* a = new QVariantAnimation(this);
    a->setDuration(kSlideMs);
    a->setStartValue(from);
    a->setEndValue(to);
    // Showing uncovers by width from the left; hiding covers by height.
    const bool fromLeft = !hideAtEnd;
    connect(a, &QVariantAnimation::valueChanged, this,
            [this, fromLeft](const QVariant& v) { setSlide(v.toDouble(), fromLeft); });
    connect(a, &QVariantAnimation::finished, this, [this, hideAtEnd] {
        if (hideAtEnd) hide();
        // Whichever way it ran, the mask is cleared at the end so the window is whole when next
        // shown.
        setSlide(1.0, true);
    });
    m_animation = a;
    // The animation deletes itself when it stops or finishes.
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void COptionDialog::setSlide(double shown, bool fromLeft) {
    // At 1.0 or above the mask is removed rather than set to the full size.
    m_slide = std::clamp(shown, 0.0, 1.0);
    if (m_slide >= 1.0) {
        clearMask();
        return;
    }
    const QSize s = size();
    // Never an empty mask: that would mean "no mask" and show the whole body.
    if (fromLeft)
        setMask(QRegion(0, 0, std::max(1, static_cast<int>(s.width() * m_slide)), s.height()));
    else
        setMask(QRegion(0, 0, s.width(), std::max(1, static_cast<int>(s.height() * m_slide))));
}

// ---- keys and closing

void COptionDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild(); // Enter commits the field (it loses the focus) and never closes
        return;
    }
    QDialog::keyPressEvent(e);
}

// Escape only hides and notifies the button; the host's OnDialogClosed is called from closeEvent
// alone.
void COptionDialog::reject() {
    if (m_button) m_button->OnCommand(kCmdDialogClosed);
    hide();
}

void COptionDialog::closeEvent(QCloseEvent* e) {
    // The host learns which dialog closed through the control id given at construction.
    if (m_env.host) m_env.host->OnDialogClosed(m_controlId);
    if (m_button) m_button->OnCommand(kCmdDialogClosed);
    QDialog::closeEvent(e);
}

} // namespace tessel
