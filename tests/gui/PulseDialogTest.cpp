// The Pulse dialog on the simulated camera through the main window: times in
// microseconds over counts of the granularity unit, the delay and frequency
// that follow, the spin rules between width and period, the number of pulses
// with its continuous flag, and starting and stopping the generator.
#include "controls/SpinEdit.h"
#include "dialogs/DlgPulse.h"
#include "tests/gui/ExposureTriggerFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace tessel;
using namespace std::chrono_literals;

namespace {

class PulseDialogTest : public test::DialogOnCamera {
protected:
    void SetUp() override {
        DialogOnCamera::SetUp();
        start(0);
    }
    CDlgPulse& dlg() { return dialog<CDlgPulse>(DialogId::Pulse); }
    const CDlgPulse::Ui& ui() { return dlg().Widgets(); }
    // The camera holds these counts; the dialog reads them.
    void cameraHolds(int64_t width, int64_t period) {
        cameraSets("Pulse/Period", period, "PulsePeriod");
        cameraSets("Pulse/Width", width, "PulseWidth");
    }
};

} // namespace

TEST_F(PulseDialogTest, TypedTimesBecomeWholeUnitsAndTheDerivedValuesFollow) {
    const struct {
        const char* what;
        const char* granularity;
        VuSpinEdit* edit;
        const char* typed;
        int64_t width, period;              // counts in the camera
        const char *widthText, *periodText; // shown
        const char *delay, *frequency;
    } cases[] = {
        {"250 µs at 100 µs", "100 µs", ui().width, "250", 2, 1000, "200", "100000", "99800", "10.000"},
        {"the period in 100 µs", "100 µs", ui().period, "1550", 2, 15, "200", "1500", "1300", "666.667"},
        {"a period below the width becomes the width", "100 µs", ui().period, "120", 2, 2, "200", "200", "0",
         "5000.000"},
        {"a width beyond the period is held at it", "100 µs", ui().width, "900", 2, 2, "200", "200", "0",
         "5000.000"},
        {"less than one unit is one unit", "100 µs", ui().width, "40", 1, 2, "100", "200", "100", "5000.000"},
        {"1 µs units", "1 µs", ui().period, "1000", 1, 1000, "1", "1000", "999", "1000.000"},
        {"not a number keeps the count", "1 µs", ui().width, "", 1, 1000, "1", "1000", "999", "1000.000"},
    };
    for (const auto& c : cases) {
        choose(ui().granularity, QString::fromUtf8(c.granularity));
        type(c.edit, c.typed);
        EXPECT_EQ(field("Pulse/Width"), c.width) << c.what;
        EXPECT_EQ(field("Pulse/Period"), c.period) << c.what;
        EXPECT_EQ(ui().width->Text(), c.widthText) << c.what;
        EXPECT_EQ(ui().period->Text(), c.periodText) << c.what;
        EXPECT_EQ(ui().delay->text(), c.delay) << c.what;
        EXPECT_EQ(ui().frequency->text(), c.frequency) << c.what;
    }
    EXPECT_TRUE(op.Log().empty()); // times are fitted, never refused with a message
}

TEST_F(PulseDialogTest, GranularityRedrawsTheTimesAndKeepsTheCounts) {
    cameraHolds(500, 1000);
    const struct {
        const char* granularity;
        int64_t index;
        const char *width, *period, *delay, *frequency;
    } cases[] = {
        {"1000 µs", 3, "500000", "1000000", "500000", "1.000"},
        {"10 µs", 1, "5000", "10000", "5000", "100.000"},
        {"1 µs", 0, "500", "1000", "500", "1000.000"},
    };
    for (const auto& c : cases) {
        choose(ui().granularity, QString::fromUtf8(c.granularity));
        EXPECT_EQ(field("Pulse/Granularity"), c.index) << c.granularity;
        EXPECT_EQ(ui().width->Text(), c.width) << c.granularity;
        EXPECT_EQ(ui().period->Text(), c.period) << c.granularity;
        EXPECT_EQ(ui().delay->text(), c.delay) << c.granularity;
        EXPECT_EQ(ui().frequency->text(), c.frequency) << c.granularity;
    }
    EXPECT_EQ(field("Pulse/Width"), 500);
    EXPECT_EQ(field("Pulse/Period"), 1000);
    // A unit the camera reports is shown the same way; the longest time fits the field.
    cameraHolds(16777215, 16777215);
    cameraSets("Pulse/Granularity", 3, "Granularity");
    EXPECT_EQ(ui().granularity->currentText(), QString::fromUtf8("1000 µs"));
    EXPECT_EQ(ui().period->Text(), "16777215000");
}

TEST_F(PulseDialogTest, WidthNeverPassesThePeriodAndThePeriodNeverFallsBelowTheWidth) {
    cameraHolds(1000, 1000);
    Forget();
    ui().width->stepBy(1);
    ui().period->stepBy(-1);
    EXPECT_TRUE(Writes({address("Pulse/Width"), address("Pulse/Period")}).empty());
    EXPECT_EQ(ui().width->Text(), "1000");
    EXPECT_EQ(ui().period->Text(), "1000");
    ui().width->stepBy(-1);
    ui().period->stepBy(1);
    EXPECT_EQ(field("Pulse/Width"), 999);
    EXPECT_EQ(field("Pulse/Period"), 1001);
    EXPECT_EQ(ui().delay->text(), "2");
}

TEST_F(PulseDialogTest, NumberOfPulsesWithItsContinuousFlag) {
    // 65541: continuous with a count of 5.
    cameraSets("Pulse/PulseNum", 65541, "PulseCounter");
    EXPECT_TRUE(ui().continuous->isChecked());
    EXPECT_EQ(ui().count->Text(), "5");
    EXPECT_FALSE(ui().count->isEnabled());
    ui().send->click();
    EXPECT_EQ(field("Pulse/PulseNum"), 5);
    EXPECT_TRUE(ui().send->isChecked());
    EXPECT_TRUE(ui().count->isEnabled());

    type(ui().count, "7");
    EXPECT_EQ(field("Pulse/PulseNum"), 7);
    ui().count->stepBy(1);
    EXPECT_EQ(field("Pulse/PulseNum"), 8);
    // The count is 16 bits: more is refused with the range, nothing is written.
    Forget();
    type(ui().count, "70000");
    EXPECT_EQ(op.Count("You must enter a number between 1 and 65535"), 1u);
    EXPECT_TRUE(Writes({address("Pulse/PulseNum")}).empty());
    EXPECT_EQ(ui().count->Text(), "8");

    ui().continuous->click();
    EXPECT_EQ(field("Pulse/PulseNum"), 0x10008);
    EXPECT_FALSE(ui().count->isEnabled());
    // Continuous with a count of 0: "Send" sends one pulse rather than a count the camera refuses.
    cameraSets("Pulse/PulseNum", 0x10000, "PulseCounter");
    ui().send->click();
    EXPECT_EQ(field("Pulse/PulseNum"), 1);
}

TEST_F(PulseDialogTest, StartAndStopWithTheirIconAndStatus) {
    CDrawButton* button = dlg().Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->StatusText(), "[Off]");
    const QImage stopped = ui().statusIcon->pixmap().toImage();
    cameraSets("Pulse/PulseNum", 3, "PulseCounter"); // 3 pulses of 1000 µs
    ui().startStop->click();
    EXPECT_EQ(field("Pulse/PulseGeneratorState"), 1);
    EXPECT_EQ(ui().startStop->text(), "&Stop");
    EXPECT_EQ(button->StatusText(), "[On]");
    EXPECT_NE(ui().statusIcon->pixmap().toImage(), stopped);
    // The counted pulses are out: the camera stops, the dialog hears it at the next read.
    bank().UseFakeClock().Advance(3ms);
    Forget();
    int64_t running = 1;
    ASSERT_EQ(w->Link().GetParamInt("PulseStatus", running), 0);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(ui().startStop->text(), "&Start");
    EXPECT_EQ(button->StatusText(), "[Off]");
    EXPECT_EQ(ui().statusIcon->pixmap().toImage(), stopped);
    // Started again and stopped by the operator.
    cameraSets("Pulse/PulseNum", 0x10001, "PulseCounter");
    ui().startStop->click();
    ui().startStop->click();
    EXPECT_EQ(Writes({address("Pulse/PulseGeneratorState")}),
              (std::vector<test::WireWrite>{{address("Pulse/PulseGeneratorState"), 1},
                                            {address("Pulse/PulseGeneratorState"), 0}}));
}

TEST_F(PulseDialogTest, NotCreatedForTheSdiSeries) {
    EXPECT_NE(w->Dialog(DialogId::Pulse), nullptr);
    start(2);
    EXPECT_EQ(w->Dialog(DialogId::Pulse), nullptr);
}
