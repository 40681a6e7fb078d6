// The Trigger dialog on the simulated camera through the main window: the
// five lists (by index or by id), frames per trigger with its "CONT" text,
// pulses, the exposure delay below 1 µs on the log scale, the software
// trigger, the strobe group, the enabling rules, and the way every change
// travels between the controls and the camera's registers.
#include "controls/Scale.h"
#include "controls/SpinEdit.h"
#include "dialogs/DlgTrigger.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <functional>

using namespace tessel;

namespace {

// Each test starts the main window on the simulated camera with start(0) and reaches the dialog
// through it.
class TriggerDialogTest : public test::DialogOnCamera {
protected:
    void SetUp() override {
        DialogOnCamera::SetUp();
        start(0);
    }
    CDlgTrigger& dlg() { return dialog<CDlgTrigger>(DialogId::Trigger); }
    const CDlgTrigger::Ui& ui() { return dlg().Widgets(); }
};

} // namespace

TEST_F(TriggerDialogTest, ListsWriteTheirIndexOrTheirId) {
    // Five trigger sources and eight debounce times are offered.
    EXPECT_EQ(ui().source->count(), 5);
    EXPECT_EQ(ui().debounce->count(), 8);
    // Each entry picks an item by its text and checks the value then held by the named camera
    // field. The ids run 0, 4, 6, 1, 5, 2, 7, 3 in list order, so "5 µs", the third item, writes
    // 6, and "1 ms", the last, writes 3.
    chooseEach({
        {ui().source, "Software", "TriggerType", 4},
        {ui().mode, "Pulse Accumulation", "TriggerMode", 3},
        {ui().edge, "Falling", "TriggerEdge", 1},
        {ui().over, "Accept", "TriggerOver", 1},
        // The debounce ids run 0, 4, 6, 1, 5, 2, 7, 3: the id is written, not the position.
        {ui().debounce, "5 µs", "Debounce", 6},
        {ui().debounce, "1 ms", "Debounce", 3},
        {ui().debounce, "10 µs", "Debounce", 1},
    });
}

// Any entry that is not a number of at least 1 ("C", "abc", 0, -4) stores 65535 and shows "CONT".
// "25 frames" keeps its leading number, 25.
TEST_F(TriggerDialogTest, FramesPerTriggerReadsContinuous) {
    VuSpinEdit* edit = ui().frames.edit;
    EXPECT_EQ(ui().frames.maxLabel->text(), "CONT");
    const struct {
        const char* typed;
        int64_t stored;
        const char* shown;
    } cases[] = {
        {"12", 12, "12"},
        {"C", 65535, "CONT"},
        {"25 frames", 25, "25"},
        {"CONT", 65535, "CONT"},
        {"7", 7, "7"},
        {"0", 65535, "CONT"},
        {"3", 3, "3"},
        {"abc", 65535, "CONT"},
        {"40", 40, "40"},
        {"continuous", 65535, "CONT"},
        {"65500", 65500, "65500"},
        {"-4", 65535, "CONT"}, // below 1
    };
    for (const auto& c : cases) {
        type(edit, c.typed);
        EXPECT_EQ(field("FramesAccum"), c.stored) << c.typed;
        EXPECT_EQ(edit->Text(), c.shown) << c.typed;
    }
    // A number the register cannot hold is refused.
    type(edit, "70000");
    EXPECT_EQ(op.Count("You must enter a number between 1 and 65535"), 1u);
    EXPECT_EQ(field("FramesAccum"), 65535);
    // The camera's values: anything above 65500 reads as continuous.
    for (auto [value, shown] : {std::pair{65501, "CONT"}, {65500, "65500"}, {1, "1"}}) {
        cameraSets("FramesAccum", value, "FramesAccum");
        EXPECT_EQ(edit->Text(), shown) << value;
    }
    // The slider's top is continuous; one step down from it stays continuous.
    ui().frames.slider->setValue(ui().frames.slider->maximum());
    EXPECT_EQ(field("FramesAccum"), 65535);
    EXPECT_EQ(edit->Text(), "CONT");
    // One step down from the top stores 65534, which is still above 65500, so it still reads
    // "CONT".
    edit->stepBy(-1);
    EXPECT_EQ(field("FramesAccum"), 65534);
    EXPECT_EQ(edit->Text(), "CONT");
}

TEST_F(TriggerDialogTest, LogSlidersWithAZeroBelowTheirScale) {
    choose(ui().source, "External");
    QSlider* delay = ui().delay.slider;
    // A delay of 0 sits one step below the position of 1 µs.
    EXPECT_EQ(field("TrigExpDelay"), 0);
    // The slider's range runs from -1 to 723, and -1 stands for a delay of 0.
    EXPECT_EQ(delay->minimum(), -1);
    EXPECT_EQ(delay->value(), -1);
    EXPECT_EQ(delay->maximum(), 723);
    // Positions run 100 per decade: 0 is 1, 100 is 10, 200 is 100, and 250 gives 316, about
    // 10^2.5. The pulses and frames sliders use the same scale.
    moveSliders({
        {delay, 200, "TrigExpDelay", 100},
        {delay, -1, "TrigExpDelay", 0},
        {delay, 0, "TrigExpDelay", 1},
        {ui().pulses.slider, 100, "PulseAccum", 10},
        {ui().frames.slider, 250, "FramesAccum", 316},
    });
    // The expected positions follow the same scale: 999 sits at 299 and 16777215 at 722. The same
    // numbers must come from VuScalePosition and from the slider after the camera changes.
    for (auto [value, position] : {std::pair{0, -1}, {1, 0}, {999, 299}, {16777215, 722}}) {
        EXPECT_EQ(VuScalePosition(ScaleKind::Log10, value), position) << value;
        cameraSets("TrigExpDelay", value, "ExposureDelay");
        EXPECT_EQ(delay->value(), position) << value;
    }
}

TEST_F(TriggerDialogTest, TriggerSourceEnablesDelayAndSoftwareTrigger) {
    const uint16_t softwareTrigger = address("SoftwareTrig");
    const struct {
        const char* source;
        bool delay, button;
        const char* status;
    } cases[] = {
        {"Off", false, false, "[Off]"},      {"External", true, false, "[On]"},
        {"Pulse Gen.", true, false, "[On]"}, {"Computer", true, false, "[On]"},
        {"Software", false, true, "[On]"},   {"Off", false, false, "[Off]"},
    };
    // The delay is enabled for External, Pulse Gen. and Computer; the software trigger button only
    // for Software. The main window's button 1002 shows [On] for every source but Off.
    for (const auto& c : cases) {
        choose(ui().source, c.source);
        EXPECT_EQ(ui().delay.edit->isEnabled(), c.delay) << c.source;
        EXPECT_EQ(ui().delay.slider->isEnabled(), c.delay) << c.source;
        EXPECT_EQ(ui().softwareTrigger->isEnabled(), c.button) << c.source;
        EXPECT_EQ(w->Button(1002)->StatusText(), c.status) << c.source;
        // Forget clears the recorded writes, so each click is judged alone. A click on the
        // disabled button writes nothing.
        Forget();
        ui().softwareTrigger->click(); // a disabled button does nothing
        EXPECT_EQ(Writes({softwareTrigger}).size(), c.button ? 1u : 0u) << c.source;
    }
    choose(ui().source, "Software");
    Forget();
    ui().softwareTrigger->click();
    // One click writes the trigger address exactly once, with value 0.
    EXPECT_EQ(Writes({softwareTrigger}), (std::vector<test::WireWrite>{{softwareTrigger, 0}}));
}

TEST_F(TriggerDialogTest, StrobeGroupFollowsItsTwoSwitches) {
    const NumberWidgets& duration = ui().strobeDuration;
    EXPECT_FALSE(duration.slider->isEnabled());
    const struct {
        QCheckBox* box;
        int64_t strobe1, strobe2;
    } steps[] = {{ui().strobe1, 1, 0}, {ui().strobe2, 1, 1}, {ui().strobe1, 0, 1}, {ui().strobe2, 0, 0}};
    // Both strobe fields follow the two switches. Duration and delay are enabled while at least
    // one switch is on, and disabled again once both are off.
    for (const auto& s : steps) {
        s.box->click();
        EXPECT_EQ(field("TrigStrobeControl"), s.strobe1);
        EXPECT_EQ(field("TrigStrobeControl2"), s.strobe2);
        const bool on = s.strobe1 || s.strobe2;
        EXPECT_EQ(duration.edit->isEnabled(), on);
        EXPECT_EQ(ui().strobeDelay.slider->isEnabled(), on);
    }
    type(duration.edit, "2500");
    EXPECT_EQ(field("TrigStrobeDuration"), 2500);
    type(ui().strobeDelay.edit, "40");
    EXPECT_EQ(field("TrigStrobeDelay"), 40);
    // As with the trigger delay, the lowest strobe delay position, -1, writes 0.
    ui().strobeDelay.slider->setValue(-1);
    EXPECT_EQ(field("TrigStrobeDelay"), 0);
}

TEST_F(TriggerDialogTest, CameraChangesReachTheControls) {
    // Each entry changes a camera field, names the change, and gives a check on the controls.
    // PulseAccum 20 puts the log slider at 130, and a strobe duration of 500 puts it at 269, both
    // at 100 positions per decade.
    expectShown({
        {"TriggerType", 1, "TriggerType",
         [&] { return ui().source->currentText() == "External" && w->Button(1002)->StatusText() == "[On]"; }},
        {"TriggerType", 4, "TriggerType", [&] { return ui().softwareTrigger->isEnabled(); }},
        {"TriggerMode", 2, "TriggerMode", [&] { return ui().mode->currentText() == "Double"; }},
        {"TriggerEdge", 1, "TriggerEdge", [&] { return ui().edge->currentText() == "Falling"; }},
        {"TriggerOver", 1, "TriggerOver", [&] { return ui().over->currentText() == "Accept"; }},
        {"Debounce", 5, "Debounce",
         [&] { return ui().debounce->currentText() == QString::fromUtf8("50 µs"); }},
        {"FramesAccum", 65535, "FramesAccum", [&] { return ui().frames.edit->Text() == "CONT"; }},
        {"PulseAccum", 20, "PulseAccum",
         [&] { return ui().pulses.edit->Value() == 20 && ui().pulses.slider->value() == 130; }},
        {"TrigStrobeControl2", 1, "Trigger_EnableStrobeControl2",
         [&] { return ui().strobe2->isChecked() && ui().strobeDuration.edit->isEnabled(); }},
        {"TrigStrobeDuration", 500, "Trigger_StrobeDuration",
         [&] {
             return ui().strobeDuration.edit->Value() == 500 && ui().strobeDuration.slider->value() == 269;
         }},
        {"TrigStrobeDelay", 0, "Trigger_StrobeDelay", [&] { return ui().strobeDelay.slider->value() == -1; }},
    });
    // A refresh reads them all again.
    setField("TriggerEdge", 0);
    setField("PulseAccum", 7);
    dlg().InitControls();
    EXPECT_EQ(ui().edge->currentText(), "Rising");
    EXPECT_EQ(ui().pulses.edit->Value(), 7);
}

TEST_F(TriggerDialogTest, SdiSeriesHasNoTriggerDialog) {
    // A session restarted with start(2) has no Trigger dialog, but it still has the Exposure
    // dialog.
    start(2);
    EXPECT_EQ(w->Dialog(DialogId::Trigger), nullptr);
    EXPECT_NE(w->Dialog(DialogId::Exposure), nullptr);
}
