// The Exposure dialog on the simulated camera through the main window: the
// exposure range and its logarithmic sliders, the automatic controls and
// their status polling, the SDI series, the measuring area with its edits,
// spins and preview drags, the status refresh, and the way every change
// travels between the controls and the camera's registers.
#include "base/Profile.h"
#include "controls/DrawButton.h"
#include "controls/SpinEdit.h"
#include "dialogs/DlgExposure_W.h"
#include "dialogs/DlgTrigger.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <functional>

using namespace tessel;

namespace {

class ExposureDialogTest : public test::DialogOnCamera {
protected:
    CDlgExposure_W& dlg() { return dialog<CDlgExposure_W>(DialogId::Exposure); }
    const CDlgExposure_W::Ui& ui() { return dlg().Widgets(); }
    // A mouse event on the preview, in its own pixels.
    void mouse(QEvent::Type type, QPoint pos) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, pos, ui().preview->mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(ui().preview, &e);
    }
    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
    }
    std::vector<uint16_t> areaRegisters() {
        return {address("AreaControl/Horizontal/Offset"), address("AreaControl/Horizontal/Size"),
                address("AreaControl/Vertical/Offset"), address("AreaControl/Vertical/Size")};
    }
    std::vector<test::WireWrite> areaWrites() {
        auto r = areaRegisters();
        return Writes({r[0], r[1], r[2], r[3]});
    }
    void waitForTimers() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !dlg().TimersPending(); }, 2000));
    }
};

} // namespace

TEST_F(ExposureDialogTest, ExposureRangeFollowsTheTriggerMode) {
    start(0);
    const NumberWidgets& e = ui().exposure;
    // Any mode but 1: from ExpDurMin to the largest frame time the camera can have.
    EXPECT_EQ(e.minLabel->text(), "10");
    EXPECT_EQ(e.maxLabel->text(), "16777215");
    EXPECT_EQ(e.slider->minimum(), 100);
    EXPECT_EQ(e.slider->maximum(), 723);
    // Mode 1 (chosen in the Trigger dialog): at most the current frame time.
    auto* trigger = dynamic_cast<CDlgTrigger*>(w->Dialog(DialogId::Trigger));
    ASSERT_NE(trigger, nullptr);
    QComboBox* mode = trigger->Widgets().mode;
    choose(mode, "Fast"); // mode 1
    ASSERT_EQ(field("TriggerMode"), 1);
    const int64_t frame = field("CurFrameTime");
    EXPECT_EQ(e.maxLabel->text(), QString::number(frame));
    EXPECT_EQ(e.edit->Maximum(), frame);
    EXPECT_EQ(ui().shutter.maxLabel->text(), QString::number(frame)); // the shutter limit shares the range
    // A longer programmable frame time raises the bound with it.
    ui().frameTimeOn->click();
    type(ui().frameTime.edit, "20000");
    ASSERT_EQ(field("CCD_TimingRegs/FrameTime"), 20000);
    EXPECT_EQ(e.maxLabel->text(), "20000");
    choose(mode, "Standard");
    EXPECT_EQ(e.maxLabel->text(), "16777215");
}

TEST_F(ExposureDialogTest, LogarithmicSlidersReachBothEnds) {
    start(0);
    setField("ExpDurMin", 1);
    w->OnCommand(cmd::LoadWorkspace); // the dialogs read the camera again
    QSlider* slider = ui().exposure.slider;
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 723);
    ui().internal->click();
    ui().aec->click(); // enables the shutter limit
    moveSliders({
        {slider, 0, "Exposure/Duration", 1},
        {slider, 400, "Exposure/Duration", 10000},
        {slider, 723, "Exposure/Duration", 16777215},
        {slider, 395, "Exposure/Duration", 8912},
        {ui().shutter.slider, 723, "ShutterLimit", 16777215},
        {ui().shutter.slider, 395, "ShutterLimit", 9120}, // one step above the exposure's value
    });
    // And back: the camera's value places the slider.
    for (auto [value, position] : {std::pair{1, 0}, {16777215, 722}, {10000, 400}}) {
        cameraSets("Exposure/Duration", value, "ExposureDuration");
        EXPECT_EQ(slider->value(), position) << value;
        EXPECT_EQ(ui().exposure.edit->Value(), value);
    }
}

TEST_F(ExposureDialogTest, AutomaticControlsRunTheStatusPolling) {
    start(0);
    EXPECT_FALSE(w->TimerActive(kTimerAutoExposure));
    EXPECT_FALSE(ui().shutter.slider->isEnabled());
    EXPECT_FALSE(ui().preview->isEnabled());
    const struct {
        QCheckBox* box;
        bool polling;
        int64_t aec, agc;
    } steps[] = {
        {ui().aec, true, 1, 0},
        {ui().agc, true, 1, 1},
        {ui().agc, true, 1, 0}, // AEC still on: the refresh keeps running
        {ui().aec, false, 0, 0},
    };
    for (const auto& s : steps) {
        s.box->click();
        EXPECT_EQ(w->TimerActive(kTimerAutoExposure), s.polling) << s.box->text().toStdString();
        EXPECT_EQ(field("AEC_Control"), s.aec);
        EXPECT_EQ(field("AGC_Control"), s.agc);
        EXPECT_EQ(ui().shutter.slider->isEnabled(), s.aec != 0);
        EXPECT_EQ(ui().aecSpeed->isEnabled(), s.aec != 0);
        EXPECT_EQ(ui().gain.slider->isEnabled(), s.agc != 0);
        EXPECT_EQ(ui().agcSpeed->isEnabled(), s.agc != 0);
        const bool either = s.aec || s.agc;
        for (QWidget* area : {static_cast<QWidget*>(ui().areaX), static_cast<QWidget*>(ui().preview),
                              static_cast<QWidget*>(ui().lum.slider), static_cast<QWidget*>(ui().avgPeak)})
            EXPECT_EQ(area->isEnabled(), either);
        EXPECT_EQ(ui().preview->AreaStyle(1), either ? CAOI_Preview::Active : CAOI_Preview::Inactive);
    }
}

TEST_F(ExposureDialogTest, SdiSeriesLeavesOutExternalAndTheLineTime) {
    // The SDI camera's iris switch is on; only the other series reads it back.
    for (int port : {0, 2}) {
        start(port);
        SCOPED_TRACE(port);
        const bool sdi = port == 2;
        EXPECT_EQ(ui().external->isEnabled(), !sdi);
        EXPECT_EQ(ui().lineTimeOn->isEnabled(), !sdi);
        if (sdi) {
            // Its definition holds no line time: the controls stay blank, not 0 ... 4294967295.
            EXPECT_FALSE(ui().lineTime.edit->isEnabled());
            EXPECT_TRUE(ui().lineTime.maxLabel->text().isEmpty());
            EXPECT_TRUE(ui().lineTimeUs->text().isEmpty());
        }
        setField("IrisControl", 1);
        dlg().GetCurValues();
        EXPECT_EQ(ui().iris->isChecked(), !sdi);
    }
}

TEST_F(ExposureDialogTest, AreaEditsKeepTheAreaOnTheSensor) {
    start(0);
    ui().aec->click();
    ASSERT_EQ(ui().areaWidth->Value(), 640);
    const struct {
        VuSpinEdit* edit;
        std::function<void(VuSpinEdit*)> act;
        const char* path;
        int64_t stored;
    } cases[] = {
        // Typed values may reach the sensor's edge (648 x 488) ...
        {ui().areaX, [](VuSpinEdit* e) { type(e, "8"); }, "AreaControl/Horizontal/Offset", 8},
        // ... but not beyond it: the old value stays, without a message.
        {ui().areaX, [](VuSpinEdit* e) { type(e, "9"); }, "AreaControl/Horizontal/Offset", 8},
        // A width or height of 0 is stored as 1.
        {ui().areaWidth, [](VuSpinEdit* e) { type(e, "0"); }, "AreaControl/Horizontal/Size", 1},
        {ui().areaHeight, [](VuSpinEdit* e) { type(e, "0"); }, "AreaControl/Vertical/Size", 1},
        {ui().areaY, [](VuSpinEdit* e) { type(e, "487"); }, "AreaControl/Vertical/Offset", 487},
        {ui().areaY, [](VuSpinEdit* e) { type(e, "488"); }, "AreaControl/Vertical/Offset", 487},
        {ui().areaX, [](VuSpinEdit* e) { type(e, "0"); }, "AreaControl/Horizontal/Offset", 0},
        {ui().areaWidth, [](VuSpinEdit* e) { type(e, "640"); }, "AreaControl/Horizontal/Size", 640},
        // The arrows keep it inside the current image (640 wide).
        {ui().areaX, [](VuSpinEdit* e) { e->stepBy(1); }, "AreaControl/Horizontal/Offset", 0},
        {ui().areaWidth, [](VuSpinEdit* e) { e->stepBy(-1); }, "AreaControl/Horizontal/Size", 639},
        {ui().areaX, [](VuSpinEdit* e) { e->stepBy(1); }, "AreaControl/Horizontal/Offset", 1},
        {ui().areaX, [](VuSpinEdit* e) { e->stepBy(1); }, "AreaControl/Horizontal/Offset", 1},
    };
    int i = 0;
    for (const auto& c : cases) {
        c.act(c.edit);
        EXPECT_EQ(field(c.path), c.stored) << "case " << i;
        EXPECT_EQ(c.edit->Value(), c.stored) << "case " << i;
        ++i;
    }
    EXPECT_TRUE(op.Log().empty());
    const AreaEdges shown = ui().preview->Area(1);
    EXPECT_EQ(shown, (AreaEdges{1, 487, 640, 488}));
}

TEST_F(ExposureDialogTest, PreviewDragWritesTheOffsetsAsZeroFirst) {
    start(0);
    ui().aec->click();
    type(ui().areaWidth, "320");
    type(ui().areaHeight, "240");
    const auto r = areaRegisters(); // X, Width, Y, Height
    ASSERT_EQ(ui().preview->PreviewRect(1), QRect(0, 0, 118, 88));
    Forget();
    // Move the area by (60, 45) window pixels: 162 x 122 sensor pixels.
    drag({59, 44}, {119, 89});
    EXPECT_EQ(ui().areaX->Value(), 162); // the edits follow the drag ...
    EXPECT_EQ(ui().areaY->Value(), 122);
    EXPECT_TRUE(areaWrites().empty()); // ... nothing is written until the button is released
    mouse(QEvent::MouseButtonRelease, {119, 89});
    const std::vector<test::WireWrite> expected = {{r[0], 0}, {r[1], 320}, {r[0], 162},
                                                   {r[2], 0}, {r[3], 240}, {r[2], 122}};
    EXPECT_EQ(areaWrites(), expected);
    EXPECT_EQ(field("AreaControl/Horizontal/Offset"), 162);
    EXPECT_EQ(field("AreaControl/Vertical/Offset"), 122);

    // Pull the bottom-right corner: the size changes, the offsets stay.
    Forget();
    const QRect at = ui().preview->PreviewRect(1);
    drag(at.topLeft() + QPoint(at.width(), at.height()),
         at.topLeft() + QPoint(at.width() + 20, at.height() + 10));
    mouse(QEvent::MouseButtonRelease, at.topLeft() + QPoint(at.width() + 20, at.height() + 10));
    EXPECT_EQ(field("AreaControl/Horizontal/Offset"), 162);
    EXPECT_EQ(field("AreaControl/Horizontal/Size"), 320 + 54);
    EXPECT_EQ(field("AreaControl/Vertical/Size"), 240 + 27);
    ASSERT_EQ(areaWrites().size(), 6u);
    EXPECT_EQ(areaWrites()[0], (test::WireWrite{r[0], 0}));
}

TEST_F(ExposureDialogTest, PreviewDragOutsideTheImageIsRefused) {
    start(0);
    ui().agc->click();
    type(ui().areaWidth, "320");
    Forget();
    // The sensor is 648 wide, the current image only 640: a drag to the
    // sensor's right edge leaves the image.
    const QRect at = ui().preview->PreviewRect(1);
    const QPoint grip = at.topLeft() + QPoint(at.width(), at.height() / 2);
    drag(grip, {CAOI_Preview::kWidth + 30, grip.y()});
    EXPECT_EQ(ui().areaWidth->Value(), 648);
    mouse(QEvent::MouseButtonRelease, {CAOI_Preview::kWidth + 30, grip.y()});
    EXPECT_EQ(op.Count("Incorrect size AGC Area"), 1u);
    EXPECT_TRUE(areaWrites().empty());
    EXPECT_EQ(ui().areaWidth->Value(), 320); // restored from the storage
    EXPECT_EQ(ui().preview->PreviewRect(1), at);
    EXPECT_EQ(field("AreaControl/Horizontal/Size"), 320);
}

TEST_F(ExposureDialogTest, StatusRefreshOnTheAutomaticTimer) {
    start(0);
    EXPECT_EQ(dlg().AecIcon(), kIconAutoOff);
    ui().aec->click();
    ui().agc->click();
    const struct {
        int aecMax, aecMin, agcMax, agcMin;
        int aecIcon, agcIcon;
    } cases[] = {
        {0, 0, 0, 0, kIconWithinLimits, kIconWithinLimits},
        {1, 0, 0, 1, kIconAtMaximum, kIconAtMinimum},
        {1, 1, 1, 0, kIconAtMinimum, kIconAtMaximum}, // both flags: the minimum wins
    };
    for (const auto& c : cases) {
        setField("AEC_MAX_REACHED", c.aecMax);
        setField("AEC_MIN_REACHED", c.aecMin);
        setField("AGC_MAX_REACHED", c.agcMax);
        setField("AGC_MIN_REACHED", c.agcMin);
        w->OnTimer(kTimerAutoExposure);
        EXPECT_EQ(dlg().AecIcon(), c.aecIcon);
        EXPECT_EQ(dlg().AgcIcon(), c.agcIcon);
        EXPECT_EQ(ui().aecIcon->property("icon").toInt(), c.aecIcon);
        EXPECT_FALSE(ui().aecIcon->pixmap().isNull());
    }
    // The live values: exposure in ms, the gain code in dB, the luminance.
    setField("Exposure/Duration", 7250);
    w->OnTimer(kTimerAutoExposure);
    EXPECT_EQ(ui().curExposure->text(), "7.250");
    EXPECT_EQ(ui().curGain->text(), QString::asprintf("%.2f", field("AGC_GAIN") * 0.0351906158));
    EXPECT_EQ(ui().curLum->text(), QString::number(field("AGC_LUM")));
    ui().aec->click();
    w->OnTimer(kTimerAutoExposure);
    EXPECT_EQ(dlg().AecIcon(), kIconAutoOff);
    EXPECT_EQ(dlg().AgcIcon(), kIconAtMaximum);
}

TEST_F(ExposureDialogTest, CameraChangesReachTheControls) {
    start(0);
    const NumberWidgets& lt = ui().lineTime;
    expectShown({
        {"Exposure/Control", 2, "ExposureControlType",
         [&] {
             return ui().internal->isChecked() && ui().exposure.edit->isEnabled() &&
                    w->Button(1004)->StatusText() == "[On]";
         }},
        {"Exposure/Control", 0, "ExposureControlType",
         [&] {
             return ui().off->isChecked() && !ui().exposure.edit->isEnabled() &&
                    w->Button(1004)->StatusText() == "[Off]";
         }},
        {"Exposure/Duration", 1000, "ExposureDuration",
         [&] { return ui().exposure.edit->Value() == 1000 && ui().exposure.slider->value() == 300; }},
        {"ShutterLimit", 5000, "ShutterLimit",
         [&] { return ui().shutter.edit->Value() == 5000 && ui().shutter.slider->value() == 369; }},
        {"AGC_Limit", 0, "GainLimit", [&] { return ui().gain.edit->Text() == "0.00"; }},
        {"IrisControl", 1, "EnableIrisControl", [&] { return ui().iris->isChecked(); }},
        {"LineTimeEnable", 1, "EnableLineTime",
         [&] { return ui().lineTimeOn->isChecked() && lt.edit->isEnabled(); }},
        {"LineTime", 1000, "LineTime",
         [&] { return lt.edit->Value() == 1000 && ui().lineTimeUs->text() == "25.00 µs"; }},
        {"FrameTimeEnable", 1, "EnableFrameTime", [&] { return ui().frameTime.edit->isEnabled(); }},
        {"Trigger/TriggerType", 1, "TriggerType", [&] { return ui().pulseWidth->isEnabled(); }},
        {"Trigger/TriggerType", 0, "TriggerType", [&] { return !ui().pulseWidth->isEnabled(); }},
        {"TapBalance", 1, "TapBalance", [&] { return !ui().agc->isEnabled(); }},
        {"TapBalance", 0, "TapBalance", [&] { return ui().agc->isEnabled(); }},
        {"AvgPeakSel", 1, "AVG_PEAK_SEL", [&] { return ui().avgPeak->currentIndex() == 1; }},
    });
    // A new line valid selection takes the line time's lower bound again.
    setField("LineTimeMax", 900);
    cameraSets("LVAL_Sel", 1, "LVAL_SEL");
    EXPECT_EQ(lt.minLabel->text(), "900");
    EXPECT_EQ(lt.edit->Minimum(), 900);
    // The lists follow the camera at the next refresh too.
    setField("AEC_ConvSpd", 4);
    dlg().GetCurValues();
    EXPECT_EQ(ui().aecSpeed->currentIndex(), 4);
}

TEST_F(ExposureDialogTest, CurrentValuesFollowTheCameraAtTheNextTick) {
    start(0);
    dlg().show();
    // The exposure changes in the camera (automatic exposure, another program).
    setField("Exposure/Duration", 4321);
    w->OnTimer(kTimerExposure);
    EXPECT_EQ(ui().curExposure->text(), "4.321");
    setField("Exposure/Duration", 2500);
    ui().curLum->clear();
    w->OnTimer(kTimerFrameTime);
    EXPECT_EQ(ui().curExposure->text(), "2.500");
    EXPECT_EQ(ui().curLum->text(), QString::number(field("AGC_LUM")));
    // With a fast trigger the exposure's limit is the frame time the main window last read.
    cameraSets("Trigger/TriggerMode", 1, "TriggerMode");
    const int64_t frame = field("CurFrameTime");
    EXPECT_EQ(ui().exposure.edit->Maximum(), frame);
    ui().frameTimeOn->click();
    setField("CCD_TimingRegs/FrameTime", frame + 5000);
    w->OnTimer(kTimerFrameTime);
    EXPECT_EQ(ui().exposure.edit->Maximum(), field("CurFrameTime"));
    EXPECT_GT(field("CurFrameTime"), frame);
    // A hidden dialog is left alone.
    dlg().hide();
    setField("Exposure/Duration", 1000);
    w->OnTimer(kTimerExposure);
    EXPECT_EQ(ui().curExposure->text(), "2.500");
}

TEST_F(ExposureDialogTest, FreePositionIsRestoredExactlyAndViewHideUnpins) {
    start(0); // the main window's camera link sets up the profile
    Profile::WriteString(ini::LastConfig, "ExposurePos", "0 333 222");
    w.reset();
    start(0);
    EXPECT_FALSE(dlg().IsDocked());
    EXPECT_EQ(dlg().SavedPosition(), QPoint(333, 222));
    // Hiding it through the View menu also unpins its button.
    CDrawButton* button = w->Button(1004);
    button->SetHover(true);
    dlg().OnCommand(kCmdMouseEnter, 1004);
    button->click();
    ASSERT_TRUE(button->IsPinned());
    ASSERT_TRUE(dlg().isVisible());
    w->OnCommand(32804); // View > Exposure
    EXPECT_FALSE(dlg().isVisible());
    EXPECT_FALSE(button->IsPinned());
    // Saved and restored again: the same place, start after start.
    for (int start = 0; start < 2; ++start) {
        w->close();
        EXPECT_EQ(Profile::GetString(ini::LastConfig, "ExposurePos"), "0 333 222");
        this->start(0);
    }
    EXPECT_EQ(dlg().SavedPosition(), QPoint(333, 222));
}

TEST_F(ExposureDialogTest, ExposureChangeRefreshesTheMainWindowOnceSettled) {
    start(0);
    cameraSets("Exposure/Duration", 1500, "ExposureDuration");
    EXPECT_TRUE(dlg().TimersPending());
    waitForTimers();
    EXPECT_EQ(w->CameraInfo()->ExposureText(), "1.500");
}

namespace {
// A main window that notes the timer messages and restarts it is asked for.
struct RecordingHost : DialogHost {
    void SendTimer(int id) override { timers.push_back(id); }
    void StartOneShot(int, int) override {}
    void RestartTimers() override { ++restarts; }
    void OnDialogClosed(int) override {}
    std::vector<int> timers;
    int restarts = 0;
};
} // namespace

TEST_F(ExposureDialogTest, ChangesAskTheMainWindowForItsReadouts) {
    start(0);
    RecordingHost host;
    DialogEnv env;
    env.storage = &w->Link();
    env.connected = [this] { return w->Link().IsConnected(); };
    env.host = &host;
    env.op = &op;
    CDlgExposure_W d(env, nullptr);
    d.SetCameraDefinition(w->Document());
    d.InitControls();
    EXPECT_EQ(host.restarts, 1); // the automatic controls' polling follows their state
    auto changed = [&](const char* name) {
        _KivStParam p;
        ASSERT_EQ(w->Link().GetParamData(name, &p), 0) << name;
        d.OnParamChanged(p);
    };
    const struct {
        std::vector<const char*> changes;
        std::vector<int> atOnce, settled;
    } cases[] = {
        {{"ExposureDuration"}, {}, {kTimerExposure}},
        {{"ExposureControlType"}, {}, {kTimerExposure}},
        {{"LineTime"}, {}, {kTimerFrameTime, kTimerExposure}},
        {{"FrameTime"}, {}, {kTimerFrameTime, kTimerExposure}},
        // Changes in a row wait for the camera together: each readout once, frame time first.
        {{"ExposureDuration", "LineTime", "ExposureDuration"}, {}, {kTimerFrameTime, kTimerExposure}},
        {{"TriggerMode"}, {kTimerFrameTime, kTimerExposure}, {}},
        {{"ShutterLimit", "TapBalance"}, {}, {}},
    };
    for (const auto& c : cases) {
        host.timers.clear();
        for (const char* name : c.changes) changed(name);
        EXPECT_EQ(host.timers, c.atOnce) << c.changes.front();
        host.timers.clear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.TimersPending(); }, 2000));
        QTest::qWait(1);
        EXPECT_EQ(host.timers, c.settled) << c.changes.front();
    }
}

TEST_F(ExposureDialogTest, CentreWindowModeStopsTheLineTimeOfSmallSensors) {
    const struct {
        const char* model;
        bool lineTimeInCentreMode;
    } cases[] = {{"TKA-V0707M-2001", true}, {"TKA-V0407M-2001", false}}; // model index 2, model index 0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        w.reset(); // the port is free while the camera changes
        bank().SetModel(0, *sim::FindModel(c.model));
        start(0);
        EXPECT_TRUE(ui().lineTimeOn->isEnabled());
        cameraSets("WindowMode", 1, "WindowMode");
        EXPECT_EQ(ui().lineTimeOn->isEnabled(), c.lineTimeInCentreMode);
        cameraSets("WindowMode", 0, "WindowMode");
        EXPECT_TRUE(ui().lineTimeOn->isEnabled());
    }
}

TEST_F(ExposureDialogTest, ControlChangesReachTheCamera) {
    start(0);
    const struct {
        const char* what;
        std::function<void()> act;
        const char* path;
        int64_t value;
    } cases[] = {
        {"Internal", [&] { ui().internal->click(); }, "Exposure/Control", 2},
        {"exposure", [&] { type(ui().exposure.edit, "1234"); }, "Exposure/Duration", 1234},
        {"exposure spin", [&] { ui().exposure.edit->stepBy(1); }, "Exposure/Duration", 1235},
        {"iris", [&] { ui().iris->click(); }, "IrisControl", 1},
        {"AEC", [&] { ui().aec->click(); }, "AEC_Control", 1},
        {"AGC", [&] { ui().agc->click(); }, "AGC_Control", 1},
        {"average/peak", [&] { emit ui().avgPeak->activated(1); }, "AvgPeakSel", 1},
        {"AEC speed", [&] { emit ui().aecSpeed->activated(4); }, "AEC_ConvSpd", 4},
        {"AGC speed", [&] { emit ui().agcSpeed->activated(0); }, "AGC_ConvSpd", 0},
        {"shutter limit", [&] { type(ui().shutter.edit, "5000"); }, "ShutterLimit", 5000},
        {"gain limit", [&] { ui().gain.edit->stepBy(1); }, "AGC_Limit", 513},
        {"gain slider", [&] { ui().gain.slider->setValue(1023); }, "AGC_Limit", 1023},
        {"luminance", [&] { type(ui().lum.edit, "1000"); }, "LumLevel", 1000},
        {"line time on", [&] { ui().lineTimeOn->click(); }, "LineTimeEnable", 1},
        {"line time", [&] { type(ui().lineTime.edit, "1000"); }, "LineTime", 1000},
        {"frame time on", [&] { ui().frameTimeOn->click(); }, "FrameTimeEnable", 1},
        {"frame time", [&] { type(ui().frameTime.edit, "20000"); }, "CCD_TimingRegs/FrameTime", 20000},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(field(c.path), c.value) << c.what;
    }
    EXPECT_EQ(ui().gain.edit->Text(), "36.00");
    EXPECT_TRUE(op.Log().empty()) << op.Texts().front();
}

TEST_F(ExposureDialogTest, LineTimeOutOfRangeIsRefused) {
    start(0);
    ui().lineTimeOn->click();
    type(ui().lineTime.edit, "799");
    EXPECT_EQ(op.Count("You must enter a number between 800 and 65535"), 1u);
    EXPECT_EQ(op.Log().back().window, &dlg()); // the message opens over the dialog
    EXPECT_EQ(field("LineTime"), 800);
    EXPECT_EQ(ui().lineTime.edit->Value(), 800);
}

TEST_F(ExposureDialogTest, FrameTimeNeverFallsBelowTheCamerasOwn) {
    start(0);
    // Programmable frame time is off; the stored frame time is shorter than the camera's.
    cameraSets("CCD_TimingRegs/FrameTime", 5000, "FrameTime");
    const int64_t own = field("CurFrameTime");
    ASSERT_GT(own, 5000);
    ui().lineTimeOn->click();
    type(ui().lineTime.edit, "900");
    EXPECT_EQ(field("CCD_TimingRegs/FrameTime"), own);
    EXPECT_EQ(ui().frameTime.minLabel->text(), QString::number(own));
    EXPECT_EQ(ui().frameTime.edit->Value(), own);
}
