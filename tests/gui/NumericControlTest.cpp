// The numeric control: scales, typing, commits, spin, snapping, reversed
// ranges, the slider window and the name a screen reader reads.
#include "controls/NumericControl.h"
#include "controls/Scale.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace tessel;

namespace {

const VuScale kAnalogGain = VuLinearScale(0.0, 341.0 / 12.0);
const VuScale kDigitalGain = VuLinearScale(-10.0, 10.0);
const VuScale kDigitalOffset = VuLinearScale(512.0, 1.0);

TEST(VuScaleTest, MapsValuesToCoordinatesAndBack) {
    const struct {
        const char* what;
        VuScale scale;
        double value, coordinate;
    } cases[] = {
        {"none", VuNoneScale(), -7.5, -7.5},
        {"analog gain 36.0 is count 1023", kAnalogGain, 36.0, 1023.0},
        {"digital gain 1.0 is count 0", kDigitalGain, 1.0, 0.0},
        {"digital gain 3.0 is count 20", kDigitalGain, 3.0, 20.0},
        {"digital offset -512 is count 0", kDigitalOffset, -512.0, 0.0},
        {"log 1000", VuLog10Scale(), 1000.0, 3.0},
        {"log 1", VuLog10Scale(), 1.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.scale.ToCoordinate(c.value), c.coordinate, 1e-9) << c.what;
        EXPECT_NEAR(c.scale.ToValue(c.coordinate), c.value, 1e-9) << c.what;
    }
    // A kind alone is a scale: the dialogs name their sliders' scales so.
    EXPECT_EQ(VuScale(ScaleKind::Log10), VuLog10Scale());
    EXPECT_EQ(VuScale(ScaleKind::Linear).ToCoordinate(42.0), 42.0);
    // A factor of 0 would divide by zero on the way back.
    EXPECT_EQ(VuLinearScale(3.0, 0.0).ToValue(5.0), 2.0);
}

TEST(VuScaleTest, IntegerSliderPositions) {
    // Linear integer sliders round to the nearest position and value.
    EXPECT_EQ(VuScalePosition(kDigitalOffset, -512), 0);
    EXPECT_EQ(VuScalePosition(kAnalogGain, 36), 1023);
    EXPECT_EQ(VuScaleValue(kDigitalOffset, 1023, -512, 511), 511);
    EXPECT_EQ(VuScaleValue(kDigitalOffset, 2000, -512, 511), 511);
    int lo = 0, hi = 0;
    VuScaleRange(kDigitalOffset, -512, 511, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1023);
    // Logarithmic ones keep 100 positions a decade, 0 below the scale.
    VuScaleRange(VuLog10Scale(), 0, 1000, lo, hi);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 301);
    EXPECT_EQ(VuScaleValue(VuLog10Scale(), 250, 0, 1000000), 316);
}

TEST(VuFormatValueTest, FormatsAndRefusesUnsafeFormats) {
    const struct {
        const char* format;
        double value;
        bool integer;
        const char* text;
    } cases[] = {
        {"%.1f", 36.0, false, "36.0"},
        {"", 1.5, false, "1.50"},
        {"%.1f dB", 2.5, false, "2.5 dB"},
        {"%5.1f%%", 12.34, false, " 12.3%"},
        {"%g", 0.25, false, "0.25"},
        // Not one floating conversion: the default format instead.
        {"%s", 1.5, false, "1.50"},
        {"%d", 3.0, false, "3.00"},
        {"%f %f", 3.0, false, "3.00"},
        {"%n", 3.0, false, "3.00"},
        {"%.9999f", 3.0, false, "3.00"},
        // Integer mode: the truncated value, whatever the format.
        {"%.2f", 511.9, true, "511"},
        {"%.2f", -3.7, true, "-3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VuFormatValue(c.value, c.integer, c.format).toStdString(), c.text) << c.format;
}

// A window holding a label, the control and a second field to take the focus.
class NumericControlTest : public ::testing::Test {
protected:
    NumericControlTest() {
        auto* l = new QVBoxLayout(&host);
        l->addWidget(label);
        l->addWidget(control);
        l->addWidget(other);
        label->setBuddy(control);
        host.resize(240, 160);
        host.show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    VuEdit* field() const { return control->Field(); }
    QString text() const { return field()->Text(); }
    void focusField() {
        control->setFocus();
        QApplication::processEvents();
    }
    // Replaces the field's text by typing (each character through the filter).
    void type(const char* keys) {
        focusField();
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClicks(field(), keys);
    }
    void enter() { QTest::keyClick(field(), Qt::Key_Return); }
    std::vector<double> values(QSignalSpy& spy) {
        std::vector<double> v;
        for (const auto& args : spy) v.push_back(args.at(0).toDouble());
        spy.clear();
        return v;
    }

    QWidget host;
    QLabel* label = new QLabel("&Gain:");
    VuNumericControl* control = new VuNumericControl;
    QLineEdit* other = new QLineEdit;
    QSignalSpy changed{control, &VuNumericControl::changed};
    QSignalSpy changing{control, &VuNumericControl::changing};
};

TEST_F(NumericControlTest, TypingFilter) {
    const struct {
        bool integer;
        const char* keys;
        const char* text;
    } cases[] = {
        {true, "12.5", "125"},                          // no point in integer mode
        {false, "1.2.5", "1.25"},                       // one point
        {true, "5-3", "53"},                            // minus only first
        {true, "-5-3", "-53"},    {false, "--7", "-7"}, // and only once
        {false, "a1 b2,", "12"},                        // nothing else
    };
    for (const auto& c : cases) {
        control->Initialise(-512, 1023, 0, 100, c.integer, false);
        type(c.keys);
        EXPECT_EQ(text().toStdString(), c.text) << c.keys;
        EXPECT_TRUE(control->Editing()) << c.keys;
    }
    // The minus sign goes in where the caret stands at the start.
    control->Initialise(-512, 1023, 0, 1535, true, false);
    type("12");
    QTest::keyClick(field(), Qt::Key_Home);
    QTest::keyClick(field(), Qt::Key_Minus);
    EXPECT_EQ(text(), "-12");
    QTest::keyClick(field(), Qt::Key_Home);
    QTest::keyClick(field(), Qt::Key_Minus);
    EXPECT_EQ(text(), "-12");
    enter();
    EXPECT_EQ(control->Value(), -12);
}

TEST_F(NumericControlTest, EnterCommitsClampedToTheRange) {
    control->Initialise(0, 1023, 0, 1023, true, false);
    EXPECT_EQ(control->Steps(), 1023);
    type("2000");
    EXPECT_TRUE(values(changed).empty()); // nothing before Enter
    enter();
    EXPECT_EQ(text(), "1023");
    EXPECT_EQ(control->Value(), 1023);
    EXPECT_EQ(values(changed), std::vector<double>{1023});
    EXPECT_FALSE(control->Editing());
    // Text that is no number (a lone minus sign) leaves the value as it was.
    type("-");
    enter();
    EXPECT_EQ(text(), "1023");
    EXPECT_EQ(values(changed), std::vector<double>{1023});
}

TEST_F(NumericControlTest, FocusLossDropsTypedTextAndSendsTheShownValue) {
    control->Initialise(0, 1023, 300, 1023, true, false);
    type("77");
    EXPECT_EQ(text(), "77");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(text(), "300");
    EXPECT_EQ(control->Value(), 300);
    EXPECT_EQ(values(changed), std::vector<double>{300});
}

TEST_F(NumericControlTest, SnapToSteps) {
    control->SetStyle(VuNumericControl::DropDown | VuNumericControl::SnapToSteps);
    control->Initialise(0, 100, 0, 4, false, false); // steps of 25
    const struct { double value, snapped; } cases[] = {{60, 25}, {75, 50}, {24, 0}, {100, 75}, {-30, 0}};
    for (const auto& c : cases) {
        control->SetValue(c.value);
        EXPECT_EQ(control->Value(), c.snapped) << c.value;
        type(QByteArray::number(c.value).constData());
        enter();
        EXPECT_EQ(control->Value(), c.snapped) << "typed " << c.value;
    }
    // A snapped value stays put when it is shown again or re-sent ...
    control->SetValue(60);
    enter();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(control->Value(), 25);
    EXPECT_EQ(text(), "25.00");
    // ... and the spin walks the steps instead of falling back a step.
    focusField();
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(control->Value(), 50);
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(control->Value(), 75);
}

TEST_F(NumericControlTest, SpinStepsNotifyWhileMovingAndAtTheEnd) {
    control->Initialise(0, 1023, 10, 0, true, false);
    focusField();
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(text(), "11");
    EXPECT_EQ(control->SpinPosition(), 11);
    EXPECT_EQ(values(changing), std::vector<double>{11});
    EXPECT_EQ(values(changed), std::vector<double>{11});
    QTest::keyClick(field(), Qt::Key_PageUp);
    EXPECT_EQ(control->Value(), 21);
    values(changing);
    values(changed);
    // The ends stop the spin.
    control->SetValue(0);
    QTest::keyClick(field(), Qt::Key_Down);
    EXPECT_EQ(control->Value(), 0);
    EXPECT_TRUE(values(changing).empty());
    // Typed text is taken in place of the step.
    type("40");
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(control->Value(), 40);
    EXPECT_EQ(values(changing), std::vector<double>{40});
    EXPECT_EQ(values(changed), std::vector<double>{40});
}

TEST_F(NumericControlTest, ReversedRange) {
    control->Initialise(100, 0, 30, 10, false, false);
    EXPECT_EQ(control->SpinPosition(), 7);
    // The up arrow still raises the value: the position goes down.
    focusField();
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(control->Value(), 40);
    EXPECT_EQ(control->SpinPosition(), 6);
    const struct {
        double value, shown;
        int position;
    } cases[] = {{150, 100, 0}, {-5, 0, 10}, {50, 50, 5}};
    for (const auto& c : cases) {
        control->SetValue(c.value);
        EXPECT_EQ(control->Value(), c.shown) << c.value;
        EXPECT_EQ(control->SpinPosition(), c.position) << c.value;
    }
    type("250");
    enter();
    EXPECT_EQ(control->Value(), 100);
    // At 100 the up arrow has nowhere to go.
    QTest::keyClick(field(), Qt::Key_Up);
    EXPECT_EQ(control->Value(), 100);
}

TEST_F(NumericControlTest, VideoAmpScalesShowCountsInUnits) {
    const struct {
        const char* what;
        VuScale scale;
        double min, max;
        int steps;
        bool integer;
        double count;
        const char* text;
    } cases[] = {
        {"analog gain", kAnalogGain, 0, 36, 1023, false, 1023, "36.0"},
        {"analog gain", kAnalogGain, 0, 36, 1023, false, 0, "0.0"},
        {"digital gain", kDigitalGain, 1, 3, 20, false, 0, "1.0"},
        {"digital gain", kDigitalGain, 1, 3, 20, false, 20, "3.0"},
        {"digital offset", kDigitalOffset, -512, 511, 0, true, 0, "-512"},
    };
    control->SetFormat("%.1f");
    for (const auto& c : cases) {
        control->Initialise(c.min, c.max, c.scale.ToValue(c.count), c.steps, c.integer, false, c.scale);
        EXPECT_EQ(text().toStdString(), c.text) << c.what << " " << c.count;
        EXPECT_NEAR(control->Coordinate(), c.count, 1e-9) << c.what;
    }
    // The analog gain's slider moves in counts.
    control->Initialise(0, 36, 0, 1023, false, false, kAnalogGain);
    QSlider* track = control->SliderWindow()->Track();
    track->setSliderDown(true);
    track->setSliderPosition(512);
    track->setSliderDown(false);
    EXPECT_NEAR(control->Coordinate(), 512.0, 1e-9);
    EXPECT_EQ(text(), "18.0");
}

TEST_F(NumericControlTest, LogScaleSpreadsDecadesOverTheSlider) {
    control->SetFormat("%.0f");
    control->Initialise(1, 1e6, 1000, 600, false, false, VuLog10Scale());
    QSlider* track = control->SliderWindow()->Track();
    EXPECT_EQ(track->value(), track->maximum() / 2);
    track->setSliderDown(true);
    track->setSliderPosition(track->maximum() / 3);
    track->setSliderDown(false);
    EXPECT_NEAR(control->Value(), 100.0, 1e-6);
    EXPECT_EQ(text(), "100");
    // A range the logarithm cannot map falls back to plain values.
    control->Initialise(0, 10, 5, 10, false, false, VuLog10Scale());
    EXPECT_EQ(track->value(), track->maximum() / 2);
}

TEST_F(NumericControlTest, SliderWindowDropsDownAndWorksFromTheKeyboard) {
    control->Initialise(0, 1023, 100, 1023, true, false);
    QSignalSpy closed(control, &VuNumericControl::sliderClosed);
    QTest::mouseClick(control->Button(), Qt::LeftButton);
    VuSlider* slider = control->SliderWindow();
    ASSERT_TRUE(control->SliderOpen());
    EXPECT_FALSE(control->Button()->isEnabled());
    EXPECT_EQ(slider->geometry().topLeft(), control->mapToGlobal(QPoint(0, control->height())));
    EXPECT_GE(slider->width(), control->width());

    QTest::keyClick(slider->Track(), Qt::Key_Right);
    EXPECT_EQ(control->Value(), 101);
    EXPECT_EQ(text(), "101");
    EXPECT_EQ(values(changed), std::vector<double>{101});
    QTest::keyClick(slider->Track(), Qt::Key_End);
    EXPECT_EQ(values(changed), std::vector<double>{1023});

    // A drag tells only its end without tracking notify ...
    QSlider* track = slider->Track();
    track->setSliderDown(true);
    track->setSliderPosition(500);
    EXPECT_EQ(text(), "500");
    EXPECT_TRUE(values(changing).empty());
    track->setSliderDown(false);
    EXPECT_EQ(values(changed), std::vector<double>{500});

    QTest::keyClick(slider->Track(), Qt::Key_Escape);
    EXPECT_FALSE(control->SliderOpen());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(control->Button()->isEnabled());
    EXPECT_FALSE(control->Button()->isDown());

    // ... and each step with it; closing mid-drag ends the drag.
    control->Initialise(0, 1023, 100, 1023, true, true);
    QTest::keyClick(field(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(control->SliderOpen());
    track->setSliderDown(true);
    track->setSliderPosition(200);
    track->setSliderPosition(210);
    EXPECT_EQ(values(changing), (std::vector<double>{200, 210}));
    control->CloseSlider();
    EXPECT_EQ(values(changed), std::vector<double>{210});
    EXPECT_EQ(closed.count(), 2);
}

TEST_F(NumericControlTest, SliderWindowAtTheStoredRectangle) {
    control->SetStyle(VuNumericControl::DropDown | VuNumericControl::SliderAtRect);
    control->SetSliderRect(QRect(10, 100, 180, 30));
    control->OpenSlider();
    ASSERT_TRUE(control->SliderOpen());
    EXPECT_EQ(control->SliderWindow()->geometry().topLeft(), host.mapToGlobal(QPoint(10, 100)));
    EXPECT_EQ(control->SliderWindow()->width(), 180);
    // Disabling the control closes the window and keeps the button disabled.
    control->setEnabled(false);
    EXPECT_FALSE(control->SliderOpen());
    EXPECT_FALSE(control->Button()->isEnabled());
    control->OpenSlider();
    EXPECT_FALSE(control->SliderOpen());
    control->setEnabled(true);
    EXPECT_TRUE(control->Button()->isEnabled());
    // Hiding the window that holds the control closes it too.
    control->OpenSlider();
    ASSERT_TRUE(control->SliderOpen());
    host.hide();
    EXPECT_FALSE(control->SliderOpen());
}

TEST_F(NumericControlTest, SliderWindowStaysOnTheScreen) {
    const QRect area = host.screen()->availableGeometry();
    const int controlBottom = control->geometry().bottom();
    const struct {
        const char* where;
        QPoint at; // the host's top left
        bool above;
    } cases[] = {
        {"bottom right corner", {area.right() - host.width() / 2, area.bottom() - controlBottom - 2}, true},
        {"left of the screen", {area.left() - host.width() / 2, area.top() + 10}, false},
    };
    for (const auto& c : cases) {
        host.move(c.at);
        QApplication::processEvents();
        control->OpenSlider();
        ASSERT_TRUE(control->SliderOpen()) << c.where;
        const QRect g = control->SliderWindow()->geometry();
        EXPECT_TRUE(area.contains(g)) << c.where;
        // No room below: it opens above the control.
        EXPECT_EQ(g.bottom() < control->mapToGlobal(QPoint(0, 0)).y(), c.above) << c.where;
        control->CloseSlider();
    }
}

TEST_F(NumericControlTest, FieldIsNamedByTheLabelBuddy) {
    EXPECT_EQ(field()->accessibleName(), "Gain:");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Gain:");
    // The button that opens the slider says whose slider it opens.
    auto* button = control->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), "Gain slider");
    // The mnemonic reaches the field.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(field()->hasFocus());
    // Tab goes from the other field to this one and back, with no stop between.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    EXPECT_TRUE(field()->hasFocus());
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
}

} // namespace
