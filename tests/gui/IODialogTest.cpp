// The I/O Control dialog on the simulated camera through the main window: the
// line lists by item id, a value no item carries, a refresh while the operator
// works in a list, the strobe group limited by the current frame time, and the
// button's status from the strobe enables.
#include "controls/SpinEdit.h"
#include "dialogs/DlgIO_2.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

using namespace tessel;

namespace {

constexpr int kIOButton = 1007;
enum Line : size_t { CC1, CC2, In1, In2, Out1, Out2, CL };

class IODialogTest : public test::DialogOnCamera {
protected:
    void SetUp() override {
        DialogOnCamera::SetUp();
        start(0);
    }
    CDlgIO_2& dlg() { return dialog<CDlgIO_2>(DialogId::IO); }
    const CDlgIO_2::Ui& ui() { return dlg().Widgets(); }
    QComboBox* active(Line l) { return ui().lines[l].active; }
    QComboBox* options(Line l) { return ui().lines[l].options; }
    QString status() { return w->Button(kIOButton)->StatusText(); }
    void showActive() {
        dlg().show();
        dlg().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg()));
    }
};

} // namespace

TEST_F(IODialogTest, ListsOfferTheDocumentsItemsAndWriteTheirIds) {
    EXPECT_EQ(options(CC1)->count(), 5);
    EXPECT_EQ(options(Out1)->count(), 15);
    EXPECT_EQ(options(CL)->count(), 14); // the spare line has no "Software"
    const struct {
        QComboBox* combo;
        const char* text;
        const char* path;
        int64_t stored;
    } cases[] = {
        // The input functions' ids differ per line: CC1 has no "External Trigger" (2).
        {options(CC1), "H-Sync", "Input/CC1/Options", 4},
        {options(In1), "External Trigger", "Input/In1/Options", 2},
        {options(In2), "Deselect", "Input/In2/Options", 0},
        {options(CC2), "External Exposure Control", "Input/CC2/Options", 3},
        {active(In2), "Low", "Input/In2/Active", 0},
        {active(CC1), "Low", "Input/CC1/Active", 0},
        {options(Out1), "Software", "Output/Out1/Options", 14},
        {options(Out2), "Strobe Two", "Output/Out2/Options", 13},
        {options(CL), "Camera Ready", "Output/CL/Options", 10},
        {active(Out2), "Low", "Output/Out2/Active", 0},
        {active(CL), "High", "Output/CL/Active", 1},
    };
    for (const auto& c : cases) {
        choose(c.combo, c.text);
        EXPECT_EQ(field(c.path), c.stored) << c.text;
        EXPECT_EQ(c.combo->currentText().toStdString(), c.text);
    }
}

TEST_F(IODialogTest, CameraValuesSelectTheirItemOrNone) {
    expectShown({
        {"Input/CC1/Options", 5, "InputOptionsCC1", [&] { return options(CC1)->currentText() == "V-Sync"; }},
        // CC1 has no item with id 2: no selection rather than a wrong one.
        {"Input/CC1/Options", 2, "InputOptionsCC1", [&] { return options(CC1)->currentIndex() == -1; }},
        {"Input/CC1/Options", 1, "InputOptionsCC1",
         [&] { return options(CC1)->currentText() == "Computer Trigger"; }},
        {"Output/CL/Options", 14, "OutputOptionsCL", [&] { return options(CL)->currentIndex() == -1; }},
        {"Output/Out1/Active", 0, "OutputActiveOut1", [&] { return active(Out1)->currentText() == "Low"; }},
    });
}

TEST_F(IODialogTest, RefreshLeavesTheListInUseAlone) {
    showActive();
    // The operator has one list dropped down and another focused.
    QComboBox* dropped = options(Out1);
    dropped->setFocus();
    dropped->showPopup();
    QApplication::processEvents();
    setField("Output/Out1/Options", 12);
    dlg().GetCurValues();
    EXPECT_EQ(dropped->currentText(), "Deselect");
    dropped->hidePopup();
    QApplication::processEvents();

    QComboBox* focused = options(In1);
    focused->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(focused->hasFocus());
    setField("Input/In1/Options", 4);
    setField("Output/Out2/Options", 7);
    dlg().GetCurValues();
    EXPECT_EQ(focused->currentText(), "External Trigger");
    EXPECT_EQ(options(Out2)->currentText(), "Odd/Even Frame Flag"); // the others follow
    // Once the operator leaves it, the list shows what the camera holds.
    options(Out2)->setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(focused->currentText(), "H-Sync");
    EXPECT_EQ(dropped->currentText(), "Strobe One");
}

TEST_F(IODialogTest, StatusIsOnWhileEitherStrobeFires) {
    EXPECT_EQ(status(), "[Off]");
    choose(ui().enable2, "Odd Frame");
    EXPECT_EQ(field("StrobeControl/Pos2Enable"), 2);
    EXPECT_EQ(status(), "[On]");
    cameraSets("StrobeControl/Pos1Enable", 1, "IO_StrobePosEnable");
    EXPECT_EQ(ui().enable1->currentText(), "Each Frame");
    choose(ui().enable2, "Disable");
    EXPECT_EQ(status(), "[On]");
    cameraSets("StrobeControl/Pos1Enable", 0, "IO_StrobePosEnable");
    EXPECT_EQ(status(), "[Off]");
}

TEST_F(IODialogTest, StrobesReachNoFurtherThanTheFrameTime) {
    // 9760 µs: the sensor's read-out.
    const NumberWidgets& d = ui().duration1;
    EXPECT_EQ(d.maxLabel->text(), "9760");
    EXPECT_EQ(d.slider->maximum(), 398 + 1); // trunc(100 log10 9760), one past so that the end reaches it
    type(d.edit, "9000");
    EXPECT_EQ(field("StrobeControl/Duration"), 9000);
    type(d.edit, "12000");
    EXPECT_EQ(op.Count("You must enter a number between 1 and 9760"), 1u);
    EXPECT_EQ(field("StrobeControl/Duration"), 9000);

    // A longer frame time (frame time mode) lets the strobes follow after the
    // main window's refresh; a shorter one takes the room away again.
    setField("CCD_TimingRegs/FrameTimeEnable", 1);
    setField("CCD_TimingRegs/FrameTime", 30000);
    w->OnTimer(kTimerRefresh);
    EXPECT_EQ(d.maxLabel->text(), "30000");
    EXPECT_EQ(ui().position2.maxLabel->text(), "30000");
    type(ui().position2.edit, "25000");
    EXPECT_EQ(field("StrobeControl/Position2"), 25000);

    setField("CCD_TimingRegs/FrameTimeEnable", 0);
    w->OnTimer(kTimerRefresh);
    EXPECT_EQ(d.maxLabel->text(), "9760");
    op.Clear();
    type(ui().position1.edit, "20000");
    EXPECT_EQ(op.Count("You must enter a number between 0 and 9760"), 1u);
    // The slider's far end is the frame time.
    moveSliders({{d.slider, d.slider->maximum(), "StrobeControl/Duration", 9760},
                 {d.slider, 200, "StrobeControl/Duration", 100}});
}

TEST_F(IODialogTest, StrobeValuesFollowTheCamera) {
    expectShown({
        {"StrobeControl/Duration2", 500, "StrobeDuration_2",
         [&] { return ui().duration2.edit->Text() == "500" && ui().duration2.slider->value() == 269; }},
        {"StrobeControl/Position", 1000, "IO_StrobePosition",
         [&] { return ui().position1.edit->Text() == "1000" && ui().position1.slider->value() == 300; }},
    });
}
