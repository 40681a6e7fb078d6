// The simulated camera's tap balance: the gain it reports for tap 2 in each
// mode, across the frame counter's wrap, codes beyond the modes, and the
// reload of the analog front end's defaults.
#include "sim/SimTapBalance.h"
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::sim;
using namespace tessel::sim::test;

namespace {

class TapBalanceTest : public ::testing::Test {
protected:
    TapBalanceTest() : camera(*FindModel("mono"), SimTime(0)), wire(camera) {}

    uint16_t address(const char* path) { return camera.FindField(path)->address; }
    int64_t field(const char* path) { return camera.Field(path, wire.now).value(); }
    // Writes a field's value as its whole register; returns the answer.
    Bytes set(const char* path, int64_t value) {
        const FieldDef* f = camera.FindField(path);
        return wire.Write(f->address, f->Encode(value));
    }
    void frames(int64_t n) { wire.now += n * std::chrono::microseconds(camera.FrameTimeUs()); }
    int64_t reported() { return field("AGC_GAIN"); }

    SimCamera camera;
    Driver wire;
    static constexpr const char* kGain1 = "Analog[0]/GainChannel[1]";
    static constexpr const char* kGain2 = "Analog[0]/GainChannel[2]";
};

} // namespace

TEST_F(TapBalanceTest, AutoFollowsTapOneAndStaysInTheGainRange) {
    ASSERT_EQ(set(kGain2, 100), Ack());
    ASSERT_EQ(set("TapBalance", 1), Ack());
    const struct {
        int64_t gain1, reported;
    } cases[] = {{300, 300 + kTapMismatch}, {0, kTapMismatch}, {1020, 1023}};
    for (const auto& c : cases) {
        ASSERT_EQ(set(kGain1, c.gain1), Ack());
        EXPECT_EQ(reported(), c.reported) << c.gain1;
    }
    // Off gives the status back to the automatic gain control (off: 0).
    ASSERT_EQ(set("TapBalance", 0), Ack());
    EXPECT_EQ(reported(), 0);
}

TEST_F(TapBalanceTest, OnceMeasuresOverTheCounterWrapThenHolds) {
    frames(65530); // six frames before the frame number wraps to 0
    ASSERT_EQ(field("Cam_Frm_Nmb"), 65530);
    ASSERT_EQ(set(kGain1, 300), Ack());
    ASSERT_EQ(set(kGain2, 100), Ack());
    ASSERT_EQ(set("TapBalance", 2), Ack());
    frames(kBalanceFrames - 1);
    EXPECT_EQ(reported(), 100) << "still measuring: tap 2 as it is";
    frames(1);
    EXPECT_EQ(field("Cam_Frm_Nmb"), (65530 + kBalanceFrames) % 0x10000);
    EXPECT_EQ(reported(), 300 + kTapMismatch);
    // The result stands while tap 1 moves, in Once and in Static.
    ASSERT_EQ(set(kGain1, 500), Ack());
    frames(100);
    EXPECT_EQ(reported(), 300 + kTapMismatch);
    ASSERT_EQ(set("TapBalance", 3), Ack());
    EXPECT_EQ(reported(), 300 + kTapMismatch);
}

TEST_F(TapBalanceTest, StaticWithoutAResultReportsTapTwo) {
    ASSERT_EQ(set(kGain2, 222), Ack());
    ASSERT_EQ(set("TapBalance", 3), Ack());
    EXPECT_EQ(reported(), 222);
}

TEST_F(TapBalanceTest, CodesBeyondStaticBalanceNothing) {
    ASSERT_EQ(set(kGain1, 300), Ack());
    ASSERT_EQ(set(kGain2, 100), Ack());
    for (int64_t code : {4, 7}) {
        ASSERT_EQ(set("TapBalance", code), Ack()) << code; // the register keeps any code of its mask
        EXPECT_EQ(reported(), 0) << code;
    }
}

TEST_F(TapBalanceTest, LoadDefaultAfeRestoresTheAnalogFrontEndOnly) {
    const struct {
        const char* path;
        int64_t changed, restored;
    } cases[] = {
        {"PreAmpGain", 3, 1},
        {kGain1, 500, 0},
        {kGain2, 600, 0},
        {"Analog[0]/OffsetChannel[1]", 10, 64},
        {"Digital[1]/GainChannel[1]", 7, 7}, // digital gain is no part of the front end
    };
    for (const auto& c : cases) ASSERT_EQ(set(c.path, c.changed), Ack()) << c.path;
    ASSERT_EQ(wire.Write(reg::kLoadDefaultAfe, 1), Ack());
    for (const auto& c : cases) EXPECT_EQ(field(c.path), c.restored) << c.path;
}
