// The tty transport on a pseudo-terminal whose other end the test holds.
#include "link/ComPort.h"
#include "base/Profile.h"
#include "tests/link/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tessel::test {
namespace {

// The far end of a pseudo-terminal: what the camera would hold.
class PtyPeer {
public:
    PtyPeer() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        m_path = ::ptsname(m_master);
        // Keep the terminal alive while the port under test is closed.
        m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PtyPeer() {
        if (m_slave >= 0) ::close(m_slave);
        CloseMaster();
    }
    const std::string& Path() const { return m_path; }
    void Send(std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> v(bytes);
        ASSERT_EQ(::write(m_master, v.data(), v.size()), ssize_t(v.size()));
    }
    // Waits for `n` bytes (a blocking read: the bytes were already written).
    std::vector<uint8_t> Receive(size_t n) {
        std::vector<uint8_t> v(n);
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(m_master, v.data() + got, n - got);
            if (r <= 0) break;
            got += size_t(r);
        }
        v.resize(got);
        return v;
    }
    void CloseMaster() {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

TEST(ComPort, RawLineAndExclusiveUse) {
    PtyPeer peer;
    ComPort port;
    ASSERT_EQ(port.Open(peer.Path()), 0);
    CommState state;
    ASSERT_TRUE(port.GetState(state));
    state.baudRate = 38400;
    state.outX = state.inX = state.outxCtsFlow = false;
    ASSERT_TRUE(port.SetState(state));
    CommState back;
    ASSERT_TRUE(port.GetState(back));
    EXPECT_EQ(back.baudRate, 38400u);
    EXPECT_EQ(back.byteSize, 8);
    EXPECT_EQ(back.parity, 0);
    EXPECT_EQ(back.stopBits, 0);
    state.baudRate = 12345; // no such rate
    EXPECT_FALSE(port.SetState(state));

    // Bytes pass unchanged: no line-end translation, no echo.
    const uint8_t bytes[] = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x00, 0xFF};
    ASSERT_TRUE(port.Write(bytes, sizeof bytes));
    EXPECT_EQ(peer.Receive(sizeof bytes), std::vector<uint8_t>(bytes, bytes + sizeof bytes));

    ComPort second;
    EXPECT_EQ(second.Open(peer.Path()), EBUSY);
    port.Close();
    EXPECT_EQ(second.Open(peer.Path()), 0);
}

TEST(ComPort, ReadTimeoutModel) {
    PtyPeer peer;
    ComPort port;
    ASSERT_EQ(port.Open(peer.Path()), 0);
    uint8_t buf[4] = {9, 9, 9, 9};

    // Total time-out: what came within it.
    ASSERT_TRUE(port.SetTimeouts({.readInterval = 0, .readTotalMultiplier = 5, .readTotalConstant = 20}));
    peer.Send({1, 2});
    EXPECT_EQ(port.Read(buf, 4), 2u);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[2], 9);

    // Everything asked for: returns as soon as it is there.
    peer.Send({3, 4, 5, 6});
    EXPECT_EQ(port.Read(buf, 4), 4u);
    EXPECT_EQ(buf[3], 6);

    // Interval only: the gap after the last byte ends the read.
    ASSERT_TRUE(port.SetTimeouts({.readInterval = 20}));
    peer.Send({7});
    EXPECT_EQ(port.Read(buf, 4), 1u);

    // "Return at once" mode.
    ASSERT_TRUE(port.SetTimeouts({.readInterval = kCommMaxDword}));
    EXPECT_EQ(port.Read(buf, 4), 0u);

    // The other end gone: the read ends instead of waiting forever.
    ASSERT_TRUE(port.SetTimeouts({}));
    peer.CloseMaster();
    EXPECT_EQ(port.Read(buf, 1), 0u);
    EXPECT_NE(port.LastError(), 0);
}

// A read's total counts from the moment the bytes written before it have left
// the port at its rate, but a pseudo-terminal takes bytes at once: after many
// quick exchanges a read that gets no answer still ends after its own total
// (and not after the nominal line time of every command sent so far).
TEST(ComPort, ReadDeadlineFollowsTheBytesInFlight) {
    using Clock = std::chrono::steady_clock;
    PtyPeer peer;
    ComPort port;
    ASSERT_EQ(port.Open(peer.Path()), 0);
    CommState state;
    ASSERT_TRUE(port.GetState(state));
    state.baudRate = 1200; // 8.3 ms a byte
    ASSERT_TRUE(port.SetState(state));
    ASSERT_TRUE(port.SetTimeouts({.readTotalConstant = 100}));
    uint8_t answer = 0;

    // 120 bytes take 1 s on the line: no answer can come before that.
    const std::vector<uint8_t> block(120, 0x55);
    auto start = Clock::now();
    ASSERT_TRUE(port.Write(block.data(), block.size()));
    ASSERT_EQ(peer.Receive(block.size()).size(), block.size());
    EXPECT_EQ(port.Read(&answer, 1), 0u);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));

    // 300 commands answered at once: 17.5 s of nominal line time.
    const uint8_t frame[7] = {0x57, 0x60, 0x34, 0, 0, 0, 1};
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(port.Write(frame, sizeof frame));
        ASSERT_EQ(peer.Receive(sizeof frame).size(), sizeof frame);
        peer.Send({0x06});
        ASSERT_EQ(port.Read(&answer, 1), 1u) << i;
    }
    start = Clock::now();
    ASSERT_TRUE(port.Write(frame, sizeof frame));
    EXPECT_EQ(port.Read(&answer, 1), 0u);
    // 58 ms of line time and the 100 ms total; the rest is room for a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST(ComPort, NotATerminal) {
    ComPort port;
    ASSERT_EQ(port.Open("/dev/null"), 0);
    CommTimeouts t;
    EXPECT_FALSE(port.GetTimeouts(t));
    EXPECT_EQ(port.LastError(), ENOTTY);
    EXPECT_EQ(ComPort().Open("/nowhere/tty"), ENOENT);
}

class TtyLink : public ::testing::Test, public LinkFixture {};

TEST_F(TtyLink, InitResults) {
    EXPECT_EQ(link->Init("/nowhere/ttyX"), link::kComOpenFailed);
    EXPECT_FALSE(link->HasComHandle());
    EXPECT_EQ(link->Init("/dev/null"), link::kComGetTimeoutsFailed);
    EXPECT_FALSE(link->HasComHandle());

    PtyPeer peer;
    // Nobody answers on the far end: the port opens, no rate is found.
    EXPECT_EQ(link->Init(peer.Path()), link::kBaudRateNotDetected);
    EXPECT_TRUE(link->HasComHandle());
    EXPECT_EQ(link->CurrentBaudRate(), 9600u);
    EXPECT_EQ(link->Close(), 0);
    EXPECT_FALSE(link->HasComHandle());
    EXPECT_EQ(link->Close(), link::kNoLibrary);
}

TEST_F(TtyLink, ShortReadKeepsWhatCameAndReportsTheRest) {
    PtyPeer peer;
    // Time enough for the bytes that do come, even on a busy machine.
    Profile::WriteInt(ini::Communications, "RTTC", 200);
    link->Init(peer.Path());
    uint8_t buf[4] = {1, 2, 3, 4};
    peer.Send({0xAA, 0xBB});
    uint32_t n = 4;
    EXPECT_EQ(link->ReadCL(buf, n), link::kNoAnswer);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[1], 0xBB);
    EXPECT_EQ(buf[2], 3); // left as they were
    EXPECT_EQ(buf[3], 4);
    n = 1;
    EXPECT_EQ(link->ReadCL(buf, n), link::kNoAnswer);

    const uint8_t frame[3] = {0x52, 0x60, 0x0C};
    n = 3;
    EXPECT_EQ(link->WriteCL(frame, n), 0);
    EXPECT_EQ(peer.Receive(3), std::vector<uint8_t>(frame, frame + 3));
    EXPECT_EQ(link->SetBaudRate(57600), 0);
}

} // namespace
} // namespace tessel::test
