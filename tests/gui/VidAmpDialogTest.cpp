// The Video Amp dialog on the simulated camera through the main window: the
// scales between counts and shown units, typed values, the linked taps, the
// enabling under automatic gain control and with one tap, the pre-amp gain of
// both taps, the tap balance modes with their refresh, and Load Defaults.
#include "controls/NumericControl.h"
#include "dialogs/DlgVidAmpl2.h"
#include "sim/SimTapBalance.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace tessel;

namespace {

// Field paths for the analog gain and offset of taps 1 and 2, and for the single digital gain and
// offset.
constexpr const char* kGain1 = "Analog[0]/GainChannel[1]";
constexpr const char* kGain2 = "Analog[0]/GainChannel[2]";
constexpr const char* kOffset1 = "Analog[0]/OffsetChannel[1]";
constexpr const char* kOffset2 = "Analog[0]/OffsetChannel[2]";
constexpr const char* kDigitalGain = "Digital[1]/GainChannel[1]";
constexpr const char* kDigitalOffset = "Digital[1]/OffsetChannel[1]";

class VidAmpDialogTest : public test::DialogOnCamera {
protected:
    void SetUp() override {
        DialogOnCamera::SetUp();
        start(0);
    }
    CDlgVidAmpl2& dlg() { return dialog<CDlgVidAmpl2>(DialogId::VidAmp); }
    const CDlgAnalogDomain::Ui& analog() { return dlg().Analog().Widgets(); }
    const CDlgDigitalDomain::Ui& digital() { return dlg().Digital().Widgets(); }
    static QString text(VuNumericControl* c) { return c->Field()->Text(); }

    // The operator types a value into a numeric control and presses Enter.
    static void typeInto(VuNumericControl* c, const QString& value) {
        // Ctrl+A selects the field's text, so the typed value replaces it rather than being added
        // to it.
        QTest::keyClick(c->Field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c->Field(), value);
        QTest::keyClick(c->Field(), Qt::Key_Return);
    }
    // The operator drags a control's slider to a count and lets go; `during`
    // runs while the thumb is still held.
    static void drag(VuNumericControl* c, int count, const std::function<void()>& during = {}) {
        // setSliderDown(true) holds the thumb, so position changes count as a move in progress.
        // setSliderDown(false) releases it, and the release is when values are meant to be
        // written.
        QSlider* track = c->SliderWindow()->Track();
        track->setSliderDown(true);
        track->setSliderPosition(count);
        if (during) during();
        track->setSliderDown(false);
    }
    // dynamic_cast on a reference throws std::bad_cast if the bank's clock is not a FakeClock.
    sim::FakeClock& clock() { return dynamic_cast<sim::FakeClock&>(bank().GetClock()); }
    // Moves the camera's time to the start of frame number `frame` (16 bits).
    void goToFrame(int64_t frame) {
        const int64_t first = field("Cam_Frm_Nmb");
        while (field("Cam_Frm_Nmb") == first) clock().Advance(std::chrono::microseconds(20));
        // Frames to go on the 16-bit counter. The outer modulo keeps the result in 0..65535 when
        // the target is behind, since C++ % can be negative. From frame 100 to frame 20: -80 +
        // 65536 gives 65456 frames.
        const int64_t ahead = ((frame - field("Cam_Frm_Nmb")) % 0x10000 + 0x10000) % 0x10000;
        clock().Advance(ahead * std::chrono::microseconds(camera().FrameTimeUs()));
        ASSERT_EQ(field("Cam_Frm_Nmb"), frame);
    }
    std::vector<QWidget*> gainsAndOffsets() {
        return {analog().gain1,   analog().gain2, analog().offset1,
                analog().offset2, digital().gain, digital().offset};
    }
};

} // namespace

TEST_F(VidAmpDialogTest, CountsAreShownInUnitsOfTheirScale) {
    // Analog gain shows 36 dB over counts 0 to 1023, so 341 is 12.0. Digital gain is 1.0 plus 0.1
    // per count. Digital offset is the count minus 512. Analog offset is shown as the count
    // itself.
    auto shows = [](VuNumericControl* c, const char* t) { return [=] { return text(c) == t; }; };
    expectShown({
        {kGain1, 1023, "AnalogGain_1", shows(analog().gain1, "36.0")},
        {kGain1, 0, "AnalogGain_1", shows(analog().gain1, "0.0")},
        {kGain2, 341, "AnalogGain_2", shows(analog().gain2, "12.0")},
        {kOffset2, 1023, "AnalogOffset_2", shows(analog().offset2, "1023")},
        {kDigitalGain, 0, "DigitalGain_1", shows(digital().gain, "1.0")},
        {kDigitalGain, 20, "DigitalGain_1", shows(digital().gain, "3.0")},
        {kDigitalGain, 5, "DigitalGain_1", shows(digital().gain, "1.5")},
        {kDigitalOffset, 0, "DigitalOffset_1", shows(digital().offset, "-512")},
        {kDigitalOffset, 1023, "DigitalOffset_1", shows(digital().offset, "511")},
    });
}

TEST_F(VidAmpDialogTest, TypedValuesAreWrittenAsCounts) {
    const struct {
        VuNumericControl* control;
        const char* typed;
        const char* path;
        int64_t count;
        const char* shown;
    } cases[] = {
        {digital().gain, "1.5", kDigitalGain, 5, "1.5"},
        {digital().offset, "-3", kDigitalOffset, 509, "-3"},
        {digital().offset, "600", kDigitalOffset, 1023, "511"}, // above the range: its end
        {analog().gain1, "10", kGain1, 284, "10.0"},            // 10 dB is 284.2 counts
        {analog().gain2, "36", kGain2, 1023, "36.0"},
        {analog().offset1, "100", kOffset1, 100, "100"},
    };
    for (const auto& c : cases) {
        typeInto(c.control, c.typed);
        EXPECT_EQ(field(c.path), c.count) << c.typed;
        EXPECT_EQ(text(c.control), c.shown) << c.typed;
    }
}

TEST_F(VidAmpDialogTest, LinkedGainFollowsTheMoveAndBothAreWrittenWhenItEnds) {
    cameraSets(kGain1, 0, "AnalogGain_1");
    // 57 counts × 36 / 1023 is 2.0 dB above tap 1's 0.
    cameraSets(kGain2, 57, "AnalogGain_2"); // 2.0 dB above tap 1
    analog().linkGain->click();
    Forget();
    const uint16_t gains[] = {address(kGain1), address(kGain2)};
    // Dragging tap 1 to 284 counts (10 dB) shows tap 2 at 12.0 while the thumb is held, but
    // nothing is written until the thumb is released. Then both taps are written, 284 and 341.
    drag(analog().gain1, 284, [&] {
        EXPECT_EQ(text(analog().gain2), "12.0") << "tap 2 follows while the thumb moves";
        EXPECT_TRUE(Writes({gains[0], gains[1]}).empty()) << "nothing written during the move";
    });
    EXPECT_EQ(text(analog().gain1), "10.0");
    EXPECT_EQ(Writes({gains[0], gains[1]}), (std::vector<test::WireWrite>{{gains[0], 284}, {gains[1], 341}}));

    // With one tap the link is not offered and tap 2 stays; the same unlinked.
    cameraSets("Tap_Mode", 0, "TapMode");
    Forget();
    drag(analog().gain1, 100);
    EXPECT_EQ(Writes({gains[0], gains[1]}), (std::vector<test::WireWrite>{{gains[0], 100}}));
    cameraSets("Tap_Mode", 1, "TapMode");
    analog().linkGain->click();
    Forget();
    drag(analog().gain1, 200);
    EXPECT_EQ(Writes({gains[0], gains[1]}), (std::vector<test::WireWrite>{{gains[0], 200}}));
}

// With the offsets linked, tap 1 keeps the 10-count difference: tap 2 typed as 100 puts tap 1 at
// 90. Typing 1020 for tap 1 would put tap 2 at 1030, so it stops at 1023.
TEST_F(VidAmpDialogTest, LinkedOffsetMovesTapOneWhenTapTwoChanges) {
    cameraSets(kOffset1, 64, "AnalogOffset_1");
    cameraSets(kOffset2, 74, "AnalogOffset_2");
    analog().linkOffset->click();
    typeInto(analog().offset2, "100");
    EXPECT_EQ(field(kOffset2), 100);
    EXPECT_EQ(field(kOffset1), 90);
    EXPECT_EQ(text(analog().offset1), "90");
    // A partner pushed past its range stops at the end.
    typeInto(analog().offset1, "1020");
    EXPECT_EQ(field(kOffset2), 1023);
}

TEST_F(VidAmpDialogTest, AutomaticGainControlDisablesEveryGainAndOffset) {
    const CDlgVidAmpl2::Ui& u = dlg().Widgets();
    std::vector<QWidget*> owned = gainsAndOffsets();
    owned.insert(owned.end(),
                 {u.preAmp[0], u.preAmp[1], u.preAmp[2], u.preAmp[3], u.tapBalance, u.loadDefaults});
    // AGC on disables every gain, offset, pre-amp radio, the tap balance list and Load Defaults.
    // AGC off enables them again. Black compensation stays enabled either way.
    for (int agc : {1, 0}) {
        cameraSets("AGC_Control", agc, "EnableAGC_Control");
        for (QWidget* widget : owned)
            EXPECT_EQ(widget->isEnabled(), agc == 0) << widget->objectName().toStdString();
        EXPECT_TRUE(u.blackComp->isEnabled());
    }
}

TEST_F(VidAmpDialogTest, OneTapLeavesOnlyTapOne) {
    cameraSets("Tap_Mode", 0, "TapMode");
    for (QWidget* on : {analog().gain1, analog().offset1}) EXPECT_TRUE(on->isEnabled());
    for (QWidget* off : std::initializer_list<QWidget*>{analog().gain2, analog().offset2, analog().linkGain,
                                                        analog().linkOffset, dlg().Widgets().tapBalance})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    cameraSets("Tap_Mode", 1, "TapMode");
    EXPECT_TRUE(analog().gain2->isEnabled());
    EXPECT_TRUE(analog().linkGain->isEnabled());
}

TEST_F(VidAmpDialogTest, PreAmpGainAndBlackCompensation) {
    // On a two-tap camera a pre-amp radio writes both PreAmpGain and PreAmpGain2. A camera-side
    // change checks the matching radio.
    dlg().Widgets().preAmp[3]->click();
    EXPECT_EQ(field("PreAmpGain"), 3);
    EXPECT_EQ(field("PreAmpGain2"), 3) << "a two-tap camera sets both taps";
    dlg().Widgets().preAmp[0]->click();
    EXPECT_EQ(field("PreAmpGain"), 0);
    EXPECT_EQ(field("PreAmpGain2"), 0);
    cameraSets("PreAmpGain", 2, "PreAmpGain");
    EXPECT_TRUE(dlg().Widgets().preAmp[2]->isChecked());

    const bool black = dlg().Widgets().blackComp->isChecked();
    dlg().Widgets().blackComp->click();
    EXPECT_EQ(field("BlackLvl"), black ? 0 : 1);
}

TEST_F(VidAmpDialogTest, AutoBalanceRefreshesTapTwoUntilAnotherModeIsChosen) {
    CDlgAnalogDomain& panel = dlg().Analog();
    QComboBox* list = dlg().Widgets().tapBalance;
    ASSERT_EQ(list->count(), 4);
    // Auto writes TapBalance 1, starts the refresh, and disables tap 2's controls and both links.
    cameraSets(kGain1, 300, "AnalogGain_1");
    choose(list, "Auto");
    EXPECT_EQ(field("TapBalance"), 1);
    EXPECT_TRUE(panel.Refreshing());
    for (QWidget* off : std::initializer_list<QWidget*>{analog().gain2, analog().offset2, analog().linkGain,
                                                        analog().linkOffset})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    // The camera's balance result becomes tap 2's gain, and tap 1's changes follow.
    QTRY_COMPARE_WITH_TIMEOUT(field(kGain2), 300 + sim::kTapMismatch, 10000);
    setField(kGain1, 500);
    QTRY_COMPARE_WITH_TIMEOUT(field(kGain2), 500 + sim::kTapMismatch, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(text(analog().gain1), QString("17.6"), 10000); // 500 counts
    EXPECT_EQ(text(analog().gain2), "18.2");                                 // 517 counts

    // No refresh while the connection is in use (a download here).
    w->SetDownloadRunning(true);
    setField(kGain1, 200);
    QTest::qWait(5 * CDlgAnalogDomain::kRefreshMs);
    EXPECT_EQ(field(kGain2), 500 + sim::kTapMismatch);
    w->SetDownloadRunning(false);
    QTRY_COMPARE_WITH_TIMEOUT(field(kGain2), 200 + sim::kTapMismatch, 10000);

    // Both Static and Off stop the refresh and enable tap 2 again; Off leaves TapBalance at 0.
    for (const char* mode : {"Static", "Off"}) {
        choose(list, mode);
        EXPECT_FALSE(panel.Refreshing()) << mode;
        EXPECT_TRUE(analog().gain2->isEnabled()) << mode;
    }
    EXPECT_EQ(field("TapBalance"), 0);
}

TEST_F(VidAmpDialogTest, OnceRefreshesUntilThirtyFiveFramesHavePassed) {
    CDlgAnalogDomain& panel = dlg().Analog();
    cameraSets(kGain1, 300, "AnalogGain_1");
    goToFrame(65520);
    choose(dlg().Widgets().tapBalance, "Once");
    // Once aims 35 frames ahead. From 65520 the counter wraps, so the target is 20.
    EXPECT_EQ(panel.TargetFrame(), 20) << "35 frames on, over the wrap at 65535";
    EXPECT_TRUE(panel.Refreshing());
    // Ten frames on, at 65530, the target has not arrived even though 65530 is above 20. Thirty
    // more frames pass the target, and the refresh stops.
    clock().Advance(10 * std::chrono::microseconds(camera().FrameTimeUs()));
    QTest::qWait(3 * CDlgAnalogDomain::kRefreshMs);
    EXPECT_TRUE(panel.Refreshing()) << "past the wrap, before the target";
    clock().Advance(30 * std::chrono::microseconds(camera().FrameTimeUs()));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.Refreshing(), 10000);
    EXPECT_EQ(field(kGain2), 300 + sim::kTapMismatch) << "the last refresh took the camera's result";
    // The last refresh took 300 + 17 = 317 counts, and 317 × 36 / 1023 is shown as 11.2.
    EXPECT_EQ(text(analog().gain2), "11.2");
}

TEST(TapBalanceFrames, TargetAndItsArrivalOnTheWrappingCounter) {
    const struct {
        int64_t frame, target;
    } targets[] = {{0, 35}, {65500, 65535}, {65501, 1}, {65520, 20}, {65535, 35}};
    for (const auto& t : targets) EXPECT_EQ(CDlgAnalogDomain::TargetFrameOf(t.frame), t.target) << t.frame;
    const struct {
        int64_t start, target, now;
        bool reached;
    } arrivals[] = {
        {65520, 20, 65530, false}, // above the target's number, yet before it
        {65520, 20, 19, false},    {65520, 20, 20, true}, {65520, 20, 25, true},
        {100, 135, 134, false},    {100, 135, 140, true}, // a skipped frame number still arrives
    };
    // Arrival is judged by how far the counter has moved from the start, not by comparing raw
    // numbers. A jump past the target, 134 straight to 140, still counts as arrived.
    for (const auto& a : arrivals)
        EXPECT_EQ(CDlgAnalogDomain::FrameReached(a.start, a.target, a.now), a.reached)
            << a.start << "->" << a.now;
}

TEST_F(VidAmpDialogTest, LoadDefaultsRestoresTheAnalogValuesAndShowsThem) {
    typeInto(analog().gain1, "20");
    typeInto(analog().offset2, "300");
    dlg().Widgets().preAmp[3]->click();
    // 20 dB × 1023 / 36 = 568.3, stored as 568.
    ASSERT_EQ(field(kGain1), 568);
    // Load Defaults writes the values checked below and updates the controls to show them.
    dlg().Widgets().loadDefaults->click();
    const struct {
        const char* path;
        int64_t value;
    } defaults[] = {{kGain1, 0}, {kOffset2, 64}, {"PreAmpGain", 1}};
    for (const auto& d : defaults) EXPECT_EQ(field(d.path), d.value) << d.path;
    EXPECT_EQ(text(analog().gain1), "0.0");
    EXPECT_EQ(text(analog().offset2), "64");
    EXPECT_TRUE(dlg().Widgets().preAmp[1]->isChecked());
}

TEST_F(VidAmpDialogTest, BuiltForBothSeries) {
    EXPECT_EQ(dlg().windowTitle(), "Video Amp");
    // The title is checked on series 0 before restarting with start(2), where the dialog must
    // still build. A digital offset of 512 counts shows as 0.
    start(2);
    EXPECT_NO_THROW(dlg());
    EXPECT_EQ(text(digital().offset), "0") << "the SDI camera's digital offset at its default, 512";
}

TEST_F(VidAmpDialogTest, TabGoesThroughThePanelsThenTheCorrections) {
    CDlgVidAmpl2& d = dlg();
    d.show();
    QApplication::setActiveWindow(&d);
    analog().gain1->Field()->setFocus();
    ASSERT_TRUE(analog().gain1->Field()->hasFocus());
    const CDlgVidAmpl2::Ui& u = d.Widgets();
    // The second pre-amp radio is checked so that Tab enters the radio group at that button.
    dlg().Widgets().preAmp[1]->setChecked(true);
    const std::vector<QWidget*> order = {analog().gain2->Field(),
                                         analog().linkGain,
                                         analog().offset1->Field(),
                                         analog().offset2->Field(),
                                         analog().linkOffset,
                                         digital().gain->Field(),
                                         digital().offset->Field(),
                                         u.preAmp[1], // the checked radio of the group
                                         u.blackComp,
                                         u.tapBalance,
                                         u.loadDefaults};
    for (QWidget* next : order) {
        // Each Tab is sent to whatever has the focus at the time, so one step that goes wrong
        // shows up at the first widget that differs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString() << " after Tab";
    }
}
