// The bank of simulated cameras behind the Camera Link serial entry points:
// ports, the host's rate against the camera's, wire time, faults on the cable.
#include "sim/SimBank.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::sim;
using namespace tessel::sim::test;
using namespace std::chrono_literals;

namespace {

// The process-wide bank with a fake clock; every test starts from the defaults.
class BankTest : public ::testing::Test {
protected:
    // The bank is shared by the whole process, so every test resets it first. The fake clock makes
    // read time-outs advance simulated time instead of sleeping.
    BankTest() : bank(SimBank::Process()), api(InProcessClSerialApi()) {
        bank.Reset();
        clock = &bank.UseFakeClock();
    }
    // Closes any reference the test left open, then resets again so no port stays in use for the
    // next test.
    ~BankTest() override {
        if (ref) api.close(ref);
        bank.Reset();
    }

    void Open(uint32_t port = 0) { ASSERT_EQ(api.init(port, &ref), cl::ERR_NO_ERR); }
    // The entry point takes a non-const buffer and updates the byte count, so a local copy and
    // count are passed, with a 50 ms time-out.
    int32_t Send(const Bytes& bytes) {
        Bytes copy = bytes;
        uint32_t n = static_cast<uint32_t>(copy.size());
        return api.write(ref, reinterpret_cast<int8_t*>(copy.data()), &n, 50);
    }
    // Reads up to `count` bytes with the time-out; the result code goes to `rc`.
    Bytes Receive(uint32_t count, uint32_t timeoutMs = 50, int32_t* rc = nullptr) {
        // The count goes in as the room available and comes back as the bytes read. The buffer is
        // cut to that size, so a time-out returns the bytes that came.
        Bytes buffer(count);
        uint32_t n = count;
        int32_t r = api.read(ref, reinterpret_cast<int8_t*>(buffer.data()), &n, timeoutMs);
        if (rc) *rc = r;
        buffer.resize(n);
        return buffer;
    }
    Bytes Transact(const Bytes& frame, uint32_t answer) {
        EXPECT_EQ(Send(frame), cl::ERR_NO_ERR);
        return Receive(answer);
    }
    // BitOfRate turns a rate in bits per second into the single-bit value that setBaudRate takes.
    void HostRate(uint32_t rate) { ASSERT_EQ(api.setBaudRate(ref, BitOfRate(rate)), cl::ERR_NO_ERR); }

    SimBank& bank;
    ClSerialApi api;
    FakeClock* clock = nullptr;
    void* ref = nullptr;
};

} // namespace

TEST_F(BankTest, DefaultPortsAndOpening) {
    uint32_t ports = 0;
    ASSERT_EQ(api.getNumSerialPorts(&ports), cl::ERR_NO_ERR);
    EXPECT_EQ(ports, 3u);
    EXPECT_EQ(bank.Camera(1).Model().key, "color");
    EXPECT_EQ(bank.Camera(2).Model().document, 171);

    void* other = nullptr;
    EXPECT_EQ(api.init(3, &other), cl::ERR_INVALID_INDEX);
    Open(0);
    EXPECT_EQ(api.init(0, &other), cl::ERR_PORT_IN_USE) << "a port opens once";
    bank.SetInUse(1, true);
    EXPECT_EQ(api.init(1, &other), cl::ERR_PORT_IN_USE);
    uint32_t rates = 0;
    EXPECT_EQ(api.getSupportedBaudRates(ref, &rates), cl::ERR_NO_ERR);
    // 0x1F is five rate bits, the five rates the other tests use from 9600 to 115200. A value with
    // two bits set, such as 3, is refused even though each bit alone is supported.
    EXPECT_EQ(rates, 0x1Fu);
    EXPECT_EQ(api.setBaudRate(ref, cl::BAUDRATE_230400), cl::ERR_BAUD_RATE_NOT_SUPPORTED);
    EXPECT_EQ(api.setBaudRate(ref, 3), cl::ERR_BAUD_RATE_NOT_SUPPORTED);

    // After close the reference is invalid. Clearing ref keeps the destructor from closing it
    // again, and reopening port 0 shows that close released the port.
    api.close(ref);
    EXPECT_EQ(api.getNumBytesAvail(ref, &rates), cl::ERR_INVALID_REFERENCE)
        << "a closed reference is refused";
    ref = nullptr;
    Open(0);
}

TEST_F(BankTest, ReadTimesOutWithTheBytesThatCame) {
    Open(0);
    int32_t rc = 0;
    const SimTime before = clock->Now();
    // Nothing was sent, so the read waits its full 50 ms on the fake clock and reports a time-out
    // with no bytes.
    EXPECT_TRUE(Receive(1, 50, &rc).empty());
    EXPECT_EQ(rc, cl::ERR_TIMEOUT);
    EXPECT_EQ(clock->Now() - before, SimTime(50ms)) << "the wait runs on the fake clock";

    Send(ReadFrame(reg::kPing));
    // A ping answer is 5 bytes: an acknowledge and a 4-byte value. Asking for 8 returns those 5
    // together with a time-out code.
    EXPECT_EQ(Receive(8, 50, &rc), AckValue(kPingValue));
    EXPECT_EQ(rc, cl::ERR_TIMEOUT) << "5 of 8 bytes";
}

TEST_F(BankTest, CameraHearsOnlyItsOwnRate) {
    // The camera starts at the document's default rate, 9600; the program's
    // detection tries 115200 first.
    Open(0);
    for (uint32_t rate : {115200u, 57600u, 38400u, 19200u}) {
        HostRate(rate);
        EXPECT_TRUE(Transact(ReadFrame(reg::kPing), 5).empty()) << rate;
    }
    HostRate(9600);
    EXPECT_EQ(Transact(ReadFrame(reg::kPing), 5), AckValue(kPingValue));
    // The rate register reads 0 here and 4 once the camera is switched to 115200.
    EXPECT_EQ(Transact(ReadFrame(reg::kBaudRates), 5), AckValue(0));
}

TEST_F(BankTest, BaudRateChangesAfterTheAcknowledge) {
    bank.SetWireTime(true);
    Open(0);
    // The acknowledge of the change still comes at the old rate...
    EXPECT_EQ(Transact(WriteFrame(reg::kBaudRates, 4), 1), Ack());
    // The write of 4 has already moved the camera to 115200 while the host is still at 9600.
    EXPECT_EQ(bank.Camera(0).Baud(), 115200u);
    // ... and the old rate is no longer understood.
    EXPECT_TRUE(Transact(ReadFrame(reg::kPing), 5).empty());
    HostRate(115200);
    EXPECT_EQ(Transact(ReadFrame(reg::kBaudRates), 5), AckValue(4));
}

// Each byte costs ten bits on the wire. A ping is 3 bytes out and the acknowledge 1 back, so the
// first read ends after 4 byte times: about 4.2 ms at 9600 and 0.35 ms at 115200. The full answer
// ends after 8 byte times.
TEST_F(BankTest, WireTimeIsTenBitsPerByte) {
    bank.SetWireTime(true);
    Open(0);
    for (uint32_t rate : {9600u, 115200u}) {
        bank.Camera(0).SetBaud(rate);
        HostRate(rate);
        const SimTime start = clock->Now();
        Send(ReadFrame(reg::kPing));
        EXPECT_EQ(Receive(1), Ack());
        EXPECT_EQ(clock->Now() - start, SimPort::WireTime(4, rate)) << "3 bytes out, 1 back at " << rate;
        EXPECT_EQ(Receive(4).size(), 4u);
        EXPECT_EQ(clock->Now() - start, SimPort::WireTime(8, rate));
        uint32_t avail = 1;
        EXPECT_EQ(api.getNumBytesAvail(ref, &avail), cl::ERR_NO_ERR);
        // Once all 5 answer bytes are read, no byte is left waiting.
        EXPECT_EQ(avail, 0u);
    }
}

TEST_F(BankTest, FaultsOnTheCable) {
    struct Case {
        const char* fault;
        Bytes answer; // to a ping, read with a 200 ms time-out
    } cases[] = {
        {"none", AckValue(kPingValue)},
        {"drop=2", {kAck, 0x54, 0x10}},
        {"corrupt=5", {kAck, 0x76, 0x54, 0x32, 0xEF}},
        // The lost address byte leaves a partial frame that times out.
        {"drop-in=3", Refused(kErrTimeout)},
        {"corrupt-in=1", {kRefusal, kErrInvalidCommand, kRefusal, kErrInvalidCommand, kRefusal}},
        {"disconnect=2", {}},
        {"silent", {}},
        {"refuse=3", Refused(kErrChecksum)},
        {"only-baud=57600", {}},
    };
    Open(0);
    for (const Case& c : cases) {
        // Each row first clears the fault and the rate, so no fault and no rate change from an
        // earlier row carries over. A result with no errors converts to false.
        ASSERT_FALSE(bank.Apply("fault 0 = none; baud 0 = 9600; fault 0 = " + std::string(c.fault)))
            << c.fault;
        Send(ReadFrame(reg::kPing));
        EXPECT_EQ(Receive(5, 200), c.answer) << c.fault;
        // Discards any answer bytes beyond the 5 that were read, so they cannot start the next
        // row's answer.
        api.flushPort(ref);
    }
}

TEST_F(BankTest, PulledCableAndSlowCamera) {
    Open(0);
    // With disconnect=5 the cable is cut partway through this 7-byte write frame. Later pings also
    // go unanswered until the fault is cleared.
    bank.Apply("fault 0 = disconnect=5");
    EXPECT_EQ(Transact(WriteFrame(0x054C, 100), 1), Bytes()) << "cut in the middle of the frame";
    EXPECT_EQ(Transact(ReadFrame(reg::kPing), 5), Bytes());
    bank.Apply("fault 0 = none");
    EXPECT_EQ(Transact(ReadFrame(reg::kPing), 5), AckValue(kPingValue)) << "plugged in again";

    // The 20 ms delay is on the fake clock: a 10 ms read gets nothing, and a further 20 ms read
    // gets the whole answer.
    bank.Apply("fault 0 = delay=20");
    Send(ReadFrame(reg::kPing));
    EXPECT_TRUE(Receive(5, 10).empty());
    EXPECT_EQ(Receive(5, 20), AckValue(kPingValue));
}

TEST_F(BankTest, ConfigurationText) {
    // Lines may start with '#', may be split by newlines or ';', may name a port by its model
    // name, and "baud *" sets every port. Ports 1 and 2 end up in use, so opening port 2 is
    // refused.
    EXPECT_FALSE(bank.Apply("# four ports\nports = 4; port 3 = TKA-V0707C-9009\n"
                            "in-use = 1, 2 ; wire-time = on\nbaud * = 57600\nfault 2 = drop=4, corrupt=7"));
    EXPECT_EQ(bank.PortCount(), 4u);
    EXPECT_EQ(bank.Camera(3).Model().name, "TKA-V0707C-9009");
    EXPECT_TRUE(bank.Camera(3).Model().Colour());
    EXPECT_EQ(bank.Camera(3).Baud(), 57600u);
    EXPECT_EQ(bank.PortFaults(2).dropOut, 4u);
    EXPECT_EQ(bank.PortFaults(2).corruptOut, 7u);
    void* other = nullptr;
    EXPECT_EQ(api.init(2, &other), cl::ERR_PORT_IN_USE);

    std::optional<std::string> errors =
        bank.Apply("ports = 0\nport 9 = mono\nport 0 = nobody\nfault 0 = melt\ncolour = red");
    ASSERT_TRUE(errors);
    EXPECT_EQ(std::count(errors->begin(), errors->end(), '\n'), 4) << *errors;
    EXPECT_EQ(bank.PortCount(), 4u);
    EXPECT_EQ(bank.Camera(0).Model().key, "mono");
}

TEST_F(BankTest, PageUploadOverTheCable) {
    bank.SetWireTime(true);
    bank.Apply("baud 0 = 115200; fault 0 = refuse-pages=1");
    Open(0);
    HostRate(115200);
    // The supervisor code is written first; the flash control write that follows is acknowledged
    // after it.
    ASSERT_EQ(Transact(WriteFrame(reg::kSupervisor, kSupervisorCode), 1), Ack());
    ASSERT_EQ(Transact(WriteFrame(reg::kParamFlashControl, 0x01030000), 1), Ack());
    int busyPolls = 0;
    while (Transact(ReadFrame(reg::kParamFlashStatus), 5) == AckValue(kFlashBusy)) ++busyPolls;
    EXPECT_EQ(busyPolls, 2);

    Bytes page(256);
    // Byte i of the page is i*7, kept to 8 bits, so any stretch of the page can be recognised.
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7);
    const Bytes frame = BulkFrame(page, 0);
    // One write call carries the whole frame; the answer comes one byte time
    // after the frame's last byte.
    SimTime start = clock->Now();
    // With refuse-pages=1 only the first page upload is refused. The identical frame sent again is
    // acknowledged.
    EXPECT_EQ(Transact(frame, 2), Refused(kErrChecksum)) << "the first page is refused";
    start = clock->Now();
    EXPECT_EQ(Transact(frame, 1), Ack());
    // The acknowledge arrives one byte time after the frame's last byte: the frame's bytes plus 1,
    // at ten bits each.
    EXPECT_EQ(clock->Now() - start, SimPort::WireTime(frame.size() + 1, 115200));
    EXPECT_EQ(Transact(WriteFrame(reg::kParamFlashControl, 0x03030100), 1), Ack());
    EXPECT_EQ(Transact(ReadFrame(reg::kParamFlashStatus), 5), AckValue(0));
    // Read back as the defect map read-back does: a read command, then the data register.
    EXPECT_EQ(Transact(WriteFrame(reg::kParamFlashControl, 0x04030104), 1), Ack());
    // The value is the page's bytes 4 to 7: 4*7 = 0x1C, 5*7 = 0x23, 6*7 = 0x2A and 7*7 = 0x31.
    EXPECT_EQ(Transact(ReadFrame(reg::kParamFlashData), 5), AckValue(0x1C232A31));
}
