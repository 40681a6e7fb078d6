// The register transaction: frames, answers, refusals, the waits after
// certain commands and the raw senders.
#include "tests/link/LinkTestSupport.h"

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

using namespace tessel::link;
using Bytes = std::vector<uint8_t>;

// Fixture for the raw transaction tests: a link opened on the simulated camera, with the recorded
// frames, the clock's slept time and the link's counters cleared before each test.
class Protocol : public ::testing::Test, public LinkFixture {
protected:
    // Open must return 0, or the test stops. The clearing comes after it, so frames, sleeps and
    // counters left by opening the link are not counted against the test.
    void SetUp() override {
        ASSERT_EQ(Open(), 0);
        camera.frames.clear();
        clock.slept = {};
        link->ResetCounters();
    }
    // Sends a ready-made frame through SendRawCommand into a buffer of kResponseSize bytes and
    // returns the link's result unchanged. When answer is given, exactly the length the link
    // reported is copied into it. delay is the caller's own post-write wait, passed straight
    // through.
    int Raw(const Bytes& frame, Bytes* answer = nullptr, uint32_t delay = 0) {
        uint8_t rsp[CCameraLink::kResponseSize] = {};
        uint32_t length = 0;
        int r = link->SendRawCommand(frame, rsp, &length, delay);
        // answer may be null, so cases that check only the result or the sleeps skip the copy.
        if (answer) answer->assign(rsp, rsp + length);
        return r;
    }
};

// A read frame is command, address high and address low. Its answer is the acknowledge 0x06
// followed by the value, most significant byte first. A write adds four value bytes and gets only
// the acknowledge back. The counters then add up to 3 + 7 = 10 bytes written and 5 + 1 = 6 bytes
// read.
TEST_F(Protocol, ReadAndWriteFrames) {
    camera.registers[0x0104] = 0x11223344;
    Bytes answer;
    EXPECT_EQ(Raw({0x52, 0x01, 0x04}, &answer), 0);
    EXPECT_EQ(answer, (Bytes{0x06, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Raw({0x57, 0x01, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}, &answer), 0);
    EXPECT_EQ(answer, (Bytes{0x06}));
    EXPECT_EQ(camera.registers[0x0104], 0xDEADBEEFu);
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(link->TransactionCount(), 2u);
    EXPECT_EQ(link->Counters().bytesWritten, 10u);
    EXPECT_EQ(link->Counters().bytesRead, 6u);
}

// Any answer that does not start with the acknowledge gives kRefused, even an unknown first byte
// such as 0x41. At most 17 bytes are read. Index 1 then holds the last byte read: for babble, the
// bytes read are 0x15 and 1..16, so answer[1] is 16.
TEST_F(Protocol, RefusalKeepsTheLastByteAsTheErrorCode) {
    struct Case {
        const char* what;
        Bytes answer;
        uint32_t length;
        uint8_t code;
    };
    // A refusal byte followed by the values 1..20, more than the link will read.
    Bytes babble{0x15};
    for (int i = 1; i <= 20; ++i) babble.push_back(static_cast<uint8_t>(i));
    const Case cases[] = {
        {"code follows", {0x15, 0x03}, 2, 3},
        {"no code", {0x15}, 1, 0},
        {"garbage first byte", {0x41, 0x05}, 2, 5},
        {"at most 16 bytes are read", babble, 17, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case scripts exactly one answer, for the one transaction it sends.
        camera.scripted = {c.answer};
        Bytes answer;
        EXPECT_EQ(Raw({0x52, 0x01, 0x04}, &answer), kRefused);
        ASSERT_EQ(answer.size(), c.length);
        EXPECT_EQ(answer[0], c.answer[0]);
        // A one-byte refusal has no code byte, so its table code is never compared.
        if (c.length > 1) {
            EXPECT_EQ(answer[1], c.code);
        }
    }
    // Codes beyond the known texts, such as 12 and 200, all share the fallback text.
    EXPECT_STREQ(CameraErrorText(3), "Checksum error");
    EXPECT_STREQ(CameraErrorText(12), "Undef. Error");
    EXPECT_STREQ(CameraErrorText(200), "Undef. Error");
}

TEST_F(Protocol, SilenceAndTruncatedAnswers) {
    // Nothing at all: the link is not connected any more.
    camera.silent = true;
    Bytes answer;
    EXPECT_EQ(Raw({0x52, 0x01, 0x04}, &answer), cl::ERR_TIMEOUT);
    // Even though nothing arrived, the reported length is 1 and the result is a timeout that also
    // drops the connection.
    EXPECT_EQ(answer.size(), 1u);
    EXPECT_FALSE(link->IsConnected());

    // Falls silent after the acknowledge and two data bytes: a failure, not data.
    camera.silent = false;
    // The camera stops after 3 of the 5 bytes a read answer needs.
    camera.scripted = {{0x06, 0x12, 0x34}};
    EXPECT_EQ(Raw({0x52, 0x01, 0x04}, &answer), cl::ERR_TIMEOUT);
    EXPECT_EQ(answer, (Bytes{0x06, 0x12, 0x34}));

    // The same with a library that calls an empty read a success.
    camera.emptyReadIsSuccess = true;
    camera.scripted = {{0x06, 0x12}};
    // When the library reports an empty read as a success instead of a timeout, the short answer
    // is reported as kNoAnswer. The two bytes that did arrive are still reported.
    EXPECT_EQ(Raw({0x52, 0x01, 0x04}, &answer), kNoAnswer);
    EXPECT_EQ(answer.size(), 2u);
}

TEST_F(Protocol, BytesLeftFromAnEarlierAnswerDoNotShiftTheNext) {
    camera.registers[0x0104] = 0x11223344;
    camera.registers[0x0108] = 0x55667788;
    // Bytes the camera sends after its first answer. The second read must still return its own
    // five bytes, so the link cannot treat these leftovers as the start of the next answer.
    camera.trailing = {0x06, 0xFF, 0xFF};
    Bytes answer;
    EXPECT_EQ(Raw({0x52, 0x01, 0x04}, &answer), 0);
    EXPECT_EQ(Raw({0x52, 0x01, 0x08}, &answer), 0);
    EXPECT_EQ(answer, (Bytes{0x06, 0x55, 0x66, 0x77, 0x88}));
}

// Certain writes make the link sleep after the transaction: 1000 after writes to 0x6000 and 0x6070
// through 0x607C, and 500 after both a write and a read of 0x0608. Reads of the save registers do
// not wait. A nonzero delay from the caller is slept as given.
TEST_F(Protocol, PostWriteDelays) {
    CountingWaitIndicator wait;
    link->SetWaitIndicator(wait);
    struct Case {
        Bytes frame;
        uint32_t given;
        long waited;
    };
    const Case cases[] = {
        {{0x57, 0x60, 0x00, 0, 0, 0, 1}, 0, 1000}, // boot source
        {{0x57, 0x60, 0x70, 0, 0, 0, 1}, 0, 1000}, // save to factory
        {{0x57, 0x60, 0x74, 0, 0, 0, 1}, 0, 1000},
        {{0x57, 0x60, 0x78, 0, 0, 0, 1}, 0, 1000},
        {{0x57, 0x60, 0x7C, 0, 0, 0, 1}, 0, 1000},
        {{0x52, 0x60, 0x70}, 0, 0}, // a read of a save register does not wait
        {{0x52, 0x60, 0x00}, 0, 0},
        {{0x57, 0x06, 0x08, 0, 0, 0, 2}, 0, 500}, // camera speed, written
        {{0x52, 0x06, 0x08}, 0, 500},             // and read
        {{0x57, 0x60, 0x14, 0, 0, 0, 0}, 0, 0},
        {{0x57, 0x60, 0x1C, 0, 0, 0, 1}, 1000, 1000}, // the caller's own delay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.frame));
        // Sleep time and keep-alive calls are reset for each case, so each count covers one
        // transaction.
        clock.slept = {};
        wait.keepAlives = 0;
        EXPECT_EQ(Raw(c.frame, nullptr, c.given), 0);
        EXPECT_EQ(clock.slept.count(), c.waited);
        if (c.waited) {
            // The wait indicator must be called at least once per 30 of the wait: 1000 needs 33
            // calls, 500 needs 16.
            EXPECT_GE(wait.keepAlives, c.waited / 30); // the GUI stays alive meanwhile
        }
        // PostWriteDelay gives only the built-in wait. 0x601C has none, so the 1000 slept in the
        // last case comes entirely from the caller.
        EXPECT_EQ(PostWriteDelay(c.frame), c.given ? 0u : uint32_t(c.waited));
    }
}

// SendByteCommand takes exactly 6 or 14 hex digits, in either case, with no blanks, prefix or
// sign. Any other text logs one message, sends nothing and sets length to 0.
TEST_F(Protocol, SendByteCommand) {
    struct Case {
        const char* text;
        Bytes frame; // empty: refused before sending
    };
    const Case cases[] = {
        {"52600C", {0x52, 0x60, 0x0C}},
        {"5701040000000B", {0x57, 0x01, 0x04, 0x00, 0x00, 0x00, 0x0B}},
        {"57010400000a0b", {0x57, 0x01, 0x04, 0x00, 0x00, 0x0A, 0x0B}},
        {"5260", {}},
        {"", {}},
        {"52600C0", {}},
        {"52 60C", {}}, // six characters, but not six digits
        {"0x600C", {}},
        {"-52600", {}},
        {"57010400000G0B", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        camera.frames.clear();
        op.Clear();
        CCameraLink::Response rsp{};
        // Starts at 99 so the test sees that a refusal writes 0 rather than leaving the value
        // alone.
        uint32_t length = 99;
        int r = link->SendByteCommand(c.text, rsp, length);
        if (c.frame.empty()) {
            EXPECT_EQ(r, kFailed);
            EXPECT_EQ(op.Count("HEX command should have 3 or 7 bytes"), 1u);
            EXPECT_TRUE(camera.frames.empty());
            EXPECT_EQ(length, 0u);
        } else {
            EXPECT_EQ(r, 0);
            ASSERT_EQ(camera.frames.size(), 1u);
            EXPECT_EQ(camera.frames[0], c.frame);
            // A read answer is 5 bytes (acknowledge plus value), a write answer only the
            // acknowledge.
            EXPECT_EQ(length, c.frame[0] == 0x52 ? 5u : 1u);
            EXPECT_TRUE(op.Log().empty());
        }
    }
}

// Reads of 0x6048 and 0x6058 turn the low status bits into results. Bit 0 gives kNotSendable even
// when bit 2 is also set (0x05). Bit 2 gives kFlashStatusBit2 even with bit 1 set (0x06). Bit 1
// alone gives kFlashStatusBit1. 0xF8 has none of the three bits and passes. Other registers and
// writes ignore the status, and both raw senders agree.
TEST_F(Protocol, FlashStatusFromRawSenders) {
    struct Case {
        Bytes frame;
        uint8_t status;
        int result;
    };
    const Case cases[] = {
        {{0x52, 0x60, 0x48}, 0x05, kNotSendable}, // bit 0 wins over bit 2
        {{0x52, 0x60, 0x48}, 0x04, kFlashStatusBit2},
        {{0x52, 0x60, 0x48}, 0x06, kFlashStatusBit2},
        {{0x52, 0x60, 0x58}, 0x02, kFlashStatusBit1},
        {{0x52, 0x60, 0x58}, 0x00, 0},
        {{0x52, 0x60, 0x58}, 0xF8, 0},
        {{0x52, 0x60, 0x44}, 0x01, 0}, // not a status register
        {{0x57, 0x60, 0x48, 0, 0, 0, 1}, 0x01, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.frame) + " status " + std::to_string(c.status));
        // The address comes from frame bytes 1 and 2, high byte first: 0x60, 0x48 gives 0x6048.
        const uint16_t address = static_cast<uint16_t>(c.frame[1] << 8 | c.frame[2]);
        camera.registers[address] = 0xABCDEF00u | c.status;
        EXPECT_EQ(Raw(c.frame), c.result);
        // The write case has just stored its own value in the register, so the status is put back
        // before the second sender runs.
        camera.registers[address] = 0xABCDEF00u | c.status;
        EXPECT_EQ(link->SendRawCommand2(c.frame), c.result);
    }
}

// SendRawCommand2 uses a 2000 write timeout and a 1000 read timeout. A 260-byte page frame goes
// out in a single write call. When a refusal is followed by 400 bytes, draining stops at a limit
// and leaves output unread. The next refusal is still reported correctly.
TEST_F(Protocol, BulkSenderUsesTheBulkTimeoutsAndDrainsWithABound) {
    const Bytes frame{0x57, 0x60, 0x44, 1, 2, 3, 4};
    EXPECT_EQ(link->SendRawCommand2(frame), 0);
    EXPECT_EQ(camera.lastWriteTimeout, 2000u);
    EXPECT_EQ(camera.lastReadTimeout, 1000u);

    // A flash page frame goes out whole in one call.
    Bytes page(260, 0xA5);
    page[0] = 0x59;
    page[1] = page[2] = 0;
    camera.writeCalls = 0;
    EXPECT_EQ(link->SendRawCommand2(page), 0);
    EXPECT_EQ(camera.writeCalls, 1);
    ASSERT_FALSE(camera.frames.empty());
    EXPECT_EQ(camera.frames.back(), page);

    Bytes babble(400, 0x07);
    babble[0] = 0x15;
    camera.scripted = {babble};
    EXPECT_EQ(link->SendRawCommand2(frame), kRefused);
    EXPECT_FALSE(camera.output.empty()); // stopped draining a line that never goes quiet
    camera.scripted = {{0x15, 0x02}};
    EXPECT_EQ(link->SendRawCommand2(frame), kRefused);
}

TEST_F(Protocol, RawSenderCopiesNoMoreThanTheCallerHolds) {
    Bytes babble(20, 0x09);
    babble[0] = 0x15;
    camera.scripted = {babble};
    uint8_t small[2] = {};
    uint32_t length = 0;
    // The reported length is all 17 bytes read, but only the two bytes the caller's buffer holds
    // are filled.
    EXPECT_EQ(link->SendRawCommand(Bytes{0x52, 0x01, 0x04}, small, &length), kRefused);
    EXPECT_EQ(length, 17u);
    EXPECT_EQ(small[0], 0x15);
    EXPECT_EQ(small[1], 0x09);

    const size_t sent = camera.bytesWritten;
    // An empty frame fails before anything is written to the camera.
    EXPECT_EQ(link->SendRawCommand(Bytes{}), kFailed); // nothing to send
    EXPECT_EQ(size_t(camera.bytesWritten), sent);
}

} // namespace
} // namespace tessel::test
