// The double slider: track clicks, thumb and band drags, locks, limits, the
// distance label, vertical tracks, keys and what a screen reader reads.
#include "controls/DoubleSlider.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessel;
using Thumb = VuDoubleSlider::Thumb;

namespace {

// A 0 ... 100 slider whose track is 200 pixels long: two pixels a unit.
struct SliderFixture : ::testing::Test {
    explicit SliderFixture(VuDoubleSlider::Track track = VuDoubleSlider::Track::Horizontal)
        : slider(nullptr, track) {
        slider.SetRange(0.0, 100.0);
        // Every test starts from the values 20 and 60. The at() helper and the expected labels (60
        // - 20 = 40) depend on these values.
        slider.SetValues(20.0, 60.0);
        // A length of 213 pixels along the track is chosen so that TrackLength comes out at 200,
        // as the check below confirms. With the range 0 ... 100 that gives the two pixels per unit
        // that at() relies on. The cross size comes from sizeHint.
        if (slider.Vertical())
            slider.resize(slider.sizeHint().width(), 213);
        else
            slider.resize(213, slider.sizeHint().height());
        // The slider is shown so that it is laid out and receives mouse and key events.
        slider.show();
        EXPECT_EQ(slider.TrackLength(), 200);
    }
    // The point on the track's centre line where a value lies.
    QPoint at(double value) const {
        // The point is measured from the low thumb's current centre, so it stays correct as that
        // thumb moves. For example, with low at 20, at(5.0) lies 30 pixels before the thumb and
        // at(80.0) lies 120 pixels after it.
        const QPoint low = slider.ThumbRect(VuDoubleSlider::Low).center();
        // The cast truncates toward zero. Every value the tests pass gives a whole number of
        // pixels.
        const int along = static_cast<int>((value - slider.LowValue()) * 2);
        if (!slider.Vertical()) return low + QPoint(along, 0);
        // On a VerticalUp track larger values lie higher, so the offset is negated. For example,
        // at(4.0) taken from low 20 lies 32 pixels below the low thumb.
        return low + QPoint(0, slider.TrackKind() == VuDoubleSlider::Track::VerticalUp ? -along : along);
    }
    QPoint centre(Thumb t) const { return slider.ThumbRect(t).center(); }
    void press(QPoint p) { QTest::mousePress(&slider, Qt::LeftButton, {}, p); }
    void move(QPoint p) { QTest::mouseMove(&slider, p); }
    void release(QPoint p) { QTest::mouseRelease(&slider, Qt::LeftButton, {}, p); }
    void click(QPoint p) {
        press(p);
        release(p);
    }

    VuDoubleSlider slider;
    // The spies are members built before the constructor body runs. BandDragMovesBothOrNeither
    // never clears them yet expects zero changing signals and one changed signal, which shows that
    // the constructor's SetRange and SetValues emit neither signal.
    QSignalSpy changed{&slider, &VuDoubleSlider::changed};
    QSignalSpy changing{&slider, &VuDoubleSlider::changing};
};

TEST_F(SliderFixture, TrackClicksJumpTheNearerOuterThumb) {
    const struct {
        const char* what;
        double at;
        bool lockLow;
        double low, high;
    } cases[] = {
        {"left of the low thumb", 5.0, false, 5.0, 60.0},
        {"right of the high thumb", 90.0, false, 20.0, 90.0},
        {"between the thumbs (a band press that moves nothing)", 40.0, false, 20.0, 60.0},
        {"between the thumbs with a lock (a plain track click)", 40.0, true, 20.0, 60.0},
        {"left of a locked low thumb", 5.0, true, 20.0, 60.0},
    };
    for (const auto& c : cases) {
        // The values, the lock and the spy are reset each round. Every case therefore starts from
        // 20 ... 60 and counts only its own click.
        slider.SetValues(20.0, 60.0);
        slider.SetLocked(VuDoubleSlider::Low, c.lockLow);
        changed.clear();
        click(at(c.at));
        EXPECT_DOUBLE_EQ(slider.LowValue(), c.low) << c.what;
        EXPECT_DOUBLE_EQ(slider.HighValue(), c.high) << c.what;
        // Every release is reported, whether a value changed or not.
        EXPECT_EQ(changed.count(), 1) << c.what;
        // Neither a jump nor a band press leaves a drag running after the release.
        EXPECT_FALSE(slider.Dragging(VuDoubleSlider::Low) || slider.Dragging(VuDoubleSlider::High)) << c.what;
    }
    // The label follows a jump.
    slider.SetLocked(VuDoubleSlider::Low, false);
    // Unlocked, a click at 5 jumps the low thumb from 20 to 5. The label then shows 60 - 5 = 55
    // with two decimals.
    click(at(5.0));
    EXPECT_EQ(slider.LabelText(), "55.00");
}

TEST_F(SliderFixture, ThumbDragsStopAtTheOtherThumbUnlessIndependent) {
    // The test runs once with the low thumb held at the other thumb and once with it independent.
    // SetValues and the cleared spies restart each round.
    for (const bool independent : {false, true}) {
        slider.SetIndependent(VuDoubleSlider::Low, independent);
        slider.SetValues(20.0, 60.0);
        changing.clear();
        changed.clear();
        press(centre(VuDoubleSlider::Low));
        EXPECT_TRUE(slider.Dragging(VuDoubleSlider::Low));
        move(at(50.0));
        EXPECT_DOUBLE_EQ(slider.LowValue(), 50.0);
        // The label is the distance high minus low: 60 - 50 = 10.
        EXPECT_EQ(slider.LabelText(), "10.00");
        // at(80.0) is now measured from the low thumb at 50, which puts the point 60 pixels
        // further on.
        move(at(80.0));
        release(at(80.0));
        // When held, low stops at the high value 60. When independent, low passes high and reads
        // 80 while high stays at 60.
        EXPECT_DOUBLE_EQ(slider.LowValue(), independent ? 80.0 : 60.0) << independent;
        EXPECT_DOUBLE_EQ(slider.HighValue(), 60.0);
        // There is one changing signal per move that altered the value: 20 to 50, then 50 to 60 or
        // to 80.
        EXPECT_EQ(changing.count(), 2);
        EXPECT_EQ(changing.at(0).at(0).value<Thumb>(), VuDoubleSlider::Low);
        EXPECT_EQ(changed.count(), 1);
    }
    // The high thumb is held at the range's end.
    slider.SetIndependent(VuDoubleSlider::Low, false);
    slider.SetValues(20.0, 60.0);
    press(centre(VuDoubleSlider::High));
    // A point 300 pixels past 60 would be 210 units, but the value stops at 100.
    move(at(60.0) + QPoint(300, 0));
    release(at(60.0) + QPoint(300, 0));
    EXPECT_DOUBLE_EQ(slider.HighValue(), 100.0);
}

TEST_F(SliderFixture, BandDragMovesBothOrNeither) {
    // A press at 40 lands between the thumbs, which starts a band drag rather than a thumb drag.
    press(at(40.0));
    ASSERT_TRUE(slider.BandDrag());
    // The high thumb would pass the end of the track: neither moves.
    move(at(90.0));
    EXPECT_DOUBLE_EQ(slider.LowValue(), 20.0);
    EXPECT_DOUBLE_EQ(slider.HighValue(), 60.0);
    // The refused move emitted no changing signal.
    EXPECT_EQ(changing.count(), 0);
    // From there a move that fits carries both, the distance kept.
    move(at(90.0) + QPoint(10, 0));
    // The extra 10 pixels count as 5 units from the refused position, not from the press. This
    // gives 20 + 5 and 60 + 5, and the distance stays 40.
    EXPECT_DOUBLE_EQ(slider.LowValue(), 25.0);
    EXPECT_DOUBLE_EQ(slider.HighValue(), 65.0);
    EXPECT_EQ(slider.LabelText(), "40.00");
    // This single move produces two changing signals, with both thumbs moving.
    EXPECT_EQ(changing.count(), 2);
    release(at(90.0) + QPoint(10, 0));
    EXPECT_FALSE(slider.BandDrag());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SliderFixture, LockedThumbIsNotGrabbed) {
    slider.SetLocked(VuDoubleSlider::Low, true);
    // Pressing a locked thumb starts neither its own drag nor a band drag, so the move that
    // follows changes nothing.
    press(centre(VuDoubleSlider::Low));
    EXPECT_FALSE(slider.Dragging(VuDoubleSlider::Low));
    EXPECT_FALSE(slider.BandDrag());
    move(at(10.0));
    release(at(10.0));
    EXPECT_DOUBLE_EQ(slider.LowValue(), 20.0);

    press(centre(VuDoubleSlider::High));
    EXPECT_TRUE(slider.Dragging(VuDoubleSlider::High));
    // Moving 20 pixels back is 10 units, so high goes from 60 to 50.
    move(centre(VuDoubleSlider::High) - QPoint(20, 0));
    release(centre(VuDoubleSlider::High));
    EXPECT_DOUBLE_EQ(slider.HighValue(), 50.0);
    // Keys leave a locked thumb alone too.
    slider.SetFocusedThumb(VuDoubleSlider::Low);
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(slider.LowValue(), 20.0);
}

TEST_F(SliderFixture, LosingTheFocusEndsADrag) {
    // Focus is set first so that the FocusOut event matches the widget's state. sendEvent delivers
    // the event immediately.
    slider.setFocus();
    press(centre(VuDoubleSlider::High));
    ASSERT_TRUE(slider.Dragging(VuDoubleSlider::High));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&slider, &out);
    EXPECT_FALSE(slider.Dragging(VuDoubleSlider::High));
}

TEST_F(SliderFixture, DistanceLabel) {
    const struct {
        bool integer;
        const char* format;
        double low, high;
        const char* text;
    } cases[] = {
        {true, "", 10.0, 12.5, "3"}, // rounded, not truncated
        {true, "", 10.0, 12.4, "2"},
        {false, "", 10.0, 12.5, "2.50"},
        {false, "%.1f px", 10.0, 12.5, "2.5 px"},
        {false, "%s", 10.0, 12.5, "2.50"}, // a format that is not a number's is refused
    };
    for (const auto& c : cases) {
        // Each case sets the mode and the format before SetValues, so the label is built with
        // them. An empty format gives the default of two decimals.
        slider.SetIntegerMode(c.integer);
        slider.SetLabelFormat(c.format);
        slider.SetValues(c.low, c.high);
        EXPECT_EQ(slider.LabelText(), c.text) << c.format << " " << c.high;
    }
}

// A label made from the two values follows every move, a drag's too.
TEST_F(SliderFixture, LabelTextFromTheValues) {
    // QString::arg prints these whole doubles without decimals, hence "20 to 60".
    slider.SetLabelText([](double low, double high) { return QString("%1 to %2").arg(low).arg(high); });
    EXPECT_EQ(slider.LabelText(), "20 to 60");
    slider.SetValues(30.0, 40.0);
    EXPECT_EQ(slider.LabelText(), "30 to 40");
    const QPoint high = slider.ThumbRect(VuDoubleSlider::High).center();
    QTest::mousePress(&slider, Qt::LeftButton, {}, high);
    QTest::mouseMove(&slider, high + QPoint(20, 0));
    // Moving 20 pixels to the right is 10 units, so high goes from 40 to 50.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, high + QPoint(20, 0));
    EXPECT_EQ(slider.LabelText(), "30 to 50");
}

TEST_F(SliderFixture, ValuesAreClampedAndOrdered) {
    // High is kept, and low, which is above it, is clamped down to it.
    slider.SetValues(70.0, 40.0);
    EXPECT_DOUBLE_EQ(slider.LowValue(), 40.0);
    EXPECT_DOUBLE_EQ(slider.HighValue(), 40.0);
    slider.SetValues(-5.0, 500.0);
    EXPECT_DOUBLE_EQ(slider.LowValue(), 0.0);
    EXPECT_DOUBLE_EQ(slider.HighValue(), 100.0);
    // A reversed range (4095 at the start of the track) keeps the values in it.
    slider.SetRange(4095.0, 0.0);
    slider.SetValues(3000.0, 1000.0);
    EXPECT_DOUBLE_EQ(slider.LowValue(), 3000.0);
    EXPECT_DOUBLE_EQ(slider.HighValue(), 1000.0);
    // Low still lies first along the track even though its value is the larger one.
    EXPECT_LT(slider.ThumbRect(VuDoubleSlider::Low).x(), slider.ThumbRect(VuDoubleSlider::High).x());
}

struct VerticalUpFixture : SliderFixture {
    VerticalUpFixture() : SliderFixture(VuDoubleSlider::Track::VerticalUp) {}
};

TEST_F(VerticalUpFixture, MaximumIsAtTheTop) {
    EXPECT_LT(centre(VuDoubleSlider::High).y(), centre(VuDoubleSlider::Low).y());
    // Dragging the high thumb up raises it; a click below the low one lowers that.
    press(centre(VuDoubleSlider::High));
    // Moving 20 pixels up raises high by 10 units, from 60 to 70.
    move(centre(VuDoubleSlider::High) - QPoint(0, 20));
    release(centre(VuDoubleSlider::High));
    EXPECT_DOUBLE_EQ(slider.HighValue(), 70.0);
    // at(4.0) lies 32 pixels below the low thumb at 20, and the click jumps that thumb there.
    click(at(4.0));
    EXPECT_DOUBLE_EQ(slider.LowValue(), 4.0);
    // Up raises the focused value here too.
    slider.SetFocusedThumb(VuDoubleSlider::Low);
    QTest::keyClick(&slider, Qt::Key_Up);
    // Up adds one step of 1, taking the low value from 4 to 5.
    EXPECT_DOUBLE_EQ(slider.LowValue(), 5.0);
}

TEST_F(SliderFixture, KeysMoveTheFocusedThumbWithinItsLimits) {
    // Key events go to the focused widget, so the slider takes focus first.
    slider.setFocus();
    const struct {
        Qt::Key key;
        Thumb focused;
        double low, high;
    } steps[] = {
        {Qt::Key_Right, VuDoubleSlider::Low, 21.0, 60.0},  {Qt::Key_PageUp, VuDoubleSlider::Low, 31.0, 60.0},
        {Qt::Key_End, VuDoubleSlider::Low, 60.0, 60.0}, // held at the high value
        {Qt::Key_Space, VuDoubleSlider::High, 60.0, 60.0}, {Qt::Key_Down, VuDoubleSlider::High, 60.0, 60.0},
        {Qt::Key_Up, VuDoubleSlider::High, 60.0, 61.0},    {Qt::Key_End, VuDoubleSlider::High, 60.0, 100.0},
        {Qt::Key_Space, VuDoubleSlider::Low, 60.0, 100.0}, {Qt::Key_Home, VuDoubleSlider::Low, 0.0, 100.0},
    };
    // The steps run in order, each starting from the values the previous step left. Right adds 1,
    // PageUp adds 10, End and Home go to the thumb's limit, and Space passes the focus to the
    // other thumb.
    for (const auto& s : steps) {
        QTest::keyClick(&slider, s.key);
        EXPECT_EQ(slider.FocusedThumb(), s.focused) << s.key;
        EXPECT_DOUBLE_EQ(slider.LowValue(), s.low) << s.key;
        EXPECT_DOUBLE_EQ(slider.HighValue(), s.high) << s.key;
    }
    // Each move that changed a value is a finished change; the blocked Down is not.
    EXPECT_EQ(changed.count(), 6);
    // Right, PageUp, both Ends, Up and Home each changed a value, giving 6. The two Spaces change
    // no value.
    EXPECT_EQ(changing.count(), 6);
}

TEST_F(SliderFixture, ScreenReaderSeesTwoNamedThumbs) {
    slider.SetThumbName(VuDoubleSlider::Low, "First column");
    slider.SetThumbName(VuDoubleSlider::High, "Last column");
    // The widget is one accessible group whose two children stand for the low and high thumbs, in
    // that order.
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 2);
    QAccessibleInterface* low = group->child(0);
    QAccessibleInterface* high = group->child(1);
    ASSERT_TRUE(low && high);
    EXPECT_EQ(low->role(), QAccessible::Slider);
    EXPECT_EQ(low->text(QAccessible::Name), "First column");
    EXPECT_EQ(high->text(QAccessible::Name), "Last column");
    EXPECT_EQ(group->indexOfChild(high), 1);
    EXPECT_EQ(high->parent(), group);
    // An accessible rect is in screen coordinates, so the thumb's centre is compared through
    // mapToGlobal.
    EXPECT_EQ(high->rect().center(), slider.mapToGlobal(centre(VuDoubleSlider::High)));

    QAccessibleValueInterface* value = high->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 60.0);
    value->setCurrentValue(75.0);
    EXPECT_DOUBLE_EQ(slider.HighValue(), 75.0);
    // A locked thumb reads as disabled and refuses values.
    slider.SetLocked(VuDoubleSlider::Low, true);
    EXPECT_TRUE(low->state().disabled);
    low->valueInterface()->setCurrentValue(5.0);
    EXPECT_DOUBLE_EQ(slider.LowValue(), 20.0);

    // Qt reports focus only inside the active window. The test therefore waits for activation
    // before setting and checking focus.
    slider.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&slider));
    slider.setFocus();
    slider.SetFocusedThumb(VuDoubleSlider::High);
    EXPECT_EQ(group->focusChild(), high);
    EXPECT_TRUE(high->state().focused);
    EXPECT_FALSE(low->state().focused);
}

TEST(VuDoubleSliderControlTest, WritesTheRangeAtTheTrackEnds) {
    VuDoubleSliderControl control(nullptr, VuDoubleSlider::Track::VerticalUp);
    QSignalSpy changed(&control, &VuDoubleSliderControl::changed);
    control.SetIntegerMode(true);
    control.SetRange(0.0, 4095.0);
    control.Slider()->SetValues(1000.0, 3000.0);
    // The control's only QLabels are the two track ends. Sorting their texts makes the check
    // independent of child order.
    const QList<QLabel*> ends = control.findChildren<QLabel*>();
    ASSERT_EQ(ends.size(), 2);
    QStringList texts;
    for (QLabel* l : ends) texts << l->text();
    texts.sort();
    EXPECT_EQ(texts, QStringList({"0", "4095"}));
    // The control is resized and shown before the click so that the thumb rects are laid out.
    control.resize(80, 200);
    control.show();
    // A press and release on the high thumb with no move still reports one finished change.
    QTest::mouseClick(control.Slider(), Qt::LeftButton, {},
                      control.Slider()->ThumbRect(VuDoubleSlider::High).center());
    EXPECT_EQ(changed.count(), 1);
}

} // namespace

TEST(VuDoubleSliderLength, GivesTheTrackAskedFor) {
    // Each orientation is tried with two lengths. The widget is sized along the track to the
    // length LengthForTrack returns, which must give exactly that many track pixels.
    for (auto track : {VuDoubleSlider::Track::Horizontal, VuDoubleSlider::Track::VerticalUp})
        for (int pixels : {150, 200}) {
            VuDoubleSlider slider(nullptr, track);
            const int along = VuDoubleSlider::LengthForTrack(pixels);
            if (slider.Vertical())
                slider.resize(slider.sizeHint().width(), along);
            else
                slider.resize(along, slider.sizeHint().height());
            slider.show();
            EXPECT_EQ(slider.TrackLength(), pixels) << pixels;
        }
}
