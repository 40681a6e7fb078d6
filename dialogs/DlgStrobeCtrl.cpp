/*
 * Binds the Strobe Control dialog's widgets to the camera's strobe parameters. Each number goes
 * through bindNumber, which gives it a log-scale slider and range labels. Each strobe's firing
 * mode goes through bindFiringMode, which binds one parameter both to a check box and to a list.
 * Five exposure values are watched only so they are read with the strobe settings, and the frame
 * time caps the standard strobes' durations and positions. IsSdi decides which controls apply: the
 * trigger-strobe controls are omitted and disabled on the SDI series, and the active-level lists
 * are omitted elsewhere and visible only on it.
 */
#include "dialogs/DlgStrobeCtrl.h"

#include "controls/NumericControl.h"
#include "ui_DlgStrobeCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace tessel {

namespace {
constexpr int kStrobeId = 1009;
constexpr int64_t kStandardOff = 0; // firing mode "Disable": the list offers only the others
} // namespace

CDlgStrobeCtrl::CDlgStrobeCtrl(const DialogEnv& env, QWidget* parent)
    : COptionDialog(env, "CDlgStrobeCtrl", kStrobeId, parent) {
    setWindowTitle("Strobe Control");
    ::Ui::CDlgStrobeCtrlForm form;
    form.setupUi(this);
    auto strobe = [](QCheckBox* standard, QComboBox* mode, QCheckBox* trigger, QLabel* caption,
                     QComboBox* active) {
        return Strobe{standard, mode, trigger, caption, active};
    };
    // The braces follow the member order of Ui: both strobes, then the six numbers in their
    // declared order.
    m_ui = {strobe(form.standard1, form.mode1, form.trigger1, form.active1Caption, form.active1),
            strobe(form.standard2, form.mode2, form.trigger2, form.active2Caption, form.active2),
            {form.duration1Edit, form.duration1Slider, form.duration1Min, form.duration1Max},
            {form.position1Edit, form.position1Slider, form.position1Min, form.position1Max},
            {form.duration2Edit, form.duration2Slider, form.duration2Min, form.duration2Max},
            {form.position2Edit, form.position2Slider, form.position2Min, form.position2Max},
            {form.triggerDurationEdit, form.triggerDurationSlider, form.triggerDurationMin,
             form.triggerDurationMax},
            {form.triggerDelayEdit, form.triggerDelaySlider, form.triggerDelayMin, form.triggerDelayMax}};
    const Ui& u = m_ui;

    // The exposure the strobes go with, read with the strobe settings.
    for (const char* name :
         {"ExposureControlType", "ExposureDuration", "ExpDurMin", "ExpDurMax", "ExposureDelay"})
        Watch(name);
    ParamNumeric* duration1 = bindNumber("StrobeDuration", u.duration1);
    bindFiringMode("IO_StrobePosEnable", u.strobe1);
    ParamNumeric* position1 = bindNumber("IO_StrobePosition", u.position1);
    ParamCheck* trigger1 = Bind<ParamCheck>("Trigger_EnableStrobeControl", u.strobe1.trigger);
    ParamCheck* trigger2 = Bind<ParamCheck>("Trigger_EnableStrobeControl2", u.strobe2.trigger);
    ParamNumeric* triggerDuration = bindNumber("Trigger_StrobeDuration", u.triggerDuration);
    ParamNumeric* triggerDelay = bindNumber("Trigger_StrobeDelay", u.triggerDelay);
    ParamNumeric* duration2 = bindNumber("StrobeDuration_2", u.duration2);
    ParamNumeric* position2 = bindNumber("IO_StrobePosition_2", u.position2);
    bindFiringMode("IO_StrobePosEnable_2", u.strobe2);
    // Written by item id rather than by position in the list.
    ParamList* active1 = Bind<ParamList>("OutputActiveOut1", u.strobe1.active, ParamList::Writes::Id);
    ParamList* active2 = Bind<ParamList>("OutputActiveOut2", u.strobe2.active, ParamList::Writes::Id);

    // A standard strobe lies within the frame.
    MaximumFollows({duration1, position1, duration2, position2}, Watch("CameraFrameTime"));

    // The SDI series has no trigger strobe; it sets the outputs' active level here instead.
    OmitWhen({trigger1, trigger2, triggerDuration, triggerDelay}, [this] { return IsSdi(); });
    OmitWhen({active1, active2}, [this] { return !IsSdi(); });
    // Besides being omitted from reading, the trigger-strobe controls are greyed out on the SDI
    // series.
    for (ParamControl* c :
         std::initializer_list<ParamControl*>{trigger1, trigger2, triggerDuration, triggerDelay})
        EnableWhen(c, [this] { return !IsSdi(); });
    // The captions and lists of the active level are visible only on the SDI series.
    Rule([this] {
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui.strobe1.activeCaption, m_ui.strobe1.active,
                                                          m_ui.strobe2.activeCaption, m_ui.strobe2.active})
            w->setVisible(IsSdi());
    });
}

ParamNumeric* CDlgStrobeCtrl::bindNumber(const char* name, const Number& n) {
    n.edit->SetStyle(0); // its slider stands beside it
    // The slider moves on a log10 scale, so short and long times both get a usable share of its
    // travel.
    ParamNumeric* number = Bind<ParamNumeric>(name, n.edit, n.slider, ScaleKind::Log10);
    number->SetRangeLabels(n.minLabel, n.maxLabel);
    return number;
}

void CDlgStrobeCtrl::bindFiringMode(const char* name, const Strobe& s) {
    // "Standard" switches the strobe on (1, the first firing mode) and off
    // (0); the list picks the firing mode and is used only while it is on.
    ParamCheck* on = Bind<ParamCheck>(name, s.standard);
    // The same parameter as the check box, so both widgets show and write one value.
    ParamList* mode = Bind<ParamList>(name, s.mode, ParamList::Writes::Id);
    // Value 0 is left out of the list, so switching off is done only through the check box.
    mode->SetItems(ParamList::Without({kStandardOff}));
    EnableWhen(mode, [on] { return on->Checked(); });
    // While the strobe is off, the list is put back on its first entry.
    Rule([on, mode] {
        if (on->Checked() || mode->Combo()->count() == 0) return;
        // Blocking the combo's signals keeps this reset from emitting a change.
        QSignalBlocker block(mode->Combo());
        mode->Combo()->setCurrentIndex(0);
    });
}

} // namespace tessel
