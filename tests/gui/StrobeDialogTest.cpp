// The Strobe Control dialog on the simulated camera through the main window:
// each strobe's "Standard" switch and firing mode, the trigger strobes, the
// six numeric fields with their logarithmic sliders, the standard strobes'
// limit at the frame time, and the SDI series' differences.
#include "controls/NumericControl.h"
#include "dialogs/DlgStrobeCtrl.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

using namespace tessel;

namespace {

class StrobeDialogTest : public test::DialogOnCamera {
protected:
    void SetUp() override {
        DialogOnCamera::SetUp();
        start(0);
    }
    CDlgStrobeCtrl& dlg() { return dialog<CDlgStrobeCtrl>(DialogId::Strobe); }
    const CDlgStrobeCtrl::Ui& ui() { return dlg().Widgets(); }
    // The operator types a number into a numeric field and presses Enter.
    static void typeNumber(const CDlgStrobeCtrl::Number& n, const QString& text) {
        n.edit->Field()->findChild<QLineEdit*>()->clear();
        QTest::keyClicks(n.edit->Field(), text);
        QTest::keyClick(n.edit->Field(), Qt::Key_Return);
    }
    // The operator drags a slider to its far end and lets go.
    static void dragToEnd(const CDlgStrobeCtrl::Number& n) {
        n.slider->setSliderDown(true);
        n.slider->setSliderPosition(n.slider->maximum());
        n.slider->setSliderDown(false);
    }
};

} // namespace

TEST_F(StrobeDialogTest, StandardSwitchAndFiringModeShareTheEnable) {
    for (const auto& [s, path] :
         {std::pair{ui().strobe1, "Pos1Enable"}, std::pair{ui().strobe2, "Pos2Enable"}}) {
        // The list holds the firing modes only.
        ASSERT_EQ(s.mode->count(), 3) << path;
        EXPECT_EQ(s.mode->itemText(0), "Each Frame") << path;
        EXPECT_FALSE(s.standard->isChecked()) << path;
        EXPECT_FALSE(s.mode->isEnabled()) << path;

        s.standard->click();
        EXPECT_EQ(field(path), 1) << path;
        EXPECT_TRUE(s.mode->isEnabled()) << path;
        EXPECT_EQ(s.mode->currentText(), "Each Frame") << path;
        choose(s.mode, "Even Frame");
        EXPECT_EQ(field(path), 3) << path;
        s.standard->click();
        EXPECT_EQ(field(path), 0) << path;
        EXPECT_FALSE(s.mode->isEnabled()) << path;
        EXPECT_EQ(s.mode->currentIndex(), 0) << path;
    }
}

TEST_F(StrobeDialogTest, CameraChangesReachTheControls) {
    const CDlgStrobeCtrl::Ui& u = ui();
    expectShown({
        {"Pos2Enable", 2, "IO_StrobePosEnable_2",
         [&] { return u.strobe2.standard->isChecked() && u.strobe2.mode->currentText() == "Odd Frame"; }},
        {"Pos2Enable", 0, "IO_StrobePosEnable_2",
         [&] { return !u.strobe2.standard->isChecked() && !u.strobe2.mode->isEnabled(); }},
        {"TrigStrobeControl2", 1, "Trigger_EnableStrobeControl2",
         [&] { return u.strobe2.trigger->isChecked(); }},
        {"StrobeControl/Duration", 777, "StrobeDuration",
         [&] { return u.duration1.edit->Value() == 777 && u.duration1.slider->value() == 289; }},
        {"StrobeControl/Position2", 1000, "IO_StrobePosition_2",
         [&] { return u.position2.edit->Value() == 1000 && u.position2.slider->value() == 300; }},
        {"TrigStrobeDelay", 10, "Trigger_StrobeDelay",
         [&] { return u.triggerDelay.edit->Value() == 10 && u.triggerDelay.slider->value() == 100; }},
    });
}

TEST_F(StrobeDialogTest, NumericFieldsAndSlidersWriteTheirParameters) {
    const CDlgStrobeCtrl::Ui& u = ui();
    const struct {
        const CDlgStrobeCtrl::Number& number;
        const char* path;
    } numbers[] = {
        {u.duration1, "StrobeControl/Duration"},   {u.position1, "StrobeControl/Position"},
        {u.duration2, "StrobeControl/Duration2"},  {u.position2, "StrobeControl/Position2"},
        {u.triggerDuration, "TrigStrobeDuration"}, {u.triggerDelay, "TrigStrobeDelay"},
    };
    for (const auto& n : numbers) {
        typeNumber(n.number, "2500");
        EXPECT_EQ(field(n.path), 2500) << n.path;
        EXPECT_EQ(n.number.slider->value(), 339) << n.path;
        Forget();
        n.number.slider->setValue(300); // a keyboard step writes at once
        EXPECT_EQ(field(n.path), 1000) << n.path;
        EXPECT_EQ(n.number.edit->Value(), 1000) << n.path;
    }
    // The trigger strobe's slider reaches one position past its maximum's; the
    // camera gets the maximum, not one more.
    EXPECT_EQ(u.triggerDuration.maxLabel->text(), "16777215");
    dragToEnd(u.triggerDuration);
    EXPECT_EQ(field("TrigStrobeDuration"), 16777215);
    EXPECT_EQ(u.triggerDuration.edit->Value(), 16777215);
    EXPECT_TRUE(op.Log().empty());
}

TEST_F(StrobeDialogTest, StandardStrobesStayWithinAShrunkenFrameTime) {
    const CDlgStrobeCtrl::Ui& u = ui();
    // A long exposure stretches the frame to 20000 µs, a short one shrinks it
    // back to the readout time; the dialog follows the frame time the main
    // window's status timer reads.
    setField("Exposure/Duration", 20000);
    w->OnTimer(kTimerFrameTime);
    EXPECT_EQ(u.duration1.edit->Maximum(), 20000);
    setField("Exposure/Duration", 1000);
    w->OnTimer(kTimerFrameTime);
    const int64_t frameTime = field("CurFrameTime");
    ASSERT_LT(frameTime, 20000);
    const QString shown = QString::number(frameTime);
    for (const auto& [n, path] :
         {std::pair{u.duration1, "StrobeControl/Duration"}, std::pair{u.position1, "StrobeControl/Position"},
          std::pair{u.duration2, "StrobeControl/Duration2"},
          std::pair{u.position2, "StrobeControl/Position2"}}) {
        EXPECT_EQ(n.edit->Maximum(), frameTime) << path;
        EXPECT_EQ(n.maxLabel->text(), shown) << path;
        dragToEnd(n);
        EXPECT_EQ(field(path), frameTime) << path;
        typeNumber(n, "15000");
        EXPECT_EQ(field(path), frameTime) << path;
    }
    // The trigger strobe is not tied to the frame.
    EXPECT_EQ(u.triggerDuration.edit->Maximum(), 16777215);
}

TEST_F(StrobeDialogTest, TriggerChecksWriteTheirEnables) {
    ui().strobe1.trigger->click();
    EXPECT_EQ(field("TrigStrobeControl"), 1);
    EXPECT_EQ(field("TrigStrobeControl2"), 0);
    ui().strobe2.trigger->click();
    ui().strobe1.trigger->click();
    EXPECT_EQ(field("TrigStrobeControl"), 0);
    EXPECT_EQ(field("TrigStrobeControl2"), 1);
    // The output level lists belong to the SDI series.
    EXPECT_FALSE(ui().strobe1.active->isVisibleTo(&dlg()));
    EXPECT_FALSE(ui().strobe2.activeCaption->isVisibleTo(&dlg()));
}

TEST_F(StrobeDialogTest, SdiSeriesHasNoTriggerStrobeAndSetsTheOutputLevels) {
    start(2);
    const CDlgStrobeCtrl::Ui& u = ui();
    for (QWidget* w : std::initializer_list<QWidget*>{u.strobe1.trigger, u.strobe2.trigger,
                                                      u.triggerDuration.edit, u.triggerDuration.slider,
                                                      u.triggerDelay.edit, u.triggerDelay.slider})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (const auto& [s, path] : {std::pair{u.strobe1, "Out1/Active"}, std::pair{u.strobe2, "Out2/Active"}}) {
        EXPECT_TRUE(s.active->isVisibleTo(&dlg())) << path;
        EXPECT_TRUE(s.activeCaption->isVisibleTo(&dlg())) << path;
        EXPECT_EQ(s.active->currentText(), "High") << path;
        choose(s.active, "Low");
        EXPECT_EQ(field(path), 0) << path;
    }
    // The standard strobes work as on the other series.
    ui().strobe2.standard->click();
    EXPECT_EQ(field("Pos2Enable"), 1);
}
