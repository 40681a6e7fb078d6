// The camera operations the main window and the command-line tool share: the
// soft reset, the save to the factory space and the firmware version text.
#include "link/CameraOps.h"
#include "model/RegisterFiles.h"
#include "tests/link/LinkTestSupport.h"

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

using namespace tessel::link;
using Frame = std::vector<uint8_t>;

// Identity parameters are added before Open and the supervisor and save parameters after it. The
// frames are cleared last, so each test sees only the traffic it causes itself.
class CameraOps : public ::testing::Test, public LinkFixture {
protected:
    void SetUp() override {
        AddIdentityParams(*link);
        ASSERT_EQ(Open(), 0);
        AddBoundParam(*link, {.name = "SUPERVISOR_MODE", .address = kSupervisorRegister});
        AddBoundParam(*link, {.name = "SaveToFactory", .address = 0x6020, .access = KivAccess_Command});
        camera.frames.clear();
    }
};

TEST_F(CameraOps, SoftResetSendsTheResetCodeAndWaitsForTheRestart) {
    // The sleep total is sampled first, so only the delay of this reset is measured.
    const auto slept = clock.slept;
    // The code starts at 0xFF, so the test shows that SoftResetCamera writes it on success (0) and
    // on refusal (7).
    uint8_t code = 0xFF;
    EXPECT_EQ(SoftResetCamera(*link, code), 0);
    EXPECT_EQ(code, 0);
    // Exactly one 7-byte write frame is sent: the write code, two address bytes, then four value
    // bytes with the high byte first.
    EXPECT_EQ(camera.frames, (std::vector<Frame>{{0x57, 0x60, 0x1C, 0xDE, 0xAD, 0xBE, 0xEF}}));
    EXPECT_GE(clock.slept - slept, std::chrono::milliseconds(kSoftResetDelayMs));

    // The fake answers a refused address with 0x15 and this code. SoftResetCamera hands the code
    // back in `code` and returns kRefused.
    camera.refuse[kSoftResetRegister] = 7;
    EXPECT_EQ(SoftResetCamera(*link, code), kRefused);
    EXPECT_EQ(code, 7);
}

TEST_F(CameraOps, FactorySaveLeavesSupervisorModeWhateverHappened) {
    struct Case {
        const char* what;
        std::map<uint16_t, uint8_t> refuse;
        FactorySaveStep failed;
        std::vector<std::pair<uint16_t, uint32_t>> writes; // as the camera received them
    };
    // Once supervisor mode is entered, the final write of 0 to the supervisor register follows
    // even when the save is refused. A refused entry stops before the save is sent.
    const Case cases[] = {
        {"all accepted",
         {},
         FactorySaveStep::None,
         {{kSupervisorRegister, kSupervisorAccessCode}, {0x6020, 0}, {kSupervisorRegister, 0}}},
        {"save refused",
         {{0x6020, 7}},
         FactorySaveStep::Save,
         {{kSupervisorRegister, kSupervisorAccessCode}, {0x6020, 0}, {kSupervisorRegister, 0}}},
        {"supervisor mode refused: nothing more",
         {{kSupervisorRegister, 7}},
         FactorySaveStep::EnterSupervisor,
         {{kSupervisorRegister, kSupervisorAccessCode}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusals and the frames are reset for each case, so one case's refusals cannot leak
        // into the next.
        camera.refuse = c.refuse;
        camera.frames.clear();
        const FactorySaveOutcome outcome = SaveToFactorySpace(*link);
        EXPECT_EQ(outcome.failed, c.failed);
        // The result is zero exactly when no step failed.
        EXPECT_EQ(outcome.result == 0, c.failed == FactorySaveStep::None);
        EXPECT_EQ(camera.Writes(), c.writes);
    }
}

// The low three bytes of major print as dotted two-digit hex pairs, and the top byte chooses the
// words after them (0x00 adds none). Build is the low two bytes of minor, so 0xFFFF0A0B gives
// "0A.0B".
TEST(FirmwareText, KindSensorVersionAndBuild) {
    struct Case {
        uint32_t major, minor;
        const char* text;
        const char* build;
    };
    const Case cases[] = {
        {0xAB010203, 0x0405, "01.02.03 Application Mono", "04.05"},
        {0xFC020100, 0xFFFF0A0B, "02.01.00 Factory Color", "0A.0B"},
        {0xC0000001, 0, "00.00.01 Custom", "00.00"},
        {0x0B123456, 0, "12.34.56 Mono", "00.00"},
        {0x00010203, 0, "01.02.03", "00.00"},
    };
    for (const Case& c : cases) {
        const FirmwareVersion fw = DescribeFirmware(c.major, c.minor);
        EXPECT_EQ(fw.Text(), c.text);
        EXPECT_EQ(fw.build, c.build);
    }
}

} // namespace
} // namespace tessel::test
