// The level tool: which point a press takes per mode, the order the points
// keep while dragged, the polyline squares, keep x / keep y order, modes,
// values, keys, the notifications, the drawing and the accessible text.
#include "controls/LevelTool.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// A 300 x 300 tool: a new face has point 1 at (100, 200), point 2 at (200, 100).
struct LevelToolFixture : ::testing::Test {
    // Every position in the cases below is measured on this 300 x 300 square, and the tool is
    // shown so that the key clicks and grab() act on a visible widget.
    LevelToolFixture() {
        tool.resize(300, 300);
        tool.show();
    }
    void press(QPoint p) { QTest::mousePress(&tool, Qt::LeftButton, {}, p); }
    void move(QPoint p) { QTest::mouseMove(&tool, p); }
    void release(QPoint p) { QTest::mouseRelease(&tool, Qt::LeftButton, {}, p); }
    // A drag has only one move between press and release, so the point jumps straight to `to` and
    // each drag adds one dragging notification.
    void drag(QPoint from, QPoint to) {
        press(from);
        move(to);
        release(to);
    }
    // Grabs a fresh rendering on each call, so a probe always sees the current mode's drawing.
    QColor pixel(int x, int y) { return tool.grab().toImage().pixelColor(x, y); }

    VuSixStateLevelTool tool;
    // Google Test builds a new fixture for each test, so these counts start at zero in every test.
    QSignalSpy dragging{&tool, &VuSixStateLevelTool::dragging};
    QSignalSpy released{&tool, &VuSixStateLevelTool::released};
};

// Screen y grows downwards, so a value of 100 on the y axis sits at pixel 300 - 100 = 200; that is
// why point 1 is low and point 2 is high.
const QPoint kP1(100, 200), kP2(200, 100);

TEST_F(LevelToolFixture, NewFacesSitAtThirds) {
    for (int mode = 1; mode <= 6; ++mode) {
        tool.SetMode(mode);
        EXPECT_EQ(tool.Point(1), kP1) << mode;
        EXPECT_EQ(tool.Point(2), kP2) << mode;
    }
}

// Only x counts. At x = 150 both points are 50 away and point 2 wins the tie; at x = 149 point 1
// is 49 away against 51 and is taken. The taken point also jumps to the press position.
TEST_F(LevelToolFixture, PressTakesTheNearerPointByHorizontalDistance) {
    const struct {
        const char* what;
        int mode;
        QPoint at;
        int taken;
    } cases[] = {
        {"halfway: a tie goes to point 2", 2, {150, 250}, 2},
        {"nearer point 1", 2, {149, 10}, 1},
        {"far right, vertical distance does not count", 3, {280, 200}, 2},
        {"mode 1 always takes point 1", 1, {190, 100}, 1},
        {"levels face, halfway", 4, {150, 0}, 2},
    };
    for (const auto& c : cases) {
        tool.SetMode(c.mode);
        // Resets the points, because the previous case's press moved one of them.
        tool.SetValues(100, 200, 100, 200); // scale 1: points (100, 200) and (200, 100)
        press(c.at);
        EXPECT_TRUE(tool.Face()->Dragging(c.taken)) << c.what;
        // 3 - taken names the other point: 1 gives 2 and 2 gives 1.
        EXPECT_FALSE(tool.Face()->Dragging(3 - c.taken)) << c.what;
        EXPECT_EQ(tool.Point(c.taken), c.at) << c.what;
        release(c.at);
        EXPECT_FALSE(tool.Face()->Dragging(c.taken)) << c.what;
    }
}

// Outside mode 1, a point dragged past the other stops at the other's x but keeps the y it was
// dragged to. Point 1 sent to x 250 stops at 200, and point 2 sent to x 50 stops at 100.
TEST_F(LevelToolFixture, DraggedPointsKeepTheirOrderOutsideMode1) {
    const struct {
        int mode, point;
        QPoint to, expected;
    } cases[] = {
        {2, 1, {250, 40}, {200, 40}},                                  // point 1 held at x2
        {1, 1, {250, 40}, {250, 40}},                                  // mode 1: free
        {4, 1, {250, 40}, {200, 40}},   {2, 2, {50, 260}, {100, 260}}, // point 2 held at x1
        {3, 2, {150, 260}, {150, 260}},
    };
    for (const auto& c : cases) {
        tool.SetMode(c.mode);
        tool.SetValues(100, 200, 100, 200);
        drag(tool.Point(c.point), c.to);
        EXPECT_EQ(tool.Point(c.point), c.expected) << c.mode << " " << c.point;
    }
}

// A square spans from -3 to +2 around its point. It takes its left and top edges but not its right
// and bottom ones, so (-3, -3) hits while (+3, 0) and (0, +3) miss.
TEST_F(LevelToolFixture, PolylinePressesHitTheSixPixelSquares) {
    const struct {
        const char* what;
        int mode;
        QPoint at;
        int taken; // 0: nothing
    } cases[] = {
        {"point 1's square, top left corner", 5, kP1 + QPoint(-3, -3), 1},
        {"point 1's square, right edge excluded", 5, kP1 + QPoint(3, 0), 0},
        {"point 1's square, bottom edge excluded", 6, kP1 + QPoint(0, 3), 0},
        {"point 2 in mode 5 drags nothing", 5, kP2, 0},
        {"point 2 in mode 6", 6, kP2 + QPoint(2, 2), 2},
        {"elsewhere", 6, {150, 150}, 0},
    };
    for (const auto& c : cases) {
        tool.SetMode(c.mode);
        tool.SetValues(100, 200, 100, 200);
        // The offset keeps the target inside the tool, and off both points, for every case.
        const QPoint to(c.at + QPoint(20, -20));
        drag(c.at, to);
        // A press that takes nothing leaves both points where SetValues put them.
        EXPECT_EQ(tool.Point(1), c.taken == 1 ? to : kP1) << c.what;
        EXPECT_EQ(tool.Point(2), c.taken == 2 ? to : kP2) << c.what;
    }
}

// Flag 1 keeps the x order and flag 2 the y order. Setting any ordering also puts the tool in mode
// 6, which is checked on every case.
TEST_F(LevelToolFixture, KeepOrderInMode6) {
    const struct {
        const char* what;
        unsigned flags;
        int point;
        QPoint to, expected;
    } cases[] = {
        {"keep x: point 1 past point 2 keeps its x, moves its y", 1, 1, {250, 180}, {100, 180}},
        {"keep x: point 2 left of point 1 keeps its x", 1, 2, {50, 120}, {200, 120}},
        {"keep y: point 1 above point 2 keeps its y", 2, 1, {120, 50}, {120, 200}},
        {"keep y: point 2 below point 1 keeps its y", 2, 2, {180, 250}, {180, 100}},
        {"no order: point 1 passes freely", 0, 1, {250, 50}, {250, 50}},
        {"both", 3, 1, {250, 50}, {100, 200}},
    };
    for (const auto& c : cases) {
        tool.SetOrdering(c.flags);
        EXPECT_EQ(tool.Mode(), 6);
        tool.SetValues(100, 200, 100, 200);
        drag(tool.Point(c.point), c.to);
        EXPECT_EQ(tool.Point(c.point), c.expected) << c.what;
    }
}

// A mode above six is ignored and the tool stays in mode 2, while mode 0 removes the face
// entirely.
TEST_F(LevelToolFixture, ModesOutsideOneToSix) {
    tool.SetMode(2);
    tool.SetMode(7);
    EXPECT_EQ(tool.Mode(), 2);
    tool.SetMode(0);
    EXPECT_EQ(tool.Face(), nullptr);
    // Without a face the mouse does nothing and tells no one.
    drag({10, 10}, {50, 50});
    EXPECT_EQ(dragging.count(), 0);
    EXPECT_EQ(released.count(), 0);
    EXPECT_EQ(VuSixStateLevelTool::Profile(0), LevelProfile{});
    EXPECT_EQ(VuSixStateLevelTool::Profile(7), LevelProfile{});
}

// Each profile is compared as a whole, so a change to any one of its six flags in any mode fails
// here.
TEST(LevelProfileTest, ValuesAndSlidersPerMode) {
    const struct {
        int mode;
        LevelProfile profile;
    } cases[] = {
        {1, {true, false, false, false, true, false}}, {2, {true, true, false, false, true, false}},
        {3, {true, true, false, false, true, false}},  {4, {true, true, false, false, true, false}},
        {5, {true, false, true, false, true, true}},   {6, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(VuSixStateLevelTool::Profile(c.mode), c.profile) << c.mode;
}

// The press itself sends no dragging notification: it is the two moves that make the count two.
TEST_F(LevelToolFixture, NotificationsFollowTheMouse) {
    tool.SetMode(2);
    press(kP1);
    move({90, 200});
    move({80, 200});
    EXPECT_EQ(dragging.count(), 2);
    EXPECT_EQ(released.count(), 0);
    release({80, 200});
    EXPECT_EQ(released.count(), 1);
    // A move without the button down is no drag.
    move({60, 200});
    EXPECT_EQ(dragging.count(), 2);
}

// 1365 * 300 / 4095 = 100 and 2730 * 300 / 4095 = 200, so these values land exactly on the default
// points and convert back unchanged.
TEST_F(LevelToolFixture, ValuesPlacePointsAndPointsGiveValues) {
    tool.SetMode(6);
    tool.SetRange(4095, 4095);
    tool.SetValues(1365, 2730, 1365, 2730);
    EXPECT_EQ(tool.Point(1), kP1);
    EXPECT_EQ(tool.Point(2), kP2);
    EXPECT_NEAR(tool.ValueOf(1).x(), 1365, 1e-9);
    EXPECT_NEAR(tool.ValueOf(2).y(), 2730, 1e-9);
    // Truncated, not rounded: 4094 * 300 / 4095 = 299.93.
    tool.SetValues(4094, 4095, 0, 4094);
    EXPECT_EQ(tool.Point(1), QPoint(299, 300));
    EXPECT_EQ(tool.Point(2).y(), 0);
    // Another mode keeps its own points.
    tool.SetMode(5);
    EXPECT_EQ(tool.Point(1), kP1);
}

// Positions are clamped to 0 to 300 inclusive, one past the last pixel, in the free mode and in
// mode 6 alike.
TEST_F(LevelToolFixture, PointsStayInsideTheTool) {
    tool.SetMode(1);
    drag(kP1, {-50, 400});
    EXPECT_EQ(tool.Point(1), QPoint(0, 300));
    tool.SetMode(6);
    drag(kP2, {900, -20});
    EXPECT_EQ(tool.Point(2), QPoint(300, 0));
}

// Right moves the focused point by one pixel, and Shift with Left moves it by ten (200 to 190).
// Space passes the focus to point 2. Each step that moves a point counts as one drag and one
// release, which makes two of each here; Up and Space send nothing.
TEST_F(LevelToolFixture, KeysMoveTheFocusedPointAsADragWould) {
    tool.SetMode(2);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int focused;
        QPoint p1, p2;
    } steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 1, {101, 200}, kP2},
        {Qt::Key_Up, Qt::NoModifier, 1, {101, 200}, kP2}, // mode 2 has no Y
        {Qt::Key_Space, Qt::NoModifier, 2, {101, 200}, kP2},
        {Qt::Key_Left, Qt::ShiftModifier, 2, {101, 200}, {190, 100}},
    };
    for (const auto& s : steps) {
        QTest::keyClick(&tool, s.key, s.modifiers);
        EXPECT_EQ(tool.FocusedPoint(), s.focused) << s.key;
        EXPECT_EQ(tool.Point(1), s.p1) << s.key;
        EXPECT_EQ(tool.Point(2), s.p2) << s.key;
    }
    EXPECT_EQ(dragging.count(), 2);
    EXPECT_EQ(released.count(), 2);
    // Point 2 stops at point 1, as in a drag.
    for (int i = 0; i < 12; ++i) QTest::keyClick(&tool, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(tool.Point(2).x(), 101);
    // Mode 5 moves point 1 up; it has no point 2 to hand the focus to.
    tool.SetMode(5);
    EXPECT_EQ(tool.FocusedPoint(), 1);
    QTest::keyClick(&tool, Qt::Key_Space);
    QTest::keyClick(&tool, Qt::Key_Up);
    EXPECT_EQ(tool.FocusedPoint(), 1);
    EXPECT_EQ(tool.Point(1), kP1 - QPoint(0, 1));
}

// Colour names are compared as text, so a failure prints both colours in readable form; mode 0
// probes the face-less drawing.
TEST_F(LevelToolFixture, FacesDrawTheirCurves) {
    const QColor black(0, 0, 0), white(255, 255, 255), grey(128, 128, 128), red(255, 0, 0), green(0, 255, 0),
        yellow(255, 255, 0);
    const struct {
        int mode;
        QPoint at;
        QColor colour;
    } probes[] = {
        {0, {20, 150}, grey},    {0, {150, 150}, red}, // the identity line
        {1, {50, 150}, black},   {1, {100, 150}, red},    {1, {250, 150}, white},  {2, {150, 150}, white},
        {2, {200, 150}, green},  {2, {250, 150}, black},  {3, {150, 150}, yellow}, {3, {150, 100}, grey},
        {3, {250, 20}, white},   {4, {150, 150}, yellow}, {4, {150, 200}, grey},   {5, kP1, yellow},
        {5, {50, 250}, yellow},  {5, {250, 50}, yellow},  {5, {200, 150}, grey},   {6, kP2, yellow},
        {6, {150, 150}, yellow}, {6, {40, 40}, grey},
    };
    for (const auto& p : probes) {
        tool.SetMode(p.mode);
        EXPECT_EQ(pixel(p.at.x(), p.at.y()).name().toStdString(), p.colour.name().toStdString())
            << p.mode << " at " << p.at.x() << "," << p.at.y();
    }
}

// The tool spans 4095 values over 300 pixels, so dragging point 1 by 40 pixels to x 140 gives 140
// * 4095 / 300 = 1911.
TEST_F(LevelToolFixture, DescriptionReadsTheCurve) {
    tool.SetRange(4095, 4095);
    tool.SetMode(2);
    tool.SetValues(1000, 3000, 0, 0);
    EXPECT_TRUE(tool.accessibleDescription().startsWith("Dual threshold: white from 1000 to 3000"))
        << tool.accessibleDescription().toStdString();
    tool.SetMode(6);
    tool.SetValues(1365, 2730, 1365, 2730);
    EXPECT_TRUE(tool.accessibleDescription().contains("(1365, 1365) and (2730, 2730)"));
    drag(kP1, kP1 + QPoint(40, 0));
    EXPECT_TRUE(tool.accessibleDescription().contains("(1911, 1365)"))
        << tool.accessibleDescription().toStdString();
    EXPECT_FALSE(tool.accessibleName().isEmpty());
}

} // namespace
