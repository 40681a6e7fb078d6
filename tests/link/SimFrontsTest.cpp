// The link against the simulated camera through each of its three fronts:
// the in-process entry points, libclsersim.so loaded with dlopen, and
// tessel-camsim on a pseudo-terminal through the tty transport.
#include "tests/link/SimFronts.h"

#include "base/Profile.h"
#include "model/CamDefDocument.h"
#include "model/RegisterFiles.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace tessel::test {
namespace {

using namespace tessel::link;

class ThroughEachFront : public ::testing::TestWithParam<Front> {
protected:
    // Starts the camera and a link with the built-in catalogue; does not open.
    // Unless a test says otherwise the camera runs at 115200, the first rate tried.
    void Start(SimSetup setup = {}) {
        if (!setup.baud) setup.baud = 115200;
        front.emplace(GetParam(), setup);
        link = std::make_unique<CCameraLink>();
        link->SetOperator(op);
        // camsim is another process: give its answers time on a busy machine
        // (a byte that does not come within this ends the read).
        if (GetParam() == Front::Pty) Profile::WriteInt(ini::Communications, "RTTC", 300);
        doc = CamDefDocument::LoadResource(kCamDefStandard, op);
        ASSERT_TRUE(doc);
        ASSERT_EQ(link->LoadCatalogue(doc), 0);
    }
    void StartOpen(const SimSetup& setup = {}) {
        Start(setup);
        ASSERT_EQ(front->Open(*link), 0);
    }
    // The register's value as the camera holds it.
    uint32_t Register(uint16_t address) {
        const uint8_t frame[3] = {kReadCode, static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address)};
        uint8_t rsp[CCameraLink::kResponseSize] = {};
        EXPECT_EQ(link->SendRawCommand(frame, rsp), 0) << std::hex << address;
        return uint32_t(rsp[1]) << 24 | uint32_t(rsp[2]) << 16 | uint32_t(rsp[3]) << 8 | rsp[4];
    }

    TempDataHome home;
    ScriptedOperator op;
    std::optional<SimFront> front;
    std::shared_ptr<CamDefDocument> doc;
    std::unique_ptr<CCameraLink> link;
};

TEST_P(ThroughEachFront, FindsTheCamerasRate) {
    for (uint32_t rate : {38400u, 9600u, 115200u}) {
        SCOPED_TRACE(rate);
        link.reset();
        StartOpen({.model = "mono", .baud = rate, .faults = {}});
        EXPECT_EQ(link->CurrentBaudRate(), rate);
        bool ping = false;
        EXPECT_EQ(link->GetParamBool("Ping", ping), 0);
        EXPECT_TRUE(ping);
    }
}

TEST_P(ThroughEachFront, SilentCameraIsNotDetected) {
    Start({.model = "mono", .baud = 9600, .faults = {"silent"}});
    const int r = front->Open(*link);
    // The tty's Init reports it; a library port still opens.
    EXPECT_EQ(r, GetParam() == Front::Pty ? kBaudRateNotDetected : 0);
    EXPECT_EQ(link->CurrentBaudRate(), 9600u);
    EXPECT_FALSE(link->DetectBaudRate());
    link->CheckConnectedCamera();
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(link->IsIdentified());
    EXPECT_TRUE(link->ModelName().empty());
}

TEST_P(ThroughEachFront, IdentifiesTheCamera) {
    StartOpen();
    EXPECT_EQ(link->CheckConnectedCamera(), 0);
    EXPECT_EQ(link->ModelName(), "TKA-V0707M-2001");
    EXPECT_EQ(link->SerialNumber(), "M1000001");
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(link->ModelIndex(), 2);
    EXPECT_EQ(link->SeriesTag(), "_QP_");
    EXPECT_FALSE(link->IsColor());
    EXPECT_EQ(link->LineSizeLimit(), 648u);
    EXPECT_EQ(link->FrameSizeLimit(), 488u);
    EXPECT_EQ(link->Close(), 0);
    EXPECT_TRUE(link->ModelName().empty());
}

TEST_P(ThroughEachFront, ParametersReachTheCameraAndComeBack) {
    StartOpen();
    link->SetErrorCheckingDisabled(false);
    link->CheckConnectedCamera();
    for (int64_t v : {1000, 2345}) {
        EXPECT_EQ(link->SetParamInt("ExposureDuration", v, true), 0);
        link->SetParamInt("ExposureDuration", 0, false); // forget it here
        int64_t back = 0;
        EXPECT_EQ(link->GetParamInt("ExposureDuration", back), 0);
        EXPECT_EQ(back, v);
    }
    bool xhair = false;
    EXPECT_EQ(link->GetParamBool("EnableXHair", xhair), 0);
    EXPECT_EQ(link->SetParamBool("EnableXHair", !xhair, true), 0);
    EXPECT_EQ(link->SetParamBool("EnableXHair", !xhair, true), kBoolUnchanged);
    bool back = xhair;
    EXPECT_EQ(link->GetParamBool("EnableXHair", back), 0);
    EXPECT_EQ(back, !xhair);
    int64_t fw = 0;
    EXPECT_EQ(link->GetParamInt("FW_MAJOR_REV", fw), 0);
    EXPECT_EQ(fw, 0xAB010203);
    double temperature = -100;
    EXPECT_EQ(link->GetParamFloat("TemperatureStatus", temperature), 0);
    EXPECT_GT(temperature, -20.0);
    EXPECT_LT(temperature, 128.0);
    EXPECT_TRUE(op.Log().empty());
}

TEST_P(ThroughEachFront, RefusalCarriesTheCamerasCode) {
    Start({.model = "mono", .baud = 9600, .faults = {"refuse=3"}});
    front->Open(*link); // every frame refused: nothing is detected, the port stays at 9600
    const uint8_t frame[3] = {kReadCode, 0x60, 0x04};
    uint8_t rsp[CCameraLink::kResponseSize] = {};
    uint32_t length = 0;
    EXPECT_EQ(link->SendRawCommand(frame, rsp, &length), kRefused);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(rsp[1], 3);

    link->CheckConnectedCamera();
    link->SetErrorCheckingDisabled(false);
    EXPECT_EQ(link->SetParamInt("ExposureDuration", 1000, true), 0x15);
    EXPECT_EQ(op.Texts(), std::vector<std::string>{
                              "Error [3] on write <ExposureDuration> param to camera\n Checksum error"});
}

TEST_P(ThroughEachFront, RegisterFileLoadsBackIntoTheCamera) {
    StartOpen();
    QTemporaryDir dir;
    const std::string path = dir.filePath("camera.rgs").toStdString();
    ASSERT_EQ(link->SaveWorkspaceToFile(path), 0);

    // The workspace as the camera holds it (the stored values were written to it first).
    ASSERT_EQ(link->WriteRegistersToCamera(), 0);
    std::map<uint16_t, uint32_t> saved;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const WorkspaceLine w = ParseWorkspaceLine(line);
        ASSERT_EQ(w.kind, WorkspaceLine::Command) << line;
        const uint16_t address = static_cast<uint16_t>(w.bytes[1] << 8 | w.bytes[2]);
        if (address != kSupervisorRegister && address != kWorkspaceBracketRegister)
            saved[address] = Register(address);
    }
    ASSERT_GT(saved.size(), 20u);

    // Change the camera, then load the file.
    EXPECT_EQ(link->SetParamInt("ExposureDuration", 4321, true), 0);
    EXPECT_EQ(link->SetParamInt("TestMode", 2, true), 0);
    op.Clear();
    EXPECT_EQ(link->LoadWorkspaceFromFile(path), 0);
    EXPECT_TRUE(op.Log().empty()) << op.Texts().front();
    for (const auto& [address, value] : saved) EXPECT_EQ(Register(address), value) << std::hex << address;
    EXPECT_EQ(Register(kSupervisorRegister), 0u);
}

TEST_P(ThroughEachFront, DumpListsTheCamera) {
    StartOpen();
    link->CheckConnectedCamera();
    QTemporaryDir dir;
    const std::string path = dir.filePath("dump.txt").toStdString();
    ASSERT_EQ(link->WriteRegisterDump(path), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("-Model#  :TKA-V0707M-2001\n-Serial# :M1000001\n-FW Rev# :AB010203\n"),
              std::string::npos);
    EXPECT_NE(text.str().find("Add=0x6004:<AB010203> FW_MAJOR_REV = "), std::string::npos);
}

TEST_P(ThroughEachFront, LostBytesNeverGiveWrongValues) {
    Start({.model = "mono", .baud = 0, .faults = {"drop=7"}});
    front->Open(*link); // the detection itself may lose bytes
    link->SetBaudRate(115200);
    int good = 0, failed = 0;
    for (int i = 0; i < 12; ++i) {
        int64_t fw = 0;
        if (link->GetParamInt("FW_MAJOR_REV", fw) == 0) {
            EXPECT_EQ(fw, 0xAB010203);
            ++good;
        } else {
            ++failed;
        }
    }
    EXPECT_GT(good, 0);
    EXPECT_GT(failed, 0);
}

TEST_P(ThroughEachFront, CameraFallsSilentMidFrame) {
    // The cable is pulled after 40 bytes from the host, in the middle of a frame.
    Start({.model = "mono", .baud = 0, .faults = {"disconnect=40"}});
    ASSERT_EQ(front->Open(*link), 0);
    int failures = 0;
    for (int i = 0; i < 12; ++i) {
        int64_t v = 0;
        if (link->GetParamInt("FW_MAJOR_REV", v) != 0)
            ++failures;
        else
            EXPECT_EQ(v, 0xAB010203);
    }
    EXPECT_GT(failures, 0);
    EXPECT_FALSE(link->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Sim, ThroughEachFront,
                         ::testing::Values(Front::InProcess, Front::Library, Front::Pty),
                         [](const auto& info) { return FrontName(info.param); });

} // namespace
} // namespace tessel::test
