// The colour camera's white balance: Once, Auto and the one-time analysis (7)
// set the coefficients from the scene; other modes keep what was written.
#include "sim/SimWhiteBalance.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::sim;
using namespace tessel::sim::test;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kMode = 0x0300, kRed = 0x0304, kGreen = 0x0308, kBlue = 0x030C;

class WhiteBalanceTest : public ::testing::Test {
protected:
    // The model name is looked up with FindModel and defaults to the colour model;
    // MonoWhiteBalanceTest passes "mono" to run the same checks on a camera without analysis.
    explicit WhiteBalanceTest(const char* model = "color")
        : camera(*FindModel(model), SimTime(0)), wire(camera) {}
    // Reads red, green and blue in the same order as scene(), so the two vectors compare element
    // by element.
    std::vector<uint32_t> coefficients() { return {wire.Value(kRed), wire.Value(kGreen), wire.Value(kBlue)}; }
    // The coefficients the camera is expected to find at time t, taken from SceneCoefficients and
    // narrowed to the register width.
    static std::vector<uint32_t> scene(SimTime t) {
        const WhiteBalanceCoefficients c = SceneCoefficients(t);
        return {uint32_t(c.red), uint32_t(c.green), uint32_t(c.blue)};
    }
    SimCamera camera;
    Driver wire;
};

class MonoWhiteBalanceTest : public WhiteBalanceTest {
protected:
    MonoWhiteBalanceTest() : WhiteBalanceTest("mono") {}
};

} // namespace

// The scene moves over time. At 0 it has red 300 and blue 420. After 64 steps of 50 ms (3.2 s) it
// has red 364 and blue 356. After 128 steps (6.4 s) red is back at 300.
TEST(SceneTest, DriftsBetweenWarmAndCool) {
    EXPECT_EQ(SceneCoefficients(0ms).red, 300);
    EXPECT_EQ(SceneCoefficients(0ms).blue, 420);
    EXPECT_EQ(SceneCoefficients(64 * 50ms).red, 364); // warmest
    EXPECT_EQ(SceneCoefficients(64 * 50ms).blue, 356);
    EXPECT_EQ(SceneCoefficients(128 * 50ms).red, 300); // and back
}

// Writing Once at 1 s takes the scene of that moment. At 2 s the scene differs, but the
// coefficients still read what was found at 1 s.
TEST_F(WhiteBalanceTest, OnceAnalysesWhenChosenAndThenKeeps) {
    wire.now = 1s;
    EXPECT_EQ(wire.Write(kMode, 1), Ack());
    EXPECT_EQ(wire.Value(kMode), 1u);
    const auto found = scene(1s);
    EXPECT_EQ(coefficients(), found);
    wire.now = 2s; // the scene has changed since
    ASSERT_NE(scene(2s), found);
    EXPECT_EQ(coefficients(), found);
}

// In Auto, each read gives the scene at the read time. Switching to Off freezes the coefficients
// where they were, so a read at 5 s gives the same values as the read just after the switch.
TEST_F(WhiteBalanceTest, AutoFollowsTheScene) {
    EXPECT_EQ(wire.Write(kMode, 2), Ack());
    for (SimTime t : {500ms, 1200ms, 2750ms}) {
        wire.now = t;
        EXPECT_EQ(coefficients(), scene(t));
    }
    EXPECT_EQ(wire.Write(kMode, 0), Ack()); // Off: the last coefficients stay
    const auto last = coefficients();
    wire.now = 5s;
    EXPECT_EQ(coefficients(), last);
}

// Each pass adds 700 ms, so the analysis runs at 0.7 s from Off and at 1.4 s from Manual. Writing
// 7 loads that moment's scene, but reading the mode back still gives the mode in force before the
// 7.
TEST_F(WhiteBalanceTest, AnalyzeSetsTheCoefficientsAndKeepsTheMode) {
    for (uint32_t mode : {0u, 3u}) {
        EXPECT_EQ(wire.Write(kMode, mode), Ack());
        wire.now += 700ms;
        EXPECT_EQ(wire.Write(kMode, 7), Ack());
        EXPECT_EQ(wire.Value(kMode), mode);
        EXPECT_EQ(coefficients(), scene(wire.now)) << mode;
    }
}

// Each refused code leaves the mode register at its starting value of 0.
TEST_F(WhiteBalanceTest, ModesBetweenManualAndAnalyzeAreRefused) {
    for (uint32_t mode : {4u, 5u, 6u}) {
        EXPECT_EQ(wire.Write(kMode, mode), Refused(kErrAboveMaximum)) << mode;
        EXPECT_EQ(wire.Value(kMode), 0u);
    }
}

TEST_F(WhiteBalanceTest, ManualCoefficientsAreKept) {
    EXPECT_EQ(wire.Write(kMode, 3), Ack());
    EXPECT_EQ(wire.Write(kRed, 1000), Ack());
    wire.now = 3s;
    EXPECT_EQ(wire.Value(kRed), 1000u);
}

// On the mono model, 7 is still acknowledged, but the coefficients stay at 255 each instead of
// following the scene.
TEST_F(MonoWhiteBalanceTest, NoAnalysis) {
    wire.now = 1s;
    EXPECT_EQ(wire.Write(kMode, 7), Ack());
    EXPECT_EQ(coefficients(), (std::vector<uint32_t>{255, 255, 255}));
}
