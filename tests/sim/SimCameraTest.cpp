// The simulated camera's protocol, register map, settings spaces, live status
// and flash, driven byte by byte.
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::sim;
using namespace tessel::sim::test;
using namespace std::chrono_literals;

namespace {

class CameraTest : public ::testing::Test {
protected:
    explicit CameraTest(const char* model = "mono") : camera(*FindModel(model), SimTime(0)), wire(camera) {}
    SimCamera camera;
    Driver wire;
};

class SdiCameraTest : public CameraTest {
protected:
    SdiCameraTest() : CameraTest("sdi") {}
};

} // namespace

TEST_F(CameraTest, PingAndIdentityTexts) {
    EXPECT_EQ(wire.Read(reg::kPing), AckValue(kPingValue));
    // The model name travels in reading order: first character first.
    std::string name;
    for (uint16_t a = 0x702C; a <= 0x7038; a += 4) name += UnpackText(wire.Value(a));
    EXPECT_EQ(name, "TKA-V0707M-2001");
    EXPECT_EQ(wire.Read(0x702C), AckValue(0x544B412D)); // "TKA-"
    EXPECT_EQ(UnpackText(wire.Value(0x7014)) + UnpackText(wire.Value(0x7018)), "M1000001");
    EXPECT_EQ(wire.Value(reg::kFwMajor), 0xAB010203u);
}

TEST_F(SdiCameraTest, UsesTheSdiDocumentAndNames) {
    std::string name;
    for (uint16_t a = 0x702C; a <= 0x7038; a += 4) name += UnpackText(wire.Value(a));
    EXPECT_EQ(name, "TKQ-S2100C-4003");
    EXPECT_EQ(wire.Value(0x060C), 0u);                         // SDI_Format_Sel exists only in 171
    EXPECT_EQ(wire.Read(0x0508), Refused(kErrInvalidCommand)); // no trigger registers in 171
    EXPECT_EQ(wire.Value(0x60A4) >> 16, 1936u);
}

TEST_F(CameraTest, WritesAreCheckedAgainstTheFieldLimits) {
    struct Case {
        const char* what;
        uint16_t address;
        uint32_t value;
        Bytes answer;
    } cases[] = {
        {"exposure in range", 0x054C, 8000, Ack()},
        {"exposure below its min 1", 0x054C, 0, Refused(kErrBelowMinimum)},
        {"area width above max 648", 0x0220, 649, Refused(kErrAboveMaximum)},
        {"depth: highest label id", 0x0100, 4, Ack()},
        {"depth: beyond the labels", 0x0100, 5, Refused(kErrAboveMaximum)},
        {"data shift -3 in sign and magnitude", 0x0104, 0x0B, Ack()},
        {"data shift: minus zero", 0x0104, 0x08, Ack()},
        {"digital gain: shared limits 0..20", 0x0184, 21, Refused(kErrAboveMaximum)},
        {"no field limits: the mask", 0x0110, 7, Ack()},
        {"bits outside the field are ignored", 0x0110, 0x17, Ack()},
        {"area 8 enable max 6", 0x021C, 7, Refused(kErrAboveMaximum)},
        {"pulse count min 1", 0x0540, 0, Refused(kErrBelowMinimum)},
        {"read-only temperature", reg::kTemperature, 10, Refused(kErrNotSupported)},
        {"read-only ping", reg::kPing, kPingValue, Refused(kErrNotSupported)},
        {"read-only current size", 0x60B0, 0, Refused(kErrNotSupported)},
        {"read-only firmware version", reg::kFwMajor, 0, Refused(kErrNotSupported)},
        {"flash control without supervisor", reg::kParamFlashControl, 0x01050000, Refused(kErrSupervisor)},
        {"register file marker without supervisor", reg::kRegisterFileMarker, 1, Refused(kErrSupervisor)},
        {"save to factory without supervisor", reg::kSaveToFactory, 0, Refused(kErrSupervisor)},
        {"manufacturing space without supervisor", 0x703C, 5, Refused(kErrSupervisor)},
        {"unknown address", 0x0FF0, 0, Refused(kErrInvalidCommand)},
        {"boot from a fourth space", reg::kBootFrom, 3, Refused(kErrAboveMaximum)},
        {"baud-rate index beyond the list", reg::kBaudRates, 5, Refused(kErrAboveMaximum)},
    };
    for (const Case& c : cases) EXPECT_EQ(wire.Write(c.address, c.value), c.answer) << c.what;
    EXPECT_EQ(wire.Value(0x054C), 8000u);
    EXPECT_EQ(wire.Value(0x0104), 0x08u);
    EXPECT_EQ(wire.Value(0x0110), 7u) << "only the field's bits are kept";
}

TEST_F(CameraTest, UnknownFirstByteAndReadOfUnknownAddress) {
    EXPECT_EQ(wire.Send({0x41}), Refused(kErrInvalidCommand));
    EXPECT_EQ(wire.Read(0x0FF0), Refused(kErrInvalidCommand));
    EXPECT_EQ(wire.Read(reg::kPing), AckValue(kPingValue)) << "the camera is in step again";
}

TEST_F(CameraTest, SupervisorModeOpensTheGatedRegisters) {
    wire.Supervisor(true);
    EXPECT_TRUE(camera.Supervisor());
    EXPECT_EQ(wire.Write(reg::kRegisterFileMarker, 1), Ack());
    EXPECT_EQ(wire.Write(0x703C, 5), Ack());
    wire.Write(reg::kSupervisor, 0x12345678);
    EXPECT_FALSE(camera.Supervisor()) << "only the access code opens it";
    EXPECT_EQ(wire.Write(reg::kRegisterFileMarker, 0), Refused(kErrSupervisor));
}

TEST_F(CameraTest, PartialFrameIsDroppedAfterSilence) {
    EXPECT_TRUE(wire.Send({kWriteFrame, 0x05, 0x4C, 0x00}).empty());
    wire.now = 99ms;
    Bytes out;
    camera.Idle(wire.now, out);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(camera.NextDeadline(), SimTime(100ms));
    wire.now = 150ms;
    // The next byte first ends the stale frame, then starts a new one.
    EXPECT_EQ(wire.Read(reg::kPing), Bytes({kRefusal, kErrTimeout, kAck, 0x76, 0x54, 0x32, 0x10}));
    camera.Options().answerTimeout = false;
    wire.Send({kReadFrame});
    wire.now = 300ms;
    EXPECT_EQ(wire.Read(reg::kPing), AckValue(kPingValue));
}
