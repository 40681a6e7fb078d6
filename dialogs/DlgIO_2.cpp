/*
 * Builds the I/O Control dialog from its designer form and ties each widget to a camera parameter
 * by name. The constructor copies the form's widgets into m_ui. It then binds the line lists, the
 * four strobe numbers and the two strobe enable lists. The strobes' maximum follows a watched
 * frame time, which OnSizeRefresh reads again. The status text is "On" when either enable list has
 * an entry past its first selected.
 */
#include "dialogs/DlgIO_2.h"

#include "controls/SpinEdit.h"
#include "ui_DlgIO_2.h"

#include <QComboBox>

#include <string>
#include <vector>

namespace tessel {

namespace {
// Passed to COptionDialog as this dialog's id.
constexpr int kIOId = 1007;
// The lines in the order of Ui::lines, with the parameter names' endings.
constexpr const char* kInputs[] = {"CC1", "CC2", "In1", "In2"};
constexpr const char* kOutputs[] = {"Out1", "Out2", "CL"};
} // namespace

CDlgIO_2::CDlgIO_2(const DialogEnv& env, QWidget* parent) : COptionDialog(env, "CDlgIO_2", kIOId, parent) {
    ::Ui::CDlgIO_2Form form;
    form.setupUi(this);
    // setupUi parents the form's widgets to this dialog, so the pointers kept in m_ui stay valid
    // after the local form object ends. The output lines have a null edge, and only the four input
    // lines have edge lists.
    m_ui = {{{{form.cc1Active, form.cc1Options, form.cc1Edge},
              {form.cc2Active, form.cc2Options, form.cc2Edge},
              {form.in1Active, form.in1Options, form.in1Edge},
              {form.in2Active, form.in2Options, form.in2Edge},
              {form.out1Active, form.out1Options, nullptr},
              {form.out2Active, form.out2Options, nullptr},
              {form.clActive, form.clOptions, nullptr}}},
            {form.duration1Edit, form.duration1Slider, form.duration1Min, form.duration1Max},
            {form.duration2Edit, form.duration2Slider, form.duration2Min, form.duration2Max},
            {form.position1Edit, form.position1Slider, form.position1Min, form.position1Max},
            {form.position2Edit, form.position2Slider, form.position2Min, form.position2Max},
            form.enable1,
            form.enable2};
    const Ui& u = m_ui;

    // Every list writes its item's id; a refresh leaves the list the operator
    // works in (focused or dropped down) alone.
    auto list = [this](const std::string& name, QComboBox* combo) {
        ParamList* l = Bind<ParamList>(name, combo, ParamList::Writes::Id);
        l->KeepWhileFocused();
        return l;
    };
    // Each parameter name joins a prefix and a line ending; for example, "InputActive" and "CC1"
    // give "InputActiveCC1". Indices 0 to 3 of u.lines are the inputs and 4 to 6 the outputs, in
    // the order of kInputs and kOutputs.
    for (size_t i = 0; i < 4; ++i) list(std::string("InputActive") + kInputs[i], u.lines[i].active);
    for (size_t i = 0; i < 4; ++i) list(std::string("InputEdge") + kInputs[i], u.lines[i].edge);
    for (size_t i = 0; i < 4; ++i) list(std::string("InputOptions") + kInputs[i], u.lines[i].options);
    for (size_t i = 0; i < 3; ++i) list(std::string("OutputActive") + kOutputs[i], u.lines[4 + i].active);
    for (size_t i = 0; i < 3; ++i) list(std::string("OutputOptions") + kOutputs[i], u.lines[4 + i].options);

    // The strobes on logarithmic sliders; none lasts or starts beyond the frame time.
    auto strobe = [this](const char* name, const NumberWidgets& w) {
        // Each strobe drives its edit and slider on a base-10 logarithmic scale, and its range
        // shows in the min and max labels.
        ParamNumber* n = Bind<ParamNumber>(name, w.edit, w.slider, ScaleKind::Log10);
        n->SetRangeLabels(w.minLabel, w.maxLabel);
        return n;
    };
    std::vector<ParamNumber*> strobes = {
        strobe("StrobeDuration", u.duration1), strobe("StrobeDuration_2", u.duration2),
        strobe("IO_StrobePosition", u.position1), strobe("IO_StrobePosition_2", u.position2)};
    // Only the two position edits step faster while held.
    for (VuSpinEdit* e : {u.position1.edit, u.position2.edit}) e->SetAccelerated(true);
    m_frameTime = Watch("CameraFrameTime");
    // All four strobe numbers, durations and positions alike, take their maximum from the watched
    // frame time.
    MaximumFollows(strobes, m_frameTime);
    ParamList* enable1 = list("IO_StrobePosEnable", u.enable1);
    ParamList* enable2 = list("IO_StrobePosEnable_2", u.enable2);
    Status([=] {
        // An index of 0 counts as off, and so does -1 for an empty list; either list past its
        // first entry turns the status on.
        const bool on = enable1->Combo()->currentIndex() > 0 || enable2->Combo()->currentIndex() > 0;
        return on ? "On" : "Off";
    });
}

void CDlgIO_2::OnSizeRefresh(int, int) {
    // Only while connected. Reading the watch again lets the strobes' maximum follow the new frame
    // time.
    if (Connected()) m_frameTime->Read();
}

} // namespace tessel
