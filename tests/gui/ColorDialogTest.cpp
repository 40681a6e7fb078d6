// The Color dialog on the simulated cameras through the main window: the
// enabling by camera (monochrome, colour, SDI) and mode, the manual gains,
// offsets and coefficients as register counts, the white balance modes with
// the read-back on timer 9993, and the one-time analysis.
#include "controls/NumericControl.h"
#include "dialogs/DlgColor.h"
#include "sim/SimWhiteBalance.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tessel;

namespace {

// Main window button whose status text shows the white balance mode in brackets, such as "[Once]"
// or "[Manual]".
constexpr int kColorButton = 1010;
// Values for start() that pick the simulated camera: monochrome, standard colour, or SDI series.
constexpr int kMonoPort = 0, kColourPort = 1, kSdiPort = 2;

// Helpers over test::DialogOnCamera, which supplies w, bank(), start, choose, field, setField and
// cameraSets; each helper looks up the dialog and its widgets again on every call.
class ColorDialogTest : public test::DialogOnCamera {
protected:
    CDlgColor& dlg() { return dialog<CDlgColor>(DialogId::Color); }
    const CDlgColor::Ui& ui() { return dlg().Widgets(); }
    QString status() { return w->Button(kColorButton)->StatusText(); }
    // The read-back labels in red, green, blue order; each text starts with "=", which is why
    // sceneTexts formats its values the same way.
    std::vector<QString> coefTexts() {
        std::vector<QString> t;
        for (QLabel* l : ui().coefText) t.push_back(l->text());
        return t;
    }
    // The texts of the coefficients the camera's analysis finds now.
    std::vector<QString> sceneTexts() {
        // The scene depends on the fake clock's current time, so advancing the clock changes these
        // expected values; each call reads the time afresh.
        const sim::WhiteBalanceCoefficients c = sim::SceneCoefficients(bank().GetClock().Now());
        return {QString("=%1").arg(c.red), QString("=%1").arg(c.green), QString("=%1").arg(c.blue)};
    }
    // The reference dynamic_cast throws std::bad_cast if the bank's clock is not a sim::FakeClock.
    void advance(std::chrono::milliseconds d) { dynamic_cast<sim::FakeClock&>(bank().GetClock()).Advance(d); }
    // Delivers the white balance timer event straight to the window, so each read-back step is
    // counted exactly without waiting for a real timer.
    void tick() { w->OnTimer(kTimerWhiteBalance); }
    // Every widget of the dialog that edits something.
    std::vector<QWidget*> editors() {
        // The mode list, the analyze button and the unity gain button, followed by five
        // per-channel widgets for each of the three channels: 18 widgets in all.
        const CDlgColor::Ui& u = ui();
        std::vector<QWidget*> all{u.mode, u.analyze, u.gainUnity};
        for (size_t i = 0; i < 3; ++i)
            for (QWidget* x : std::initializer_list<QWidget*>{u.coef[i], u.coefUnity[i], u.gain[i],
                                                              u.offset[i], u.offsetZero[i]})
                all.push_back(x);
        return all;
    }
    // Selects and erases the old text so the typed keys replace the value rather than extend it;
    // the Return key then commits it, and the tests read the register only after that.
    static void type(VuNumericControl* c, const char* keys) {
        c->Field()->selectAll();
        QTest::keyClick(c->Field(), Qt::Key_Backspace);
        QTest::keyClicks(c->Field(), keys);
        QTest::keyClick(c->Field(), Qt::Key_Return);
    }
};

} // namespace

TEST_F(ColorDialogTest, MonochromeCameraDisablesTheWholeDialog) {
    start(kMonoPort);
    for (QWidget* x : editors()) EXPECT_FALSE(x->isEnabled()) << x->objectName().toStdString();
    // Even a manual mode on the camera does not open the coefficients.
    cameraSets("DSP_Regs/WhiteBalance", kWbManual, "WhiteBalance");
    for (QWidget* x : editors()) EXPECT_FALSE(x->isEnabled()) << x->objectName().toStdString();
}

TEST_F(ColorDialogTest, EnablingFollowsSeriesDepthAndMode) {
    struct Case {
        int port;
        int64_t mode;
        bool gains, coefficients;
    } cases[] = {
        // The standard colour camera has two gain channels: no manual gains, whatever the depth.
        {kColourPort, kWbOff, false, false},
        {kColourPort, kWbManual, false, true},
        // The SDI series is always "3x8 RGB" and has them.
        {kSdiPort, kWbAuto, true, false},
        {kSdiPort, kWbManual, true, true},
    };
    for (const Case& c : cases) {
        start(c.port);
        // Depth is set before each case, so the gain columns can be shown to depend on the camera
        // series and not on the depth.
        setField("PreProcessRegs/Depth", 4);
        cameraSets("DSP_Regs/WhiteBalance", c.mode, "WhiteBalance");
        // Re-reads the camera so the dialog picks up the mode that cameraSets just wrote.
        dlg().InitControls();
        SCOPED_TRACE(testing::Message() << "port " << c.port << " mode " << c.mode);
        EXPECT_TRUE(ui().mode->isEnabled());
        EXPECT_TRUE(ui().analyze->isEnabled());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ui().gain[i]->isEnabled(), c.gains);
            EXPECT_EQ(ui().offset[i]->isEnabled(), c.gains);
            EXPECT_EQ(ui().offsetZero[i]->isEnabled(), c.gains);
            EXPECT_EQ(ui().coef[i]->isEnabled(), c.coefficients);
            EXPECT_EQ(ui().coefUnity[i]->isEnabled(), c.coefficients);
        }
        EXPECT_EQ(ui().gainUnity->isEnabled(), c.gains);
    }
    // The mode chosen in the list opens and closes the manual coefficients at once.
    choose(ui().mode, "Off");
    EXPECT_FALSE(ui().coef[0]->isEnabled());
    choose(ui().mode, "Manual");
    EXPECT_TRUE(ui().coef[0]->isEnabled());
}

TEST_F(ColorDialogTest, GainsOffsetsAndCoefficientsAreRegisterCounts) {
    start(kSdiPort);
    choose(ui().mode, "Manual");
    // Gains are stored at 1024 counts per unit: 1.5 gives 1536 and 3.999 × 1024 = 4094.976 gives
    // 4094. Offsets are stored with 512 added: -3 gives 509 and -512 gives 0. Coefficients are
    // stored exactly as typed.
    const struct {
        VuNumericControl* control;
        const char* typed;
        const char* path;
        int64_t stored;
    } cases[] = {
        {ui().gain[0], "1.5", "WB_Red_Gain_Manual", 1536},
        {ui().gain[1], "0.25", "WB_Green_Gain_Manual", 256},
        {ui().gain[2], "3.999", "WB_Blue_Gain_Manual", 4094},
        {ui().offset[0], "-3", "WB_Red_Offset_Manual", 509},
        {ui().offset[1], "511", "WB_Green_Offset_Manual", 1023},
        {ui().offset[2], "-512", "WB_Blue_Offset_Manual", 0},
        {ui().coef[0], "1000", "DSP_Regs/WB_Red", 1000},
        {ui().coef[2], "4095", "DSP_Regs/WB_Blue", 4095},
    };
    for (const auto& c : cases) {
        type(c.control, c.typed);
        EXPECT_EQ(field(c.path), c.stored) << c.typed;
    }
    // The buttons: unity gains, zero offsets, unity coefficients.
    ui().gainUnity->click();
    ui().offsetZero[0]->click();
    ui().offsetZero[2]->click();
    ui().coefUnity[0]->click();
    for (const char* path : {"WB_Red_Gain_Manual", "WB_Green_Gain_Manual", "WB_Blue_Gain_Manual"})
        EXPECT_EQ(field(path), 1024) << path;
    EXPECT_EQ(field("WB_Red_Offset_Manual"), 512);
    EXPECT_EQ(field("WB_Green_Offset_Manual"), 1023); // its own button was not pressed
    EXPECT_EQ(field("WB_Blue_Offset_Manual"), 512);
    EXPECT_EQ(field("DSP_Regs/WB_Red"), 255);
    EXPECT_EQ(field("DSP_Regs/WB_Blue"), 4095);
    EXPECT_EQ(ui().gain[0]->Field()->Text(), "1.000");
    EXPECT_EQ(ui().offset[0]->Field()->Text(), "0");
}

TEST_F(ColorDialogTest, CameraValuesAreShownInUnits) {
    start(kSdiPort);
    // Each entry sets a camera value and expects the predicate to hold afterwards. For example,
    // 1264 / 1024 = 1.234375 shows as "1.234", and offset 1023 − 512 shows as "511".
    expectShown({
        {"WB_Red_Gain_Manual", 2048, "WB_Red_Gain_Manual",
         [&] { return ui().gain[0]->Field()->Text() == "2.000"; }},
        {"WB_Green_Gain_Manual", 1264, "WB_Green_Gain_Manual",
         [&] { return ui().gain[1]->Field()->Text() == "1.234"; }},
        {"WB_Blue_Offset_Manual", 0, "WB_Blue_Offset_Manual",
         [&] { return ui().offset[2]->Field()->Text() == "-512"; }},
        {"WB_Red_Offset_Manual", 1023, "WB_Red_Offset_Manual",
         [&] { return ui().offset[0]->Field()->Text() == "511"; }},
        {"DSP_Regs/WB_Green", 777, "WB_GREEN", [&] { return ui().coef[1]->Field()->Text() == "777"; }},
        {"DSP_Regs/WhiteBalance", kWbAuto, "WhiteBalance",
         [&] { return ui().mode->currentText() == "Auto"; }},
    });
}

TEST_F(ColorDialogTest, OnceReadsBackUntilTheCountdownEnds) {
    start(kColourPort);
    // Moves the clock off its start, so the read-back is compared with the scene at a later time.
    advance(std::chrono::milliseconds(1500));
    choose(ui().mode, "Once");
    EXPECT_EQ(field("DSP_Regs/WhiteBalance"), kWbOnce);
    EXPECT_EQ(status(), "[Once]");
    // The analysis at the choice is read back at once: one step of five.
    EXPECT_EQ(coefTexts(), sceneTexts());
    // The read-back at the moment of choosing is the first of five, leaving 4. The loop's four
    // ticks take it to 0, and after that the timer stops.
    EXPECT_EQ(dlg().Countdown(), 4);
    EXPECT_TRUE(w->TimerActive(kTimerWhiteBalance));
    for (int left = 3; left >= 0; --left) {
        ASSERT_TRUE(w->TimerActive(kTimerWhiteBalance)) << left;
        tick();
        EXPECT_EQ(dlg().Countdown(), left);
    }
    EXPECT_FALSE(w->TimerActive(kTimerWhiteBalance));
}

TEST_F(ColorDialogTest, AutoReadsBackUntilAnotherModeIsChosen) {
    start(kColourPort);
    choose(ui().mode, "Auto");
    // In Auto the countdown is -1: there is no end, and reading back continues until another mode
    // is chosen.
    EXPECT_EQ(dlg().Countdown(), -1);
    for (int i = 0; i < 8; ++i) {
        advance(std::chrono::milliseconds(700)); // the scene drifts
        tick();
        EXPECT_EQ(coefTexts(), sceneTexts()) << i;
        EXPECT_TRUE(w->TimerActive(kTimerWhiteBalance));
    }
    // The manual field shows the read-back value without its "=" prefix.
    EXPECT_EQ(ui().coef[0]->Field()->Text(), coefTexts()[0].mid(1)); // the manual fields follow too
    choose(ui().mode, "Manual");
    EXPECT_FALSE(w->TimerActive(kTimerWhiteBalance));
    EXPECT_EQ(status(), "[Manual]");
}

TEST_F(ColorDialogTest, InitialisingInAutoStartsTheReadBackAtItsOwnPace) {
    start(kColourPort);
    cameraSets("DSP_Regs/WhiteBalance", kWbAuto, "WhiteBalance");
    // Stops the timer first, so that only InitControls can have started the one checked below.
    w->KillTimer(kTimerWhiteBalance);
    dlg().InitControls();
    auto* timer = w->findChild<QTimer*>("timer9993");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 200);
    EXPECT_FALSE(timer->isSingleShot());
    EXPECT_EQ(dlg().Countdown(), -1);
}

TEST_F(ColorDialogTest, AnalyzeWritesSevenThenThePreviousMode) {
    start(kColourPort);
    choose(ui().mode, "Manual");
    advance(std::chrono::milliseconds(2300));
    // Clears the recorded traffic, so only the writes made by the analyze click are compared.
    Forget();
    ui().analyze->click();
    const uint16_t mode = address("DSP_Regs/WhiteBalance");
    // Only the writes to the mode register are compared: 7, then 3, which is Manual restored, as
    // the field check below confirms.
    EXPECT_EQ(Writes({mode}), (std::vector<test::WireWrite>{{mode, 7}, {mode, 3}}));
    EXPECT_EQ(field("DSP_Regs/WhiteBalance"), kWbManual);
    EXPECT_EQ(coefTexts(), sceneTexts());
    EXPECT_EQ(ui().mode->currentText(), "Manual");
    EXPECT_EQ(status(), "[Manual]");
    EXPECT_FALSE(w->TimerActive(kTimerWhiteBalance));
}
