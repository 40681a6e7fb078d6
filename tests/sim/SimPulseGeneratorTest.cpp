// The simulated pulse generator: started and stopped through its state
// register, it stops by itself after the counted pulses and runs on when
// continuous; its registers refuse values outside their limits.
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::sim;
using namespace tessel::sim::test;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kGranularity = 0x0534, kWidth = 0x0538, kPeriod = 0x053C, kCounter = 0x0540,
                   kState = 0x0544;

class PulseGeneratorTest : public ::testing::Test {
protected:
    PulseGeneratorTest() : camera(*FindModel("mono"), SimTime(0)), wire(camera) {}
    SimCamera camera;
    Driver wire;
};

} // namespace

TEST_F(PulseGeneratorTest, CountedPulsesStopTheGeneratorContinuousRunsOn) {
    const struct {
        const char* what;
        uint32_t granularity, period, counter;
        SimTime stillRunning, stopped; // after the start
    } cases[] = {
        // 5 pulses of 1000 µs.
        {"5 x 1000 x 1 µs", 0, 1000, 5, 4999us, 5000us},
        // 3 pulses of 20 units of 100 µs.
        {"3 x 20 x 100 µs", 2, 20, 3, 5999us, 6000us},
    };
    for (const auto& c : cases) {
        wire.now = 0s;
        ASSERT_EQ(wire.Write(kGranularity, c.granularity), Ack()) << c.what;
        ASSERT_EQ(wire.Write(kPeriod, c.period), Ack()) << c.what;
        ASSERT_EQ(wire.Write(kCounter, c.counter), Ack()) << c.what;
        wire.now = 1s;
        ASSERT_EQ(wire.Write(kState, 1), Ack()) << c.what;
        wire.now = 1s + c.stillRunning;
        EXPECT_EQ(wire.Value(kState), 1u) << c.what;
        wire.now = 1s + c.stopped;
        EXPECT_EQ(wire.Value(kState), 0u) << c.what;
    }
    // Continuous (bit 16 with a count of 5): runs until stopped.
    ASSERT_EQ(wire.Write(kCounter, 0x10005), Ack());
    ASSERT_EQ(wire.Write(kState, 1), Ack());
    wire.now += 1000s;
    EXPECT_EQ(wire.Value(kState), 1u);
    ASSERT_EQ(wire.Write(kState, 0), Ack());
    EXPECT_EQ(wire.Value(kState), 0u);
}

TEST_F(PulseGeneratorTest, ValuesOutsideTheLimitsAreRefused) {
    const struct {
        const char* what;
        uint16_t address;
        uint32_t value;
        Bytes answer;
    } cases[] = {
        {"width 0", kWidth, 0, Refused(kErrBelowMinimum)},
        {"period 0", kPeriod, 0, Refused(kErrBelowMinimum)},
        {"period beyond 24 bits", kPeriod, 0x1000000, Refused(kErrAboveMaximum)},
        {"counter 0", kCounter, 0, Refused(kErrBelowMinimum)},
        {"counter beyond bit 16", kCounter, 0x20000, Refused(kErrAboveMaximum)},
        {"granularity 4", kGranularity, 4, Refused(kErrAboveMaximum)},
        {"counter continuous with 5", kCounter, 0x10005, Ack()},
    };
    for (const auto& c : cases) EXPECT_EQ(wire.Write(c.address, c.value), c.answer) << c.what;
    EXPECT_EQ(wire.Value(kCounter), 0x10005u);
}
