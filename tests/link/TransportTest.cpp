// Opening, closing and baud rates of the camera link, and its byte moves, on
// the serial library transport (a scripted fake library, and real dlopen).
#include "tests/link/LinkTestSupport.h"

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

using namespace tessel::link;

class LibraryTransport : public ::testing::Test, public LinkFixture {};

TEST_F(LibraryTransport, InitWithoutPortThenCheckPortOpensAndCloseReleases) {
    EXPECT_EQ(link->InitWithApi("grabber clser", FakeCamera::Api()), 0);
    EXPECT_TRUE(link->IsLibraryLoaded());
    EXPECT_FALSE(link->IsOpened());
    EXPECT_EQ(camera.initCalls, 0);
    EXPECT_EQ(link->Close(), kNoPortOpen); // library stays loaded
    EXPECT_TRUE(link->IsLibraryLoaded());

    EXPECT_EQ(link->CheckPort(0), 0);
    EXPECT_TRUE(link->IsOpened());
    EXPECT_EQ(link->CurrentBaudRate(), 115200u);
    EXPECT_EQ(link->PortNumber(), 0);
    EXPECT_EQ(link->CheckPort(2), 2);

    EXPECT_EQ(link->Close(), 0);
    EXPECT_EQ(camera.closeCalls, 2); // CheckPort(2) closed port 0 first
    EXPECT_FALSE(link->IsOpened());
    EXPECT_EQ(link->PortNumber(), -1);
    EXPECT_EQ(link->Close(), kNoPortOpen);
}

TEST_F(LibraryTransport, CheckPortPassesTheLibrarysCode) {
    link->InitWithApi("clser", FakeCamera::Api());
    camera.initResult = cl::ERR_PORT_IN_USE;
    EXPECT_EQ(link->CheckPort(1), cl::ERR_PORT_IN_USE);
    EXPECT_FALSE(link->IsOpened());
    EXPECT_EQ(camera.frames.size(), 0u); // no detection on a port that did not open
}

TEST_F(LibraryTransport, MissingEntriesEndInitWithTheirCodes) {
    struct Case {
        const char* what;
        void (*strip)(ClSerialApi&);
        int32_t code;
    };
    const Case cases[] = {
        {"init", [](ClSerialApi& a) { a.init = nullptr; }, kNoInitEntry},
        {"read", [](ClSerialApi& a) { a.read = nullptr; }, kNoReadEntry},
        {"write", [](ClSerialApi& a) { a.write = nullptr; }, kNoWriteEntry},
        {"close", [](ClSerialApi& a) { a.close = nullptr; }, kNoCloseEntry},
        {"init and write: init first",
         [](ClSerialApi& a) {
             a.init = nullptr;
             a.write = nullptr;
         },
         kNoInitEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClSerialApi api = FakeCamera::Api();
        c.strip(api);
        EXPECT_EQ(link->InitWithApi("clser", api), c.code);
        EXPECT_TRUE(link->IsLibraryLoaded());
    }
}

TEST_F(LibraryTransport, NotReadyCodes) {
    uint8_t byte = 0x52;
    uint32_t n = 1;
    EXPECT_EQ(link->WriteCL(&byte, n), kNoLibrary);
    EXPECT_EQ(link->ReadCL(&byte, n), kNoLibrary);
    EXPECT_EQ(link->Close(), kNoLibrary);

    ClSerialApi api = FakeCamera::Api();
    api.close = nullptr;
    link->InitWithApi("clser", api);
    EXPECT_EQ(link->Close(), kNoCloseFunction);

    link->InitWithApi("clser", FakeCamera::Api());
    n = 1;
    EXPECT_EQ(link->WriteCL(&byte, n), kNoPortOpen);
    EXPECT_EQ(link->ReadCL2(&byte, n), kNoPortOpen);

    api = FakeCamera::Api();
    api.write = nullptr; // Init stops there, read is resolved
    link->InitWithApi("clser", api);
    n = 1;
    EXPECT_EQ(link->WriteCL(&byte, n), kNoWriteFunction);
}

TEST_F(LibraryTransport, BaudRateDetection) {
    AddIdentityParams(*link);
    struct Case {
        uint32_t cameraRate;
        bool silent;
        uint32_t found;
        int reinit; // Init again while the port is open: reopened and detected again
    };
    const Case cases[] = {{115200, false, 115200, 0},
                          {38400, false, 38400, 0},
                          {9600, false, 9600, 0},
                          {38400, true, 9600, kBaudRateNotDetected}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraRate);
        camera.answerRate = c.cameraRate;
        camera.silent = c.silent;
        link->Close();
        ASSERT_EQ(link->InitWithApi("clser", FakeCamera::Api()), 0);
        EXPECT_EQ(link->CheckPort(1), 1); // the detection's outcome is not CheckPort's result
        EXPECT_EQ(link->CurrentBaudRate(), c.found);
        EXPECT_EQ(camera.hostRate, c.found);
        EXPECT_EQ(link->InitWithApi("clser", FakeCamera::Api()), c.reinit);
        EXPECT_EQ(link->CurrentBaudRate(), c.found);
    }
}

TEST_F(LibraryTransport, ACameraAnsweringOnlyAt38400IsFoundOnTheThirdRate) {
    AddIdentityParams(*link);
    camera.answerRate = 38400;
    ASSERT_EQ(link->InitWithApi("clser", FakeCamera::Api()), 0);
    ASSERT_EQ(link->CheckPort(0), 0);
    EXPECT_EQ(link->CurrentBaudRate(), 38400u);
    // Two pings at 115200 and two at 57600 went unheard, the first at 38400 was
    // answered, then the camera's baud-rate register was read.
    EXPECT_EQ(camera.bytesWritten, 6 * 3);
    ASSERT_FALSE(camera.frames.empty());
    EXPECT_EQ(camera.frames.front(), (std::vector<uint8_t>{0x52, 0x60, 0x0C}));
}

TEST_F(LibraryTransport, DetectionWithoutACatalogueReadsThePingRegister) {
    camera.answerRate = 19200;
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(link->CurrentBaudRate(), 19200u);
    camera.registers[0x600C] = 0; // answers, but not with the ping value
    camera.answerRate = 57600;
    EXPECT_TRUE(link->DetectBaudRate()); // an answer counts, whatever it holds
    EXPECT_EQ(link->CurrentBaudRate(), 57600u);
}

TEST_F(LibraryTransport, SetBaudRate) {
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(link->SetBaudRate(230400), kFailed); // no rate bit in the interface
    camera.supportedRates = cl::BAUDRATE_9600 | cl::BAUDRATE_115200;
    EXPECT_EQ(link->SetBaudRate(19200), kFailed);
    EXPECT_EQ(link->SetBaudRate(9600), 0);
    EXPECT_EQ(camera.hostRate, 9600u);

    ClSerialApi api = FakeCamera::Api();
    api.setBaudRate = nullptr; // Init then skips the detection, too
    link->Close();
    EXPECT_EQ(link->InitWithApi("clser", api), 0);
    EXPECT_EQ(link->CheckPort(0), 0);
    EXPECT_EQ(link->SetBaudRate(9600), kFailed);
}

TEST_F(LibraryTransport, WriteGoesOutBytePerCallAndStopsAtTheFirstFailure) {
    ASSERT_EQ(Open(), 0);
    camera.writeCalls = 0;
    const uint8_t frame[7] = {0x57, 0x01, 0x04, 0, 0, 0, 0x0B};
    uint32_t n = 7;
    EXPECT_EQ(link->WriteCL(frame, n), 0);
    EXPECT_EQ(camera.writeCalls, 7);
    EXPECT_EQ(camera.lastWriteTimeout, link->Timeout());

    // The second byte of the next frame fails.
    camera.writeCalls = 0;
    camera.writeFailsAtByte = camera.bytesWritten + 1;
    n = 7;
    EXPECT_EQ(link->WriteCL(frame, n), cl::ERR_TIMEOUT);
    EXPECT_EQ(camera.writeCalls, 2); // the rest of a broken frame is not sent

    camera.writeFailsAtByte = -1;
    n = 7;
    camera.writeCalls = 0;
    EXPECT_EQ(link->WriteCL2(frame, n), 0);
    EXPECT_EQ(camera.writeCalls, 1);
    EXPECT_EQ(camera.lastWriteTimeout, 2000u);
}

TEST_F(LibraryTransport, ReadCountsBytesAndReportsAShortRead) {
    ASSERT_EQ(Open(), 0);
    camera.output = {0xAA, 0xBB};
    uint8_t buf[4] = {1, 2, 3, 4};
    uint32_t n = 4;
    EXPECT_EQ(link->ReadCL(buf, n), cl::ERR_TIMEOUT);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[1], 0xBB);
    EXPECT_EQ(buf[2], 3); // untouched
    EXPECT_EQ(camera.lastReadTimeout, 4 * link->Timeout());

    // A library that returns success without a byte: the short read is still a failure.
    camera.emptyReadIsSuccess = true;
    camera.output = {0xCC};
    n = 4;
    EXPECT_EQ(link->ReadCL(buf, n), kNoAnswer);
    EXPECT_EQ(n, 1u);
    camera.output = {};
    n = 2;
    EXPECT_EQ(link->ReadCL2(buf, n), kNoAnswer); // ends instead of asking forever
    EXPECT_EQ(camera.lastReadTimeout, 1000u);
}

TEST_F(LibraryTransport, GetNumSerialPorts) {
    uint32_t n = 0;
    EXPECT_EQ(link->GetNumSerialPorts(n), kFailed);
    link->InitWithApi("clser", FakeCamera::Api());
    EXPECT_EQ(link->GetNumSerialPorts(n), 0);
    EXPECT_EQ(n, 3u);
}

TEST(LibraryLoading, NameDecidesTheBranchIgnoringCase) {
    TempDataHome home;
    ScriptedOperator op;
    CCameraLink link;
    link.SetOperator(op);
    EXPECT_EQ(link.Init("/nowhere/libCLSERnone.so"), kLibraryNotLoadable);
    ASSERT_EQ(op.Log().size(), 1u);
    EXPECT_NE(op.Log()[0].text.find("libCLSERnone.so"), std::string::npos); // the loader's message
    EXPECT_FALSE(link.IsLibraryLoaded());

    op.Clear();
    EXPECT_EQ(link.Init("/nowhere/ttyNone"), kComOpenFailed); // no "clser": a serial device
    EXPECT_TRUE(op.Log().empty());
}

TEST(LibraryLoading, LibraryWithoutAWriteEntry) {
    TempDataHome home;
    CCameraLink link;
    const std::string path = BinDir() + "/linktest/libclser_partial.so";
    EXPECT_EQ(link.Init(path), kNoWriteEntry);
    EXPECT_TRUE(link.IsLibraryLoaded());
    // The resolved entries stay usable: the port opens, but nothing can be written.
    EXPECT_EQ(link.CheckPort(0), 0);
    uint8_t byte = 0x52;
    uint32_t n = 1;
    EXPECT_EQ(link.WriteCL(&byte, n), kNoWriteFunction);
    EXPECT_EQ(link.Close(), kNoCloseFunction);
}

} // namespace
} // namespace tessel::test
