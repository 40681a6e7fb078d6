/*
 * Binds the Trigger dialog's widgets to the camera's trigger parameters, and converts the
 * accumulated-frame count to and from text in which any value above 65500 reads "CONT". The five
 * lists are bound to a node under kTriggerPath named after the list; every other parameter is
 * bound by its name alone. Four exposure values are watched only so they are read with the trigger
 * settings. The trigger source decides whether the exposure delay and the software-trigger button
 * are enabled, and the two strobe check boxes decide the same for the trigger-strobe duration and
 * delay.
 */
#include "dialogs/DlgTrigger.h"

#include "controls/SpinEdit.h"
#include "ui_DlgTrigger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <cstdlib>

namespace tessel {

namespace {
constexpr int kTriggerId = 1002;
constexpr int64_t kContinuousAbove = 65500; // shown as "CONT"
constexpr const char* kTriggerPath = "Camera/CCD_TimingRegs/Trigger/";

// The two TriggerType values that the rules below test.
enum Source : int64_t { Off = 0, Software = 4 };
} // namespace

// 65500 shows as "65500", and 65501 shows as "CONT".
QString CDlgTrigger::FramesText(int64_t frames) {
    return frames > kContinuousAbove ? QStringLiteral("CONT") : QString::number(frames);
}

// "c" or "Cont" gives the continuous value, and "12x" reads as 12. Empty text, "0" and "-3" also
// give the continuous value.
int64_t CDlgTrigger::FramesOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.startsWith('C', Qt::CaseInsensitive)) return kFramesContinuous;
    const int64_t v = std::strtoll(t.toUtf8().constData(), nullptr, 10); // the leading number; none reads 0
    return v < 1 ? kFramesContinuous : v;
}

CDlgTrigger::CDlgTrigger(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgTrigger", kTriggerId, parent) {
    setWindowTitle("Trigger");
    ::Ui::CDlgTriggerForm form;
    form.setupUi(this);
    m_ui = {
        form.source,
        form.mode,
        form.edge,
        form.over,
        form.debounce,
        form.softwareTrigger,
        {form.framesEdit, form.framesSlider, form.framesMin, form.framesMax},
        {form.pulsesEdit, form.pulsesSlider, form.pulsesMin, form.pulsesMax},
        {form.delayEdit, form.delaySlider, form.delayMin, form.delayMax},
        form.strobe1,
        form.strobe2,
        {form.strobeDurationEdit, form.strobeDurationSlider, form.strobeDurationMin, form.strobeDurationMax},
        {form.strobeDelayEdit, form.strobeDelaySlider, form.strobeDelayMin, form.strobeDelayMax}};
    // These three edits step faster while a step button is held.
    for (VuSpinEdit* e : {m_ui.delay.edit, m_ui.strobeDuration.edit, m_ui.strobeDelay.edit})
        e->SetAccelerated(true);

    const Ui& u = m_ui;
    auto list = [this](const char* name, QComboBox* combo, ParamList::Writes writes) {
        // For example, TriggerType is bound to "Camera/CCD_TimingRegs/Trigger/TriggerType".
        return Bind<ParamList>(name, combo, writes, std::string(kTriggerPath) + name);
    };
    // Written by index, so its value is compared directly with Off and Software.
    ParamList* source = list("TriggerType", u.source, ParamList::Writes::Index);
    list("TriggerMode", u.mode, ParamList::Writes::Id);
    list("TriggerEdge", u.edge, ParamList::Writes::Index);
    list("TriggerOver", u.over, ParamList::Writes::Index);
    list("Debounce", u.debounce, ParamList::Writes::Id); // the ids are not in display order

    ParamNumber* frames = Bind<ParamNumber>("FramesAccum", u.frames.edit, u.frames.slider, ScaleKind::Log10);
    // Free text typing lets "CONT" be entered, and parse turns the text back into a count through
    // FramesOf.
    u.frames.edit->SetTyping(VuSpinEdit::Typing::Text);
    u.frames.edit->SetFormat(&CDlgTrigger::FramesText);
    // The range labels use the same text, so a maximum above 65500 reads "CONT".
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
    // The trigger-strobe times are enabled while at least one of the two strobe check boxes is
    // checked.
    for (ParamNumber* n : {strobeDuration, strobeDelay})
        EnableWhen(n, [=] { return strobe1->Checked() || strobe2->Checked(); });
    // Any source other than Off reports "On".
    Status([=] { return source->Is(Off) ? "Off" : "On"; });
}

} // namespace tessel
