#include "dialogs/OptionDialog.h"

#include "base/Log.h"
#include "base/Operator.h"
#include "controls/DrawButton.h"
#include "dialogs/ParamControls.h"
#include "link/CameraLink.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QStyle>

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
        const auto pending = std::exchange(m_pendingTimers, {});
        if (m_env.host)
            for (int id : pending) m_env.host->SendTimer(id);
    });
}

COptionDialog::~COptionDialog() {
    if (m_env.storage) m_env.storage->RemoveParamChangedListener(this);
}

bool COptionDialog::InitControls() {
    if (!Connected()) return true;
    GetCurValues();
    InitShapes();
    return true;
}

void COptionDialog::InitShapes() {
    for (auto& c : m_controls)
        if (!c->Omitted()) c->Init();
}

void COptionDialog::GetCurValues() {
    ReadParameters();
}

void COptionDialog::ReadParameters(const std::vector<std::string>& extra) {
    std::vector<std::string> names;
    for (auto& c : m_controls)
        if (!c->Omitted()) names.push_back(c->Name());
    names.insert(names.end(), extra.begin(), extra.end());
    ReadNames(names);
}

void COptionDialog::ListenTo(const std::vector<std::string>& names) {
    if (!m_env.storage) return;
    for (const auto& name : names) m_env.storage->AddParamChangedListener(name, this);
}

void COptionDialog::SendTimerLater(int timerId) {
    m_pendingTimers.insert(timerId);
    m_settle.start();
}

CameraFacts COptionDialog::Camera() const {
    CameraFacts f;
    const auto* link = dynamic_cast<const CCameraLink*>(m_env.storage);
    if (!link) return f;
    f.modelIndex = link->ModelIndex();
    f.sensorWidth = link->LineSizeLimit();
    f.sensorHeight = link->FrameSizeLimit();
    f.horizontalLimit = link->HorizontalLimit();
    f.verticalLimit = link->VerticalLimit();
    const CCameraLink::ImageLimits& image = link->GetImageLimits();
    f.minWidth = image.minWidth;
    f.minHeight = image.minHeight;
    f.maxWidth = image.maxWidth ? image.maxWidth : f.sensorWidth;
    f.maxHeight = image.maxHeight ? image.maxHeight : f.sensorHeight;
    return f;
}

void COptionDialog::ReadNames(const std::vector<std::string>& names) {
    const std::string cls = m_className.toStdString();
    if (kl::KLIsOwnLogRecordNeeded(1, 0)) {
        std::string fn = cls + "::GetCurValues";
        kl::KLWrite(__FILE__, fn.c_str(), __LINE__, 1, 0, ">>>>>>>>GetCurValues %s====", cls.c_str());
    }
    if (Connected()) {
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
            if (m_env.storage->GetParamData(name, &p) == 0) read(name, p.type == KivParam_Bool);
        }
    }
    if (kl::KLIsOwnLogRecordNeeded(1, 0)) {
        std::string fn = cls + "::GetCurValues";
        kl::KLWrite(__FILE__, fn.c_str(), __LINE__, 1, 0, "<<<<<<<<<<end GetCurValues %s====", cls.c_str());
    }
}

void COptionDialog::SetCameraDefinition(std::shared_ptr<CamDefDocument> doc) {
    if (doc != m_definition) m_definition = std::move(doc);
    if (m_env.seriesTag) m_seriesTag = m_env.seriesTag();
}

void COptionDialog::OnParamChanged(const _KivStParam& param) {
    for (auto& c : m_controls)
        if (c->Name() == param.name && !c->Omitted()) c->Show(param);
    ParamChanged(param);
}

void COptionDialog::SetStatusText(const QString& word) {
    if (m_button) m_button->SetStatusText(QStringLiteral("[%1]").arg(word));
}

void COptionDialog::Inform(const std::string& text) {
    Operator& op = m_env.op ? *m_env.op : DefaultOperator();
    OperatorWindow over(op, this); // the message opens over this dialog
    op.Inform(text, windowTitle().toStdString(), Icon::Warning);
}

// ---- docking

QRect COptionDialog::mainRect() const {
    return m_main ? m_main->frameGeometry() : QRect();
}

QRect COptionDialog::buttonRect() const {
    if (!m_button || !m_button->isVisible()) return mainRect();
    return QRect(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
}

QPoint COptionDialog::DockedPosition() const {
    return {mainRect().right() + 1, buttonRect().top()};
}

QPoint COptionDialog::OnWindowPosChanging(const QPoint& pos) {
    if (!m_main) {
        m_docked = false;
        return pos;
    }
    const QPoint dock = DockedPosition();
    const int buttonHeight = buttonRect().height();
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
    if (std::abs(pos().x() - dock.x()) <= kDockSnap &&
        std::abs(pos().y() - dock.y()) <= buttonRect().height())
        m_docked = true;
}

void COptionDialog::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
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
    if (m_animation) m_animation->stop();
    show();
    const QRect end = geometry();
    auto* a = new QPropertyAnimation(this, "geometry", this);
    a->setDuration(kSlideMs);
    a->setStartValue(QRect(end.topLeft(), QSize(1, end.height())));
    a->setEndValue(end);
    m_animation = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void COptionDialog::animateHide() {
    if (m_animationDisabled) {
        hide();
        return;
    }
    ++m_animationCalls;
    if (m_animation) m_animation->stop();
    const QRect start = geometry();
    auto* a = new QPropertyAnimation(this, "geometry", this);
    a->setDuration(kSlideMs);
    a->setStartValue(start);
    a->setEndValue(QRect(start.topLeft(), QSize(start.width(), 1)));
    connect(a, &QPropertyAnimation::finished, this, [this, start] {
        hide();
        setGeometry(start);
    });
    m_animation = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- keys and closing

void COptionDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild(); // Enter commits the field (it loses the focus) and never closes
        return;
    }
    QDialog::keyPressEvent(e);
}

void COptionDialog::reject() {
    if (m_button) m_button->OnCommand(kCmdDialogClosed);
    hide();
}

void COptionDialog::closeEvent(QCloseEvent* e) {
    if (m_env.host) m_env.host->OnDialogClosed(m_controlId);
    if (m_button) m_button->OnCommand(kCmdDialogClosed);
    QDialog::closeEvent(e);
}

} // namespace tessel
