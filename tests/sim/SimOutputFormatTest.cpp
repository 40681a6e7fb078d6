// The simulated camera's data output: line and frame valid sizes, and the
// tap mode and flat-field writes the model refuses.
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

namespace tessel::sim::test {
namespace {

constexpr uint16_t kTapMode = 0x0108, kFfc = 0x0128;
constexpr uint16_t kLval = 0x60A4, kFval = 0x60A8, kSpeed = 0x0608;

TEST(SimOutputFormat, ValidSizesFollowTheSpeedAndTheImage) {
    SimCamera camera(*FindModel("mono"), SimTime(0));
    Driver wire(camera);
    EXPECT_EQ(wire.Value(kLval), 648u << 16 | 640u);
    EXPECT_EQ(wire.Value(kFval), 488u << 16 | 480u);

    wire.Write(kSpeed, 1); // fast: half of the 8 extra columns
    EXPECT_EQ(wire.Value(kLval), 644u << 16 | 640u);
    EXPECT_EQ(wire.Value(kFval), 488u << 16 | 480u) << "the frame does not depend on the speed";

    wire.Write(0x0220, 320); // master area 320 x 240
    wire.Write(0x0260, 240);
    wire.Write(0x0200, 1);
    EXPECT_EQ(wire.Value(kLval), 644u << 16 | 320u);
    EXPECT_EQ(wire.Value(kFval), 488u << 16 | 240u);
    wire.Write(kSpeed, 0);
    EXPECT_EQ(wire.Value(kLval), 648u << 16 | 320u);
}

TEST(SimOutputFormat, WritesTheModelDoesNotOfferAreRefused) {
    struct Case {
        const char* model;
        uint16_t address;
        uint32_t value;
        Bytes answer;
    };
    const Case cases[] = {
        {"mono", kTapMode, 2, Refused(kErrAboveMaximum)}, // quad on a two-tap sensor
        {"mono", kTapMode, 0, Ack()},
        {"wide", kTapMode, 2, Ack()},
        {"sdi", kFfc, 1, Refused(kErrNotSupported)}, // no flat-field correction
        {"sdi", kFfc, 0, Ack()},
        {"mono", kFfc, 1, Ack()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.model << " 0x" << std::hex << c.address << " = " << c.value);
        SimCamera camera(*FindModel(c.model), SimTime(0));
        Driver wire(camera);
        uint32_t old = wire.Value(c.address);
        EXPECT_EQ(wire.Write(c.address, c.value), c.answer);
        EXPECT_EQ(wire.Value(c.address), c.answer == Ack() ? c.value : old);
    }
}

} // namespace
} // namespace tessel::sim::test
