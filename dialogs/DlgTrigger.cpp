#include "dialogs/DlgTrigger.h"

#include "controls/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace tessel {

namespace {
constexpr int kTriggerId = 1002;
constexpr int64_t kContinuousAbove = 65500; // shown as "CONT"
constexpr const char* kTriggerPath = "Camera/CCD_TimingRegs/Trigger/";

enum Source : int64_t { Off = 0, Software = 4 };
} // namespace

QString CDlgTrigger::FramesText(int64_t frames) {
    return frames > kContinuousAbove ? QStringLiteral("CONT") : QString::number(frames);
}

int64_t CDlgTrigger::FramesOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith('C', Qt::CaseInsensitive)) return kFramesContinuous;
    const int64_t v = std::strtoll(t.toUtf8().constData(), nullptr, 10); // the leading number; none reads 0
    return v < 1 ? kFramesContinuous : v;
}

CDlgTrigger::CDlgTrigger(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgTrigger", kTriggerId, parent) {
    setWindowTitle("Trigger");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(buildTrigger());
    layout->addWidget(buildCapture());
    layout->addWidget(buildStrobes());
    layout->addStretch(1);

    const Ui& u = m_ui;
    auto list = [this](const char* name, QComboBox* combo, ParamList::Writes writes) {
        return Bind<ParamList>(name, combo, writes, std::string(kTriggerPath) + name);
    };
    ParamList* source = list("TriggerType", u.source, ParamList::Writes::Index);
    list("TriggerMode", u.mode, ParamList::Writes::Id);
    list("TriggerEdge", u.edge, ParamList::Writes::Index);
    list("TriggerOver", u.over, ParamList::Writes::Index);
    list("Debounce", u.debounce, ParamList::Writes::Id); // the ids are not in display order

    ParamNumber* frames = Bind<ParamNumber>("FramesAccum", u.frames.edit, u.frames.slider, ScaleKind::Log10);
    u.frames.edit->SetTyping(VuSpinEdit::Typing::Text);
    u.frames.edit->SetFormat(&CDlgTrigger::FramesText);
    frames->SetRangeLabels(u.frames.minLabel, u.frames.maxLabel, &CDlgTrigger::FramesText);
    frames->parse = [](const QString& text) { return std::optional<int64_t>(FramesOf(text)); };

    ParamNumber* pulses = Bind<ParamNumber>("PulseAccum", u.pulses.edit, u.pulses.slider, ScaleKind::Log10);
    pulses->SetRangeLabels(u.pulses.minLabel, u.pulses.maxLabel);

    ParamCheck* strobe1 = Bind<ParamCheck>("Trigger_EnableStrobeControl", u.strobe1);
    ParamCheck* strobe2 = Bind<ParamCheck>("Trigger_EnableStrobeControl2", u.strobe2);
    ParamNumber* strobeDuration = Bind<ParamNumber>("Trigger_StrobeDuration", u.strobeDuration.edit,
                                                    u.strobeDuration.slider, ScaleKind::Log10);
    strobeDuration->SetRangeLabels(u.strobeDuration.minLabel, u.strobeDuration.maxLabel);
    ParamNumber* strobeDelay =
        Bind<ParamNumber>("Trigger_StrobeDelay", u.strobeDelay.edit, u.strobeDelay.slider, ScaleKind::Log10);
    strobeDelay->SetRangeLabels(u.strobeDelay.minLabel, u.strobeDelay.maxLabel);
    // The exposure the trigger starts, read with the trigger settings.
    for (const char* name : {"ExposureControlType", "ExposureDuration", "ExpDurMin", "ExpDurMax"})
        Watch(name);
    ParamNumber* delay = Bind<ParamNumber>("ExposureDelay", u.delay.edit, u.delay.slider, ScaleKind::Log10);
    delay->SetRangeLabels(u.delay.minLabel, u.delay.maxLabel);
    Bind<ParamCommand>("SoftwareTrig", u.softwareTrigger, 0);

    // No exposure delay without a trigger or after the software trigger; the
    // button fires only with the software source.
    EnableWhen(delay, [=] { return !source->In({Off, Software}); });
    EnableWhen({u.softwareTrigger}, [=] { return source->Is(Software); });
    for (ParamNumber* n : {strobeDuration, strobeDelay})
        EnableWhen(n, [=] { return strobe1->Checked() || strobe2->Checked(); });
    Status([=] { return source->Is(Off) ? "Off" : "On"; });
}

// ---- layout

QWidget* CDlgTrigger::buildTrigger() {
    auto* box = new QGroupBox("Trigger");
    auto* grid = new QGridLayout(box);
    const struct {
        const char* caption;
        QComboBox** combo;
        int row, column;
    } lists[] = {{"Trigger in:", &m_ui.source, 0, 0},
                 {"Mode:", &m_ui.mode, 0, 2},
                 {"Edge:", &m_ui.edge, 1, 0},
                 {"Over Trigger:", &m_ui.over, 1, 2},
                 {"Debounce:", &m_ui.debounce, 2, 0}};
    for (const auto& l : lists) {
        *l.combo = new QComboBox;
        (*l.combo)->setMinimumWidth(120);
        AddCaption(grid, l.row, l.column, l.caption, *l.combo);
    }
    m_ui.softwareTrigger = new QPushButton("Software trigger");
    m_ui.softwareTrigger->setToolTip("Triggers one capture now (trigger source \"Software\")");
    grid->addWidget(m_ui.softwareTrigger, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setHorizontalSpacing(10);
    return box;
}

QWidget* CDlgTrigger::buildCapture() {
    auto* box = new QGroupBox("Capture");
    auto* grid = new QGridLayout(box);
    m_ui.frames = AddNumberRows(grid, 0, new QLabel("Frames per Trigger:"));
    m_ui.frames.edit->setToolTip("A number of frames, or CONT (or 0) to capture continuously");
    m_ui.pulses = AddNumberRows(grid, 2, new QLabel("Pulses per Capture:"));
    m_ui.delay = AddNumberRows(grid, 4, new QLabel("Exposure Delay [µs]:"));
    m_ui.delay.edit->SetAccelerated(true);
    return box;
}

QWidget* CDlgTrigger::buildStrobes() {
    auto* box = new QGroupBox("Strobe Control");
    auto* grid = new QGridLayout(box);
    auto* checks = new QHBoxLayout;
    m_ui.strobe1 = new QCheckBox("Strobe#1");
    m_ui.strobe2 = new QCheckBox("Strobe#2");
    checks->addWidget(m_ui.strobe1);
    checks->addWidget(m_ui.strobe2);
    checks->addStretch(1);
    grid->addLayout(checks, 0, 0, 1, 3);
    m_ui.strobeDuration = AddNumberRows(grid, 1, new QLabel("Duration [µs]:"));
    m_ui.strobeDelay = AddNumberRows(grid, 3, new QLabel("Delay [µs]:"));
    m_ui.strobeDuration.edit->SetAccelerated(true);
    m_ui.strobeDelay.edit->SetAccelerated(true);
    return box;
}

} // namespace tessel
