// The simulated camera's protocol, register map, settings spaces, live status
// and flash, driven byte by byte.
#include "sim/SimCamera.h"
#include "link/ModelCodes.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessel::sim;
using namespace tessel::sim::test;
using namespace std::chrono_literals;

namespace {

// Fixture pairing a SimCamera for the named model at time zero with a Driver bound to it. The
// result of FindModel is dereferenced, so the name must be one that FindModel knows.
class CameraTest : public ::testing::Test {
protected:
    // The camera is declared before wire, so it is built first and is already complete when the
    // Driver binds to it.
    explicit CameraTest(const char* model = "mono") : camera(*FindModel(model), SimTime(0)), wire(camera) {}
    SimCamera camera;
    Driver wire;
};

// The same fixture, but built on the "sdi" model, which uses register document 171 and has its own
// identity texts.
class SdiCameraTest : public CameraTest {
protected:
    SdiCameraTest() : CameraTest("sdi") {}
};

} // namespace

TEST_F(CameraTest, PingAndIdentityTexts) {
    // A ping answers with an acknowledgement followed by the four bytes of kPingValue.
    EXPECT_EQ(wire.Read(reg::kPing), AckValue(kPingValue));
    // The model name travels in reading order: first character first.
    std::string name;
    // The loop visits 0x702C, 0x7030, 0x7034 and 0x7038. UnpackText turns each 32-bit value into
    // its characters, and appending them in address order rebuilds the model name.
    for (uint16_t a = 0x702C; a <= 0x7038; a += 4) name += UnpackText(wire.Value(a));
    EXPECT_EQ(name, "TKA-V0707M-2001");
    EXPECT_EQ(wire.Read(0x702C), AckValue(0x544B412D)); // "TKA-"
    // The serial number is split over two registers, 0x7014 then 0x7018, and joined in that order.
    EXPECT_EQ(UnpackText(wire.Value(0x7014)) + UnpackText(wire.Value(0x7018)), "M1000001");
    EXPECT_EQ(wire.Value(reg::kFwMajor), 0xAB010203u);
}

TEST_F(SdiCameraTest, UsesTheSdiDocumentAndNames) {
    std::string name;
    for (uint16_t a = 0x702C; a <= 0x7038; a += 4) name += UnpackText(wire.Value(a));
    EXPECT_EQ(name, "TKQ-S2100C-4003");
    EXPECT_EQ(wire.Value(0x060C), 0u);                         // SDI_Format_Sel exists only in 171
    // A read of an address that the SDI document lacks is refused as an invalid command, the same
    // as an unknown address on any model.
    EXPECT_EQ(wire.Read(0x0508), Refused(kErrInvalidCommand)); // no trigger registers in 171
    // The top 16 bits of the line-valid status hold the total line length. The SDI model gives
    // 1936 here, against 648 for the mono model.
    EXPECT_EQ(wire.Value(0x60A4) >> 16, 1936u);
}

// Each case is written over the wire and its answer is compared exactly. The streamed text names
// the failing case.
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
        {"bits outside every field", 0x0110, 0x17, Refused(kErrAboveMaximum)},
        {"two fields sharing a register", 0x0524, 0x3, Ack()},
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
    // The cases run in table order against one camera, so the checks that follow see the combined
    // effect of every acknowledged write.
    for (const Case& c : cases) EXPECT_EQ(wire.Write(c.address, c.value), c.answer) << c.what;
    // Only acknowledged writes stick. 0x054C keeps 8000 because the write of 0 was refused. 0x0104
    // ends at 0x08, the later of its two acknowledged writes. 0x0110 keeps 7 because 0x17 sets a
    // bit outside every field and was refused.
    EXPECT_EQ(wire.Value(0x054C), 8000u);
    EXPECT_EQ(wire.Value(0x0104), 0x08u);
    EXPECT_EQ(wire.Value(0x0110), 7u);
}

TEST_F(CameraTest, UnknownFirstByteAndReadOfUnknownAddress) {
    // A first byte that starts no known frame is refused at once, and no partial frame is left
    // waiting.
    EXPECT_EQ(wire.Send({0x41}), Refused(kErrInvalidCommand));
    EXPECT_EQ(wire.Read(0x0FF0), Refused(kErrInvalidCommand));
    // A normal answer right after the refusal shows that the next byte is parsed as the start of a
    // fresh frame.
    EXPECT_EQ(wire.Read(reg::kPing), AckValue(kPingValue)) << "the camera is in step again";
}

TEST_F(CameraTest, SupervisorModeOpensTheGatedRegisters) {
    wire.Supervisor(true);
    EXPECT_TRUE(camera.Supervisor());
    EXPECT_EQ(wire.Write(reg::kRegisterFileMarker, 1), Ack());
    EXPECT_EQ(wire.Write(0x703C, 5), Ack());
    // Writing any value other than the access code to the supervisor register closes supervisor
    // mode again. The gated register is refused once more afterwards.
    wire.Write(reg::kSupervisor, 0x12345678);
    EXPECT_FALSE(camera.Supervisor()) << "only the access code opens it";
    EXPECT_EQ(wire.Write(reg::kRegisterFileMarker, 0), Refused(kErrSupervisor));
}

TEST_F(CameraTest, PartialFrameIsDroppedAfterSilence) {
    // Four bytes are only part of a write frame, so the camera buffers them and gives no answer
    // yet.
    EXPECT_TRUE(wire.Send({kWriteFrame, 0x05, 0x4C, 0x00}).empty());
    wire.now = 99ms;
    Bytes out;
    // At 99 ms the silence window has not run out, so Idle emits nothing. The deadline lies 100 ms
    // after the last byte, which arrived at time zero.
    camera.Idle(wire.now, out);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(camera.NextDeadline(), SimTime(100ms));
    // Time jumps past the deadline without a call to Idle. The stale frame is therefore settled
    // only when the next byte arrives: first a timeout refusal, then the ping answer in the same
    // output.
    wire.now = 150ms;
    // The next byte first ends the stale frame, then starts a new one.
    EXPECT_EQ(wire.Read(reg::kPing), Bytes({kRefusal, kErrTimeout, kAck, 0x76, 0x54, 0x32, 0x10}));
    // With answerTimeout off, a stale frame is dropped without a refusal. The lone read byte sent
    // at 150 ms is silently discarded by 300 ms, and only the ping answer comes back.
    camera.Options().answerTimeout = false;
    wire.Send({kReadFrame});
    wire.now = 300ms;
    EXPECT_EQ(wire.Read(reg::kPing), AckValue(kPingValue));
}

TEST_F(CameraTest, SettingsSpacesAndBootSource) {
    const uint16_t exposure = 0x054C; // a workspace register, default 5000
    wire.Write(exposure, 8000);
    EXPECT_EQ(wire.Write(reg::kSaveToU1, 0), Ack());
    wire.Write(exposure, 7000);
    EXPECT_EQ(wire.Write(reg::kSaveToU2, 0), Ack());
    // Loading User1 brings back the 8000 saved before the workspace was changed to 7000.
    EXPECT_EQ(wire.Write(reg::kLoadFromU1, 0), Ack());
    EXPECT_EQ(wire.Value(exposure), 8000u);
    // Loading the factory space restores the model default of 5000. User2 still holds the 7000
    // that was saved into it.
    EXPECT_EQ(wire.Write(reg::kLoadFromFactory, 0), Ack());
    EXPECT_EQ(wire.Value(exposure), 5000u);
    EXPECT_EQ(camera.SpaceValues(Space::User2).at(exposure), 7000u);

    // Saving the factory space needs supervisor mode.
    wire.Write(exposure, 6000);
    // Saving to the factory space is the one save that needs supervisor mode. Without it the
    // workspace value of 6000 is not stored.
    EXPECT_EQ(wire.Write(reg::kSaveToFactory, 0), Refused(kErrSupervisor));
    wire.Supervisor(true);
    EXPECT_EQ(wire.Write(reg::kSaveToFactory, 0), Ack());
    EXPECT_EQ(camera.SpaceValues(Space::Factory).at(exposure), 6000u);

    // The camera's rate and the command registers are no workspace registers.
    EXPECT_FALSE(camera.SpaceValues(Space::Factory).count(reg::kBaudRates));
    EXPECT_FALSE(camera.SpaceValues(Space::Factory).count(reg::kBootFrom));
}

TEST_F(CameraTest, SoftResetReloadsTheBootSpaceAfterAnswering) {
    const uint16_t exposure = 0x054C;
    wire.Write(exposure, 8000);
    wire.Write(reg::kSaveToU2, 0);
    // Boot from space 2, which is User2. It holds the 8000 saved just before.
    EXPECT_EQ(wire.Write(reg::kBootFrom, 2), Ack());
    wire.Write(exposure, 100);
    // Supervisor mode is switched on here only so that the reset's effect on it can be checked at
    // the end. The factory load works without it.
    wire.Supervisor(true);
    wire.Write(reg::kLoadFromFactory, 0);

    // A value of 1 fits the field and is acknowledged, but it triggers no reset. The 5000 read
    // next is what the factory load put there, not a reload from User2.
    EXPECT_EQ(wire.Write(reg::kSoftReset, 1), Ack()) << "inside the field, but not the reset code";
    EXPECT_EQ(wire.Value(exposure), 5000u);
    EXPECT_EQ(wire.Write(reg::kSoftReset, 2), Refused(kErrAboveMaximum));
    wire.Write(exposure, 100);
    // Only kSoftResetCode resets the camera. The answer comes first, then the boot space User2
    // reloads: 8000 returns, BootFrom stays 2 and supervisor mode closes.
    EXPECT_EQ(wire.Write(reg::kSoftReset, kSoftResetCode), Ack());
    EXPECT_EQ(wire.Value(exposure), 8000u);
    EXPECT_EQ(wire.Value(reg::kBootFrom), 2u);
    EXPECT_FALSE(camera.Supervisor()) << "a reset leaves supervisor mode";
}

TEST_F(CameraTest, ManufacturingSpaceKeepsOnlyWhatWasSaved) {
    // 0x703C lives in the manufacturing space, which is written only through supervisor mode.
    const uint16_t vsub = 0x703C; // default 32768
    wire.Supervisor(true);
    wire.Write(vsub, 100);
    // A reset without a save loses the write, and the register falls back to its default of 32768.
    wire.Write(reg::kSoftReset, kSoftResetCode);
    EXPECT_EQ(wire.Value(vsub), 32768u);
    // Supervisor mode must be reopened because the reset left it.
    wire.Supervisor(true);
    wire.Write(vsub, 100);
    // Saving to the manufacturing space makes 100 survive the following reset.
    EXPECT_EQ(wire.Write(reg::kSaveToMfg, 0), Ack());
    wire.Write(reg::kSoftReset, kSoftResetCode);
    EXPECT_EQ(wire.Value(vsub), 100u);
}

TEST_F(CameraTest, LoadDefaultAfeRestoresTheFrontEnd) {
    wire.Write(0x0004, 500); // analog gain, tap 1
    wire.Write(0x0100, 2);   // depth: not in the front end
    // Only front-end registers go back to their defaults. Analog gain returns to 0, while depth
    // keeps the 2 written before.
    EXPECT_EQ(wire.Write(reg::kLoadDefaultAfe, 1), Ack());
    EXPECT_EQ(wire.Value(0x0004), 0u);
    EXPECT_EQ(wire.Value(0x0100), 2u);
}

TEST_F(CameraTest, LiveStatusFollowsSettingsAndTime) {
    const uint16_t exposure = 0x054C, frameCounter = 0x6098;
    // 9760 us readout, 5000 us exposure: the readout sets the pace.
    EXPECT_EQ(wire.Value(0x60A0), 9760u);
    EXPECT_EQ(wire.Value(0x609C), 5000u);
    wire.now = 1s;
    // 1 s divided by 9.76 ms is 102.46, and only whole frames are counted, giving 102.
    EXPECT_EQ(wire.Value(frameCounter), 102u); // 1 s / 9.76 ms
    wire.Write(exposure, 20000);
    EXPECT_EQ(wire.Value(0x609C), 20000u);
    // Exposure of 20000 us now exceeds the 9760 us readout, so the frame time becomes 20000 us.
    EXPECT_EQ(wire.Value(0x60A0), 20000u);
    wire.now = 2s;
    // The counter adds up history rather than recomputing from the current period. It has 102
    // frames at 1 s, plus 50 frames of 20 ms in the next second, making 152.
    EXPECT_EQ(wire.Value(frameCounter), 152u) << "the earlier frames keep their old frame time";
    wire.Write(0x055C, 40000); // frame time
    wire.Write(0x0554, 1);     // frame time enable
    // With the frame-time enable set, the programmed 40000 us becomes the period reported in
    // 0x60A0.
    EXPECT_EQ(wire.Value(0x60A0), 40000u);
    wire.now = 1000s;
    // From 2 s to 1000 s is 998 s at 25 frames per second, so 152 + 24950 = 25102. That is still
    // below 65536, so here the modulo leaves the value unchanged.
    EXPECT_EQ(wire.Value(frameCounter), (152u + 998u * 25u) % 65536u) << "the counter is 16 bits wide";

    // Image size: the master area, then binning.
    EXPECT_EQ(wire.Value(0x60B0), 480u << 16 | 640u);
    wire.Write(0x0220, 320);
    wire.Write(0x0260, 240);
    // With 0x0200 set to 1, the 320 by 240 master area takes effect.
    wire.Write(0x0200, 1);
    wire.Write(0x05B0, 1); // horizontal binning 2x: the area is in binned pixels
    // At 2x horizontal binning the area is counted in binned pixels, so the image stays 320 wide.
    // The line-valid total stays 648 while 320 of its pixels are valid.
    EXPECT_EQ(wire.Value(0x60B0), 240u << 16 | 320u);
    EXPECT_EQ(wire.Value(0x60A4), 648u << 16 | 320u);
    wire.Write(0x05B0, 3); // 4x: the image is narrower than the area
    // At 4x binning the width halves again, from 320 to 160. The frame-valid register still
    // reports a total of 488 with 240 valid lines.
    EXPECT_EQ(wire.Value(0x60B0), 240u << 16 | 160u);
    EXPECT_EQ(wire.Value(0x60A8), 488u << 16 | 240u);
}

TEST_F(CameraTest, TemperatureDriftsSlowlyUpwards) {
    auto degrees = [&](SimTime t) {
        wire.now = t;
        // The low 10 bits count quarter degrees, so a raw value of 120 reads as 30.0.
        return (wire.Value(reg::kTemperature) & 0x3FF) * 0.25;
    };
    const double cold = degrees(0s);
    EXPECT_NEAR(cold, 30.0, 0.5);
    // Within the first second the reading moves by at most half a degree. Only over an hour does
    // it climb into the 40 to 43 degree band.
    EXPECT_LE(std::abs(degrees(1s) - cold), 0.5);
    EXPECT_GT(degrees(3600s), 40.0);
    EXPECT_LT(degrees(3600s), 43.0);
}

TEST_F(CameraTest, StatusRegistersReportTheModel) {
    // Each limit register packs the maximum into the upper 16 bits and the minimum into the lower
    // 16 bits.
    EXPECT_EQ(wire.Value(0x6080), 640u << 16 | 16u); // width max / min
    EXPECT_EQ(wire.Value(0x6084), 480u << 16 | 8u);
    // A second camera is queried with Peek at an explicit time, without any Driver or wire
    // traffic.
    SimCamera wide(*FindModel("wide"), SimTime(0));
    EXPECT_EQ(wide.Peek(0x60A4, SimTime(0)) >> 16, 8016u);
    EXPECT_EQ(wide.Peek(0x6080, SimTime(0)) >> 16, 8000u);
}

namespace {

// Flash work: supervisor mode on, helpers for the control, status and data registers.
class FlashTest : public CameraTest {
protected:
    // Flash control writes need supervisor mode, so every flash test starts with it switched on.
    FlashTest() { wire.Supervisor(true); }
    Bytes Param(uint8_t command, uint32_t address) {
        // The control word puts the command in the top byte and the flash address in the lower 24
        // bits. Bits 16 to 23 select the sector, so 0x050000 is sector 5.
        return wire.Write(reg::kParamFlashControl, uint32_t{command} << 24 | address);
    }
    Bytes Config(uint8_t command, uint32_t address) {
        return wire.Write(reg::kConfigFlashControl, uint32_t{command} << 24 | address);
    }
    uint32_t ParamStatus() { return wire.Value(reg::kParamFlashStatus); }
    uint32_t ConfigStatus() { return wire.Value(reg::kConfigFlashStatus); }
    uint32_t ParamWord(uint32_t address) {
        // The read command must come first. The data register then holds the word at that address.
        Param(kFlashRead, address);
        return wire.Value(reg::kParamFlashData);
    }
    static Bytes Page(uint8_t first) {
        Bytes page(256);
        // Bytes count up from first and wrap through uint8_t. For example, Page(0x10) ends with
        // 0x0C, 0x0D, 0x0E and 0x0F at offsets 252 to 255.
        for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(first + i);
        return page;
    }
};

} // namespace

TEST_F(FlashTest, EraseProgramAndReadBack) {
    EXPECT_EQ(Param(kFlashErase, 0x050000), Ack());
    // The erase keeps the status busy for two polls.
    EXPECT_EQ(ParamStatus(), kFlashBusy);
    EXPECT_EQ(Param(kFlashRead, 0x050000), Refused(kErrNotSupported)) << "no command while busy";
    EXPECT_EQ(ParamStatus(), kFlashBusy);
    EXPECT_EQ(ParamStatus(), 0u);

    // BulkFrame with flash index 0 fills the parameter flash's page buffer. The program command
    // then copies that buffer to the given address.
    EXPECT_EQ(wire.Send(BulkFrame(Page(0x10), 0)), Ack());
    EXPECT_EQ(Param(kFlashProgram, 0x050200), Ack());
    EXPECT_EQ(ParamStatus(), 0u);
    // Flash words are read big-endian: the byte at the lowest address is the most significant.
    EXPECT_EQ(ParamWord(0x050200), 0x10111213u) << "first byte most significant";
    EXPECT_EQ(ParamWord(0x0502FC), 0x0C0D0E0Fu);
    EXPECT_EQ(ParamWord(0x050300), 0xFFFFFFFFu) << "the next page is still erased";
    EXPECT_EQ(camera.ParamFlash().At(0x050201), 0x11);

    // The configuration flash has its own page buffer and sectors 16..31.
    EXPECT_EQ(Config(kFlashErase, 0x1F0000), Ack());
    // Two polls wait out the erase's busy steps. The comma expression throws both values away.
    ConfigStatus(), ConfigStatus();
    // Index 1 selects the configuration flash's own page buffer. The program that follows writes
    // 0xA0 onward to sector 31.
    EXPECT_EQ(wire.Send(BulkFrame(Page(0xA0), 1)), Ack());
    EXPECT_EQ(Config(kFlashProgram, 0x1F0100), Ack());
    EXPECT_EQ(camera.ConfigFlash().WordAt(0x1F0100), 0xA0A1A2A3u);
    // The parameter flash keeps what it was given earlier, so the two flashes share neither buffer
    // nor contents.
    EXPECT_EQ(ParamWord(0x050200), 0x10111213u);
}

TEST_F(FlashTest, ProgramErrorsShowInTheStatus) {
    // No page loaded.
    EXPECT_EQ(Param(kFlashProgram, 0x030000), Ack());
    EXPECT_EQ(ParamStatus(), kFlashProgramError);
    // A page that was not erased: programming only clears bits.
    wire.Send(BulkFrame(Page(0x00), 0));
    Param(kFlashProgram, 0x030000);
    EXPECT_EQ(ParamStatus(), 0u);
    wire.Send(BulkFrame(Page(0x80), 0));
    Param(kFlashProgram, 0x030000);
    EXPECT_EQ(ParamStatus(), kFlashProgramError);
    // The next command starts with a clean status.
    Param(kFlashErase, 0x030000);
    ParamStatus(), ParamStatus();
    EXPECT_EQ(ParamStatus(), 0u);
}

TEST_F(FlashTest, RefusedFramesAndCommands) {
    struct Case {
        const char* what;
        Bytes frame;
        Bytes answer;
    } cases[] = {
        {"checksum one off", BulkFrame(Page(1), 0, 1), Refused(kErrChecksum)},
        {"unknown flash", BulkFrame(Page(1), 2), Refused(kErrNotSupported)},
        {"unknown command", WriteFrame(reg::kParamFlashControl, 0x02050000), Refused(kErrNotSupported)},
        {"parameter flash ends at sector 5", WriteFrame(reg::kParamFlashControl, 0x01060000),
         Refused(kErrAboveMaximum)},
        {"configuration flash starts at 16", WriteFrame(reg::kConfigFlashControl, 0x010F0000),
         Refused(kErrBelowMinimum)},
        {"data register is read-only", WriteFrame(reg::kParamFlashData, 1), Refused(kErrNotSupported)},
        {"status register is read-only", WriteFrame(reg::kConfigFlashStatus, 0), Refused(kErrNotSupported)},
    };
    for (const Case& c : cases) EXPECT_EQ(wire.Send(c.frame), c.answer) << c.what;
    wire.Supervisor(false);
    // Loading a page needs supervisor mode, but reading the flash status does not.
    EXPECT_EQ(wire.Send(BulkFrame(Page(1), 0)), Refused(kErrSupervisor));
    EXPECT_EQ(wire.Read(reg::kParamFlashStatus), AckValue(0)) << "reading needs no supervisor mode";
}

TEST_F(FlashTest, FirmwareReloadRunsTheProgrammedImage) {
    const uint32_t factory = wire.Value(reg::kFwMajor);
    // The reload answers first and then goes deaf. A read sent straight after gets no bytes back.
    EXPECT_EQ(wire.Write(reg::kRuConfig, kRuReloadCode), Ack());
    EXPECT_TRUE(wire.Read(reg::kFwMajor).empty()) << "deaf while it reloads";
    wire.now += 200ms;
    // After 200 ms the camera answers again. With a blank configuration image it still runs the
    // factory firmware.
    EXPECT_EQ(wire.Value(reg::kFwMajor), factory) << "a blank image leaves the factory firmware";

    wire.Supervisor(true);
    // Programming one page at sector 16 of the configuration flash makes the next reload start the
    // application image, which reports a different firmware value.
    Config(kFlashErase, 0x100000);
    ConfigStatus(), ConfigStatus();
    wire.Send(BulkFrame(Page(0x42), 1));
    Config(kFlashProgram, 0x100000);
    EXPECT_EQ(wire.Write(reg::kRuConfig, kRuReloadCode), Ack());
    // The reload restarts the camera, so supervisor mode must be reopened before the next reload.
    EXPECT_FALSE(camera.Supervisor()) << "the reload restarts the camera";
    wire.now += 200ms;
    const uint32_t application = wire.Value(reg::kFwMajor);
    EXPECT_NE(application, factory);
    EXPECT_EQ(application >> 24, 0xABu) << "application image, monochrome sensor";

    wire.Supervisor(true);
    wire.Write(reg::kRuConfig, kRuReloadCode);
    wire.now += 200ms;
    EXPECT_EQ(wire.Value(reg::kFwMajor), application) << "the same image again";
    wire.Supervisor(false);
    // Without supervisor mode the reload command is refused, and the camera keeps running.
    EXPECT_EQ(wire.Write(reg::kRuConfig, kRuReloadCode), Refused(kErrSupervisor));
}

TEST_F(FlashTest, FaultsOfTheFlash) {
    // refusePages counts down: the next two page frames get checksum refusals, and the third is
    // acknowledged.
    camera.GetFaults().refusePages = 2;
    EXPECT_EQ(wire.Send(BulkFrame(Page(1), 0)), Refused(kErrChecksum));
    EXPECT_EQ(wire.Send(BulkFrame(Page(1), 0)), Refused(kErrChecksum));
    EXPECT_EQ(wire.Send(BulkFrame(Page(1), 0)), Ack());

    // flashErrors fails just the next erase. The retry that follows completes with a clean status.
    camera.GetFaults().flashErrors = 1;
    Param(kFlashErase, 0x040000);
    ParamStatus(), ParamStatus();
    EXPECT_EQ(ParamStatus(), kFlashEraseError);
    Param(kFlashErase, 0x040000);
    ParamStatus(), ParamStatus();
    EXPECT_EQ(ParamStatus(), 0u);

    // With flashBusy set, the status never leaves busy, however often it is polled.
    camera.GetFaults().flashBusy = true;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ParamStatus(), kFlashBusy);
}

TEST_F(CameraTest, FaultsOfTheCamera) {
    // refuseCode 6 makes every frame, reads included, get a kErrAgc refusal, and the refused write
    // leaves 5000 in place.
    camera.GetFaults().refuseCode = 6;
    EXPECT_EQ(wire.Read(reg::kPing), Refused(kErrAgc));
    EXPECT_EQ(wire.Write(0x054C, 100), Refused(kErrAgc));
    EXPECT_EQ(camera.Peek(0x054C, wire.now), 5000u) << "a refused write changes nothing";
    // Assigning a default Faults clears every fault at once before silent is tried on its own.
    camera.GetFaults() = Faults{};
    camera.GetFaults().silent = true;
    EXPECT_TRUE(wire.Read(reg::kPing).empty());
    // While silent, even a byte that would normally be refused gets no answer.
    EXPECT_TRUE(wire.Send({0x00}).empty());
    camera.GetFaults().silent = false;
    EXPECT_EQ(wire.Read(reg::kPing), AckValue(kPingValue));

    // Under onlyBaud 57600, baud-rate index 4 is refused and index 3 is acknowledged.
    camera.GetFaults().onlyBaud = 57600;
    EXPECT_EQ(wire.Write(reg::kBaudRates, 4), Refused(kErrNotSupported));
    EXPECT_EQ(wire.Write(reg::kBaudRates, 3), Ack());
}

TEST(FaultText, ParsesEveryKind) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"silent", true},         {"drop=3", true},          {"drop-in=2", true},
        {"corrupt=5", true},      {"corrupt-in=1", true},    {"refuse=7", true},
        {"disconnect=0", true},   {"only-baud=38400", true}, {"flash-busy", true},
        {"refuse-pages=2", true}, {"flash-error=1", true},   {"delay=20", true},
        {"none", true},           {"drop=0", false},         {"drop", false},
        {"refuse=256", false},    {"only-baud=1200", false}, {"melt", false},
        {"disconnect=-1", false},
    };
    for (const Case& c : cases) {
        Faults f;
        // ApplyFault returns an empty optional on success, so has_value() signals a rejected text.
        // Each case uses a fresh Faults.
        EXPECT_EQ(!ApplyFault(c.text, f).has_value(), c.ok) << c.text;
    }
    // Successive ApplyFault calls accumulate into one Faults, and "none" clears what earlier texts
    // set.
    Faults f;
    ApplyFault("drop=3", f);
    ApplyFault("only-baud=38400", f);
    EXPECT_EQ(f.dropOut, 3u);
    EXPECT_EQ(f.onlyBaud, 38400u);
    ApplyFault("none", f);
    EXPECT_EQ(f.dropOut, 0u);
}

TEST(SimModels, CodesAreRowsOfTheLinksTable) {
    for (const SimModel& m : Models()) {
        // Every simulated model's code must appear as a row of kModelCodes. That row's flags and
        // limits are then checked against the model.
        auto row = std::find_if(tessel::kModelCodes.begin(), tessel::kModelCodes.end(),
                                [&](const tessel::ModelCodeRow& r) { return r.code == m.Code(); });
        ASSERT_NE(row, tessel::kModelCodes.end()) << m.name;
        // The name must fit in 16 characters, which is what the four name registers at 0x702C to
        // 0x7038 can carry.
        EXPECT_LE(m.name.size(), 16u) << m.name;
        EXPECT_EQ(m.Sdi(), m.document == 171) << m.name;
        if (m.Sdi()) {
            // For an SDI model, "S" followed by its code must appear in the name. The search
            // starts at position 1, so a match at the very first character does not count.
            EXPECT_TRUE(row->sdiWhenPrefixedByS && m.name.find("S" + m.Code(), 1) != std::string::npos);
        }
        EXPECT_LE(m.imageWidth, row->horizontalLimit + 1) << m.name;
    }
    EXPECT_TRUE(FindModel("color")->Colour());
    EXPECT_FALSE(FindModel("mono")->Colour());
    // A full name that is not in the list is still resolved through its code. It takes the sensor
    // of the listed model with that code, and the colour letter selects the 0xAC firmware nibble.
    SimModel custom = *FindModel("TKA-V0707C-1234");
    EXPECT_EQ(custom.sensorWidth, 648) << "takes the sensor of the model with its code";
    EXPECT_EQ(custom.fwMajor >> 24, 0xACu) << "colour sensor nibble";
    EXPECT_EQ(FindModel("TKQ-X9990C-0000")->document, 171);
    // A bare prefix without a code resolves to no model.
    EXPECT_FALSE(FindModel("TKA"));
}
