// Test helpers for the camera link: a byte-level fake Camera Link serial
// library that answers the register protocol (and can be told to misbehave),
// a fake clock, and a link with a few hand-made parameters.
#pragma once

#include "link/CameraLink.h"
#include "link/LinkClock.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessel::test {

// A camera behind a fake serial library. The library's entry points are plain
// functions, so they reach the one FakeCamera alive through a pointer.
class FakeCamera {
public:
    FakeCamera();
    ~FakeCamera();
    FakeCamera(const FakeCamera&) = delete;
    FakeCamera& operator=(const FakeCamera&) = delete;

    // The entry points (all of them; clear some to test a thinner library).
    static ClSerialApi Api();

    std::map<uint16_t, uint32_t> registers;
    std::map<uint16_t, uint8_t> refuse; // address -> error code of the refusal
    uint32_t answerRate = 115200;       // the camera only understands this rate
    uint32_t supportedRates = 0x1F;     // rate bits the library offers
    bool silent = false;                // takes everything, answers nothing
    bool emptyReadIsSuccess = false;    // a read without a byte returns 0 instead of a time-out
    int32_t initResult = 0;
    int writeFailsAtByte = -1; // that byte (0-based, counted over all writes) fails
    // Raw answers given instead of the protocol's, one per complete frame.
    std::deque<std::vector<uint8_t>> scripted;
    // Bytes that arrive after the next answer (a late or over-long answer).
    std::vector<uint8_t> trailing;

    // What happened.
    std::vector<std::vector<uint8_t>> frames; // complete frames received
    uint32_t hostRate = 9600;                 // set through clSetBaudRate
    int readCalls = 0, writeCalls = 0, flushCalls = 0, closeCalls = 0, initCalls = 0;
    uint32_t lastReadTimeout = 0, lastWriteTimeout = 0;
    std::vector<uint8_t> output; // bytes waiting to be read
    int bytesWritten = 0;        // every byte the library was given

    // Frames that were writes, as (address, data).
    std::vector<std::pair<uint16_t, uint32_t>> Writes() const;
    size_t WritesTo(uint16_t address) const;

private:
    friend struct FakeEntries;
    void receive(uint8_t byte);
    void answer(const std::vector<uint8_t>& frame);
    std::vector<uint8_t> m_pending;
};

// Time moves only when the link sleeps.
class FakeLinkClock final : public LinkClock {
public:
    std::chrono::steady_clock::time_point Now() const override { return m_now; }
    void SleepFor(Milliseconds d) override {
        m_now += d;
        slept += d;
        ++sleeps;
    }
    Milliseconds slept{0};
    int sleeps = 0;

private:
    std::chrono::steady_clock::time_point m_now{};
};

// Counts keep-alive calls.
class CountingWaitIndicator final : public WaitIndicator {
public:
    void Start(const std::string& text) override { started.push_back(text); }
    void Stop() override { ++stops; }
    void KeepAlive() override { ++keepAlives; }
    std::vector<std::string> started;
    int stops = 0;
    int keepAlives = 0;
};

struct ParamDef {
    std::string name;
    int32_t type = KivParam_Int;
    uint16_t address = 0;
    uint32_t mask = 0xFFFFFFFF;
    uint32_t shift = 0;
    bool workspace = false;
    int32_t access = KivAccess_ReadWrite;
    double fStep = 1, fMin = 0, fMax = 0;
    KivValue value = {}; // the default
};

// Adds a bound parameter with the link's callbacks.
void AddBoundParam(CCameraLink& link, const ParamDef& def);
// The parameters the link itself reads: Ping, BaudRate, the model and serial
// texts, LVAL_MinMax and FVAL_MinMax.
void AddIdentityParams(CCameraLink& link);

// A link on a fake library port, with its own profile, operator and clock.
class LinkFixture {
public:
    LinkFixture();
    // Init with the fake's entries and open port 0 (detecting the rate).
    int Open();

    TempDataHome home;
    ScriptedOperator op;
    FakeLinkClock clock;
    FakeCamera camera;
    std::unique_ptr<CCameraLink> link;
    std::vector<std::string> terminal;
};

// Big-endian register data as a camera sends it.
std::vector<uint8_t> Ack(uint32_t data);

} // namespace tessel::test
