// The parameter paths: a Set writes the register field, a Get reads it back,
// the change check, and the report of refused writes.
#include "tests/link/LinkTestSupport.h"

#include "base/Banner.h"
#include "base/Log.h"
#include "base/Profile.h"
#include "model/CamDefDocument.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessel::test {
namespace {

using namespace tessel::link;

// Fixture for every test here: a link with the identity parameters on an opened fake port. Frames
// and terminal lines from opening are cleared, so each test sees only its own traffic.
class ParamPath : public ::testing::Test, public LinkFixture {
protected:
    // Open must succeed, since it detects the rate that every later exchange relies on. ASSERT
    // stops the test if it fails.
    void SetUp() override {
        AddIdentityParams(*link);
        ASSERT_EQ(Open(), 0);
        camera.frames.clear();
        terminal.clear();
    }
    // Sets a parameter of the definition's type from `v`; returns the Set's result.
    int Set(const ParamDef& s, const KivValue& v) {
        // Dispatches on the definition's type to the matching typed setter, reading only the
        // KivValue member of that type. The final true requests the camera write that the callers
        // check.
        switch (s.type) {
        case KivParam_Int:
            return link->SetParamInt(s.name, v.i, true);
        case KivParam_Bool:
            return link->SetParamBool(s.name, v.b, true);
        case KivParam_Float:
            return link->SetParamFloat(s.name, v.f, true);
        default:
            return link->SetParamString(s.name, v.s, true);
        }
    }
    // The two strobe enables, bits 0 and 1 of register 0x0540.
    void AddStrobePair() {
        // Both fields share one register, so writing either one must carry the other's bit along.
        AddBoundParam(
            *link,
            {.name = "Trigger_EnableStrobeControl", .type = KivParam_Bool, .address = 0x0540, .mask = 1});
        AddBoundParam(*link, {.name = "Trigger_EnableStrobeControl2",
                              .type = KivParam_Bool,
                              .address = 0x0540,
                              .mask = 1,
                              .shift = 1});
    }
    // Makes the link identify the camera, which changes how refusals are reported in later tests.
    // The identification frames are cleared afterwards.
    void Identify() {
        camera.registers[0x702C] = 0x544B412D; // "TKA-"
        ASSERT_EQ(link->CheckConnectedCamera(), 0);
        ASSERT_TRUE(link->IsIdentified());
        camera.frames.clear();
    }
};

// I, B, F and S each build a KivValue with only one member set; the other members keep their
// defaults.
KivValue I(int64_t i) {
    KivValue v;
    v.i = i;
    return v;
}
KivValue B(bool b) {
    KivValue v;
    v.b = b;
    return v;
}
KivValue F(double f) {
    KivValue v;
    v.f = f;
    return v;
}
KivValue S(std::string s) {
    KivValue v;
    v.s = std::move(s);
    return v;
}

// Each row gives a definition, the value to set, the register data expected in the single write
// frame (or none), and the Set result. Worked examples: the plain field keeps only 0x401 & 0x3FF =
// 0x001, shifted by 10 to 0x400. A "Shift" field is expected as sign and magnitude, with the top
// bit of the mask as sign: -5 becomes 0x8 | 5 = 0x0D, and -1 at shift 4 becomes 0x9 << 4 = 0x90.
// "SHIFT" behaves the same, so the name is matched without regard to case.
TEST_F(ParamPath, WriteEncodesEachType) {
    struct Case {
        const char* what;
        ParamDef def;
        KivValue value;
        std::optional<uint32_t> data; // nothing: no frame sent
        int result;
    };
    // Float rows: 10.3 / 0.25 = 41.2, sent as 41. -1.0 gives -4, kept in ten bits as 1024 - 4 =
    // 0x3FC. Text rows: letters are packed big-endian, with "AB" padded with zero bytes, and more
    // than four letters cannot be sent. BaudRate ignores its shift of 4. VidAmp_Domain succeeds
    // without any frame.
    const Case cases[] = {
        {"plain field", {.name = "Field", .mask = 0x3FF, .shift = 10}, I(0x401), 0x00000400, 0},
        {"Shift positive", {.name = "Shift", .mask = 0x0F}, I(5), 0x05, 0},
        {"Shift negative", {.name = "Shift", .mask = 0x0F}, I(-5), 0x0D, 0},
        {"Shift -3", {.name = "SHIFT", .mask = 0x0F}, I(-3), 0x0B, 0},
        {"Shift zero", {.name = "Shift", .mask = 0x0F}, I(0), 0x00, 0},
        {"Shift in place", {.name = "Shift", .mask = 0x0F, .shift = 4}, I(-1), 0x90, 0},
        {"BaudRate is not shifted", {.name = "BaudRate", .mask = 0x7, .shift = 4}, I(3), 0x03, 0},
        {"VidAmp_Domain stays here", {.name = "VidAmp_Domain", .mask = 0x3}, I(2), std::nullopt, 0},
        {"boolean", {.name = "Flag", .type = KivParam_Bool, .mask = 1, .shift = 3}, B(true), 0x08, 0},
        {"float",
         {.name = "Gain", .type = KivParam_Float, .mask = 0x3FF, .fStep = 0.25, .fMax = 128},
         F(10.3),
         41,
         0},
        {"float below minimum wraps",
         {.name = "Gain", .type = KivParam_Float, .mask = 0x3FF, .fStep = 0.25, .fMax = 128},
         F(-1.0),
         0x3FC,
         0},
        {"float without step",
         {.name = "Gain", .type = KivParam_Float, .fStep = 0},
         F(3),
         std::nullopt,
         kNotSendable},
        {"four letters", {.name = "Text", .type = KivParam_String}, S("ABCD"), 0x41424344, 0},
        {"two letters", {.name = "Text", .type = KivParam_String}, S("AB"), 0x41420000, 0},
        {"five letters", {.name = "Text", .type = KivParam_String}, S("ABCDE"), std::nullopt, kNotSendable},
    };
    // Each case gets the same address 0x0200, so storage is cleared first; otherwise an earlier
    // case's field would be merged into the write.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamDef def = c.def;
        def.address = 0x0200;
        link->ClearStorage(); // each case alone in its register
        AddBoundParam(*link, def);
        // Drops any frames from adding the parameter, so only the Set's own frames are counted.
        camera.frames.clear();
        EXPECT_EQ(Set(def, c.value), c.result);
        if (c.data) {
            ASSERT_EQ(camera.Writes().size(), 1u);
            EXPECT_EQ(camera.Writes()[0], std::make_pair(uint16_t(0x0200), *c.data));
        } else {
            EXPECT_TRUE(camera.frames.empty());
        }
    }
    // Across the whole table, the terminal shows this line exactly once.
    EXPECT_EQ(std::count(terminal.begin(), terminal.end(), "Not implemented yet"), 1);
}

// With stored values current there is no read before a write. Each write merges the stored other
// bit: strobe 2 on gives 0x2, strobe 1 on gives 0x2 | 0x1 = 0x3, and strobe 2 off leaves 0x1.
TEST_F(ParamPath, StrobeEnablesShareOneRegister) {
    AddStrobePair();
    link->SetStoredValuesCurrent(true); // as after the main window has read everything
    EXPECT_EQ(link->SetParamBool("Trigger_EnableStrobeControl2", true, true), 0);
    EXPECT_EQ(link->SetParamBool("Trigger_EnableStrobeControl", true, true), 0);
    EXPECT_EQ(link->SetParamBool("Trigger_EnableStrobeControl2", false, true), 0);
    const auto writes = camera.Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].second, 0x2u);
    EXPECT_EQ(writes[1].second, 0x3u);
    EXPECT_EQ(writes[2].second, 0x1u);
}

// A fresh process holds the document defaults: the other fields of a shared
// register come from the camera, read just before the write.
TEST_F(ParamPath, SharedRegisterWritesStartFromTheCamerasValueUnlessStoredValuesAreCurrent) {
    // Register 0x0560 holds High (bits 8 to 15), Fire (a command at bit 4) and Low (bits 0 to 3).
    // Alone is the only parameter at 0x0580.
    AddStrobePair();
    AddBoundParam(*link, {.name = "High", .address = 0x0560, .mask = 0xFF, .shift = 8});
    AddBoundParam(*link, {.name = "Low", .address = 0x0560, .mask = 0xF});
    AddBoundParam(*link,
                  {.name = "Fire", .address = 0x0560, .mask = 1, .shift = 4, .access = KivAccess_Command});
    AddBoundParam(*link, {.name = "Alone", .address = 0x0580, .mask = 0xFF, .shift = 4});
    using Frame = std::vector<uint8_t>;
    struct Case {
        const char* what;
        bool current;
        std::function<int()> set;
        uint16_t address;
        uint32_t before;
        std::vector<Frame> frames;
    };
    // Frames are 0x52 plus a two-byte address for a read, and 0x57 plus the address plus four
    // big-endian data bytes for a write. For High = 0x3C over camera value 0xA05, Low stays 5 and
    // bit 4 is 0, giving 0x3C05.
    const Case cases[] = {
        {"strobe 1 on keeps strobe 2 on",
         false,
         [&] { return link->SetParamBool("Trigger_EnableStrobeControl", true, true); },
         0x0540,
         0x2,
         {{0x52, 0x05, 0x40}, {0x57, 0x05, 0x40, 0, 0, 0, 0x03}}},
        {"an integer field keeps the rest",
         false,
         [&] { return link->SetParamInt("High", 0x3C, true); },
         0x0560,
         0xA05,
         {{0x52, 0x05, 0x60}, {0x57, 0x05, 0x60, 0, 0, 0x3C, 0x05}}},
        {"stored values current: no read, the stored neighbours",
         true,
         [&] { return link->SetParamBool("Trigger_EnableStrobeControl", false, true); },
         0x0540,
         0x3,
         {{0x57, 0x05, 0x40, 0, 0, 0, 0x00}}}, // strobe 2 is stored off
        {"a register of its own is not read",
         false,
         [&] { return link->SetParamInt("Alone", 1, true); },
         0x0580,
         0xFFFF,
         {{0x57, 0x05, 0x80, 0, 0, 0, 0x10}}},
    };
    // Cases run in order and share stored values. For example, the third case expects strobe 2
    // still stored off even though the first case read 0x2 from the camera, so that read did not
    // update the neighbour's stored value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set per case: only the third case skips the read-before-write.
        link->SetStoredValuesCurrent(c.current);
        camera.registers[c.address] = c.before;
        camera.frames.clear();
        EXPECT_EQ(c.set(), 0);
        EXPECT_EQ(camera.frames, c.frames);
    }
    // An unreadable register falls back to the stored values.
    link->SetStoredValuesCurrent(false);
    // The refused read falls back to stored values: High 0x3C from the second case, Fire 0, and
    // the new Low 5, giving the same 0x3C05 write.
    camera.scripted.push_back({0x15, 0x02}); // the read is refused
    camera.frames.clear();
    EXPECT_EQ(link->SetParamInt("Low", 5, true), 0);
    EXPECT_EQ(camera.frames, (std::vector<Frame>{{0x52, 0x05, 0x60}, {0x57, 0x05, 0x60, 0, 0, 0x3C, 0x05}}));
}

// A Ping reads true only for the answer 0x76543210. Worked decodes: 0x64 = 100 steps of 0.25,
// which is 25.0. 0x3FC = 1020 steps is 255, above the maximum of 128, so it is taken as the
// ten-bit value -4, which is -1.0. 0xFFFFFFFF as a full-width field is -1, times step 1.
TEST_F(ParamPath, ReadDecodesEachType) {
    struct Case {
        const char* what;
        ParamDef def;
        uint32_t data;
        KivValue expected;
    };
    const Case cases[] = {
        {"ping answer", {.name = "Ping", .type = KivParam_Bool}, 0x76543210, B(true)},
        {"other answer to a ping", {.name = "PING", .type = KivParam_Bool}, 0x00000001, B(false)},
        {"upper half", {.name = "Width_max", .mask = 0x0FFFF, .shift = 16}, 0x02800010, I(0x0280)},
        {"lower half", {.name = "Width_min", .mask = 0x0FFFF}, 0x02800010, I(0x0010)},
        {"boolean bit", {.name = "Flag", .type = KivParam_Bool, .mask = 1, .shift = 3}, 0x08, B(true)},
        {"Shift", {.name = "Shift", .mask = 0x0F}, 0x0B, I(-3)},
        {"float",
         {.name = "Temp", .type = KivParam_Float, .mask = 0x3FF, .fStep = 0.25, .fMax = 128},
         0x64,
         F(25.0)},
        {"float above maximum wraps",
         {.name = "Temp", .type = KivParam_Float, .mask = 0x3FF, .fStep = 0.25, .fMax = 128},
         0x3FC,
         F(-1.0)},
        {"full-width float wraps",
         {.name = "Temp", .type = KivParam_Float, .fStep = 1, .fMax = 100},
         0xFFFFFFFF,
         F(-1.0)},
        {"text", {.name = "Text", .type = KivParam_String}, 0x41424344, S("ABCD")},
        {"short text", {.name = "Text", .type = KivParam_String}, 0x41420000, S("AB")},
    };
    // Unlike the write table, storage is not cleared here. Each case only sets the camera's
    // register at 0x0300 and reads it back through the typed getter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamDef def = c.def;
        def.address = 0x0300;
        AddBoundParam(*link, def);
        camera.registers[0x0300] = c.data;
        KivValue got;
        switch (def.type) {
        case KivParam_Int:
            EXPECT_EQ(link->GetParamInt(def.name, got.i), 0);
            EXPECT_EQ(got.i, c.expected.i);
            break;
        case KivParam_Bool:
            EXPECT_EQ(link->GetParamBool(def.name, got.b), 0);
            EXPECT_EQ(got.b, c.expected.b);
            break;
        case KivParam_Float:
            EXPECT_EQ(link->GetParamFloat(def.name, got.f), 0);
            EXPECT_DOUBLE_EQ(got.f, c.expected.f);
            break;
        default:
            EXPECT_EQ(link->GetParamString(def.name, got.s), 0);
            EXPECT_EQ(got.s, c.expected.s);
            break;
        }
    }
}

// Shift values from -7 to 7 fit in sign and magnitude within the four-bit field. Gain in ten bits
// covers -8 (raw -32) to 63.75 (raw 255) in steps of 0.25.
TEST_F(ParamPath, WriteThenReadGivesTheValueBack) {
    AddBoundParam(*link, {.name = "Shift", .address = 0x0110, .mask = 0x0F, .shift = 8});
    AddBoundParam(*link, {.name = "Gain",
                          .type = KivParam_Float,
                          .address = 0x0114,
                          .mask = 0x3FF,
                          .fStep = 0.25,
                          .fMin = -8,
                          .fMax = 64});
    for (int64_t v : {-7, -1, 0, 3, 7}) {
        link->SetParamInt("Shift", v, true);
        // Changes only the stored value to 99 without sending, so the Get below returns v only if
        // it reads the camera rather than the store.
        link->SetParamInt("Shift", 99, false); // forget it here
        int64_t back = 0;
        EXPECT_EQ(link->GetParamInt("Shift", back), 0);
        EXPECT_EQ(back, v);
    }
    for (double v : {-8.0, -0.25, 0.0, 12.75, 63.75}) {
        link->SetParamFloat("Gain", v, true);
        double back = 1e9;
        EXPECT_EQ(link->GetParamFloat("Gain", back), 0);
        EXPECT_DOUBLE_EQ(back, v);
    }
}

// The stored default is 4, and both failures must leave the output at 4. A refusal returns
// kRefused, and silence returns the transport's time-out code.
TEST_F(ParamPath, FailedReadKeepsTheStoredValue) {
    AddBoundParam(*link, {.name = "Depth", .address = 0x0100, .mask = 0xF, .value = I(4)});
    camera.refuse[0x0100] = 7;
    int64_t v = 0;
    EXPECT_EQ(link->GetParamInt("Depth", v), kRefused);
    EXPECT_EQ(v, 4);
    camera.refuse.clear();
    camera.silent = true;
    EXPECT_EQ(link->GetParamInt("Depth", v), cl::ERR_TIMEOUT);
    EXPECT_EQ(v, 4);
    EXPECT_TRUE(op.Log().empty()); // refused reads are not reported
}

// Setting an unchanged boolean returns kBoolUnchanged and sends nothing. A repeated integer is
// always written. ResetFrameCounter, although boolean, is written both times.
TEST_F(ParamPath, UnchangedBooleansAreNotWrittenIntegersAre) {
    AddBoundParam(*link, {.name = "Flag", .type = KivParam_Bool, .address = 0x0120, .mask = 1});
    AddBoundParam(*link, {.name = "Count", .address = 0x0124});
    AddBoundParam(*link, {.name = "ResetFrameCounter", .type = KivParam_Bool, .address = 0x0128, .mask = 1});
    EXPECT_EQ(link->SetParamBool("Flag", true, true), 0);
    EXPECT_EQ(link->SetParamBool("Flag", true, true), kBoolUnchanged);
    EXPECT_EQ(link->SetParamInt("Count", 5, true), 0);
    EXPECT_EQ(link->SetParamInt("Count", 5, true), 0);
    EXPECT_EQ(link->SetParamBool("ResetFrameCounter", true, true), 0);
    EXPECT_EQ(link->SetParamBool("ResetFrameCounter", true, true), 0);
    EXPECT_EQ(camera.WritesTo(0x0120), 1u);
    EXPECT_EQ(camera.WritesTo(0x0124), 2u);
    EXPECT_EQ(camera.WritesTo(0x0128), 2u);
}

// Built directly with the link's callbacks but no register binding, so the value round-trips in
// the program and no frame is sent.
TEST_F(ParamPath, UnboundParametersStayInTheProgram) {
    _KivStParam p;
    p.name = "LinkGain";
    p.type = KivParam_Bool;
    ParamCallbacks cb = CCameraLink::Callbacks();
    p.pfnRead = cb.read;
    p.pfnWrite = cb.write;
    p.pfnCheck = cb.check;
    link->AddParam(&p);
    EXPECT_EQ(link->SetParamBool("LinkGain", true, true), 0);
    bool v = false;
    EXPECT_EQ(link->GetParamBool("LinkGain", v), 0);
    EXPECT_TRUE(v);
    EXPECT_TRUE(camera.frames.empty());
}

// The command shows the write frame in hex: 0x57, address 0x0124, data 0x0000000B (11). The answer
// byte 0x06 counts as success.
TEST_F(ParamPath, TerminalShowsFramesAndOutcome) {
    AddBoundParam(*link, {.name = "Count", .address = 0x0124});
    AddBoundParam(*link, {.name = "Flag", .type = KivParam_Bool, .address = 0x0120, .mask = 1});
    link->SetParamInt("Count", 11, true);
    EXPECT_EQ(terminal,
              (std::vector<std::string>{"CMD=<5701240000000B>", "Responce:nRet=0 Len=1 RSP=<06>", "OK"}));

    terminal.clear();
    link->SetTraceFlag(false); // integers still show their frame and answer
    link->SetParamInt("Count", 12, true);
    link->SetParamBool("Flag", true, true);
    // The two lines are the integer's command and answer; the boolean Set adds nothing while
    // tracing is off.
    EXPECT_EQ(terminal.size(), 2u);

    // With no terminal sink, a traced Set must still complete and return 0.
    link->SetTerminalSink({}); // the terminal window is gone
    link->SetTraceFlag(true);
    EXPECT_EQ(link->SetParamInt("Count", 13, true), 0);
}

// --- refusals ------------------------------------------------------------

TEST_F(ParamPath, FloatsBeyondIntegersAreTracedWithoutOverflow) {
    // A ten-bit field with step 0.25, so the largest raw value is 0x3FF.
    AddBoundParam(*link, {.name = "Temp",
                          .type = KivParam_Float,
                          .address = 0x6010,
                          .mask = 0x3FF,
                          .fStep = 0.25,
                          .fMax = 128});
    // The write's trace line shows the value as an integer; it is formatted
    // only when the log is open and wants it.
    const std::string folder = StartLogging();
    ASSERT_FALSE(folder.empty());
    link->SetDebugLevel(2);
    struct Case {
        double value;
        int result;
        std::optional<uint32_t> data;
    };
    // 1e300 / 0.25 is finite but exceeds the field, so it is clamped to 0x3FF, and -1e300 is
    // clamped to 0. 1e308 / 0.25 overflows a double to infinity, so nothing is sent.
    const Case cases[] = {
        {1e300, 0, 0x3FF}, // the saturated raw value, masked
        {-1e300, 0, 0},
        {1e308, kNotSendable, std::nullopt}, // divided by the step: no finite raw value
    };
    // With debug level 2 the log records each write's value clamped to the 32-bit integer range,
    // checked below after the log is closed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        camera.frames.clear();
        EXPECT_EQ(link->SetParamFloat("Temp", c.value, true), c.result);
        if (c.data) {
            ASSERT_EQ(camera.Writes().size(), 1u);
            EXPECT_EQ(camera.Writes()[0].second, *c.data);
        } else {
            EXPECT_TRUE(camera.Writes().empty());
        }
    }
    link->SetDebugLevel(0);
    // The log is closed before reading so that its contents are complete in the file.
    kl::KLCloseOwnLog();
    const std::string log = ReadAll(folder + "Tessel.log");
    EXPECT_NE(log.find("float_val<2147483647>"), std::string::npos) << log;
    EXPECT_NE(log.find("float_val<-2147483648>"), std::string::npos) << log;
}

// At level 0 no PerfCounter lines appear. At level 1 a timed scope writes an opening "+" line and
// a closing "=" line.
TEST_F(ParamPath, ScopeTimerLinesOnlyAtDebugLevels) {
    AddBoundParam(*link, {.name = "Count", .address = 0x0124});
    const std::string folder = StartLogging();
    ASSERT_FALSE(folder.empty());
    link->SetDebugLevel(0);
    EXPECT_EQ(link->SetParamInt("Count", 1, true), 0);
    kl::KLCloseOwnLog();
    const std::string quiet = ReadAll(folder + "Tessel.log");
    EXPECT_EQ(quiet.find("PerfCounter"), std::string::npos) << quiet;

    // The second log is read from the first call's folder, so this relies on StartLogging reusing
    // the same folder.
    StartLogging();
    link->SetDebugLevel(1);
    EXPECT_EQ(link->SetParamInt("Count", 2, true), 0);
    link->SetDebugLevel(0);
    kl::KLCloseOwnLog();
    const std::string traced = ReadAll(folder + "Tessel.log");
    EXPECT_NE(traced.find("+PerfCounter["), std::string::npos) << traced;
    EXPECT_NE(traced.find("=PerfCounter["), std::string::npos) << traced;
}

// With checking disabled, a refusal returns kRefused and the operator sees nothing, but LastAck
// still keeps the refusal byte 0x15.
TEST_F(ParamPath, NoReportWhileErrorCheckingIsDisabled) {
    EXPECT_TRUE(link->IsErrorCheckingDisabled()); // the profile's default
    AddBoundParam(*link, {.name = "Count", .address = 0x0124});
    camera.refuse[0x0124] = 5;
    EXPECT_EQ(link->SetParamInt("Count", 1, true), kRefused);
    EXPECT_TRUE(op.Log().empty());
    EXPECT_EQ(link->LastAck(), 0x15);
}

// Once identified and with checking enabled, the Set returns the raw refusal byte 0x15 and an
// Inform names the camera's code 5. The terminal shows the same byte as decimal 21.
TEST_F(ParamPath, IdentifiedCameraRefusalIsAMessage) {
    Identify();
    link->SetErrorCheckingDisabled(false);
    AddBoundParam(*link, {.name = "ExposureDuration", .address = 0x0550});
    camera.refuse[0x0550] = 5;
    EXPECT_EQ(link->SetParamInt("ExposureDuration", 1, true), 0x15);
    ASSERT_EQ(op.Log().size(), 1u);
    EXPECT_EQ(op.Log()[0].kind, ScriptedOperator::Entry::Inform);
    EXPECT_EQ(op.Log()[0].text,
              "Error [5] on write <ExposureDuration> param to camera\n Value higher than maximum");
    // Integers are reported every time.
    EXPECT_EQ(link->SetParamInt("ExposureDuration", 1, true), 0x15);
    EXPECT_EQ(op.Log().size(), 2u);
    EXPECT_EQ(terminal.back(), "\r\nError code = 21<00000015>\r\n");
}

// The reentrant operator runs the reload from inside the refusal report. The reload must see the
// exchange still in progress and return kBusy. The ClearStorage inside the report must not free
// the name still used by the write, and the long name puts that string on the heap, where a use
// after free shows.
TEST_F(ParamPath, CatalogueReloadDuringTheRefusalReportFreesNothingInUse) {
    Identify();
    link->SetErrorCheckingDisabled(false);
    ReentrantOperator reentrant;
    link->SetOperator(reentrant);
    auto doc = CamDefDocument::LoadResource(kCamDefStandard, op);
    ASSERT_TRUE(doc);
    int reloadResult = 0;
    bool busy = false;
    reentrant.onInform = [&] {
        busy = link->ExchangeInProgress();
        reloadResult = link->LoadCatalogue(doc);
        // Whatever else drops the parameters meanwhile (ASan watches the rest of the write).
        link->ClearStorage();
    };
    // The string first: a repeated refusal of a non-integer is not reported again.
    for (int32_t type : {KivParam_String, KivParam_Int}) {
        SCOPED_TRACE(type);
        // Re-adds the parameter that the previous round's report cleared, and sets the refusal
        // again for its address.
        link->ClearStorage();
        AddBoundParam(*link,
                      {.name = "Long_Parameter_Name_Beyond_Small_Strings", .type = type, .address = 0x0550});
        camera.refuse[0x0550] = 5;
        const int r = type == KivParam_Int
                          ? link->SetParamInt("Long_Parameter_Name_Beyond_Small_Strings", 1, true)
                          : link->SetParamString("Long_Parameter_Name_Beyond_Small_Strings", "AB", true);
        EXPECT_EQ(r, 0x15);
        EXPECT_TRUE(busy);
        EXPECT_EQ(reloadResult, kBusy);
        EXPECT_FALSE(link->ExchangeInProgress());
        EXPECT_EQ(reentrant.Count("Value higher than maximum"), 1u);
        reentrant.Clear();
    }
    // Once the write is over, the reload goes ahead.
    link->SetOperator(op);
    // The same document that was rejected during the write now loads, and it defines
    // ExposureDuration.
    EXPECT_EQ(link->LoadCatalogue(doc), 0);
    EXPECT_TRUE(link->HasParam("ExposureDuration"));
}

// Code 8 is reported as "Mode not supported". A second refusal with the same byte returns kRefused
// and no message, until an accepted write resets it.
TEST_F(ParamPath, RepeatedBooleanRefusalIsReportedOnce) {
    Identify();
    link->SetErrorCheckingDisabled(false);
    AddBoundParam(*link, {.name = "Flag", .type = KivParam_Bool, .address = 0x0120, .mask = 1});
    camera.refuse[0x0120] = 8;
    EXPECT_EQ(link->SetParamBool("Flag", true, true), 0x15);
    EXPECT_EQ(link->SetParamBool("Flag", false, true), kRefused); // same refusal byte: not again
    EXPECT_EQ(op.Count("Mode not supported"), 1u);
    camera.refuse.clear();
    EXPECT_EQ(link->SetParamBool("Flag", true, true), 0); // accepted: the next refusal is news
    camera.refuse[0x0120] = 8;
    link->SetParamBool("Flag", false, true);
    EXPECT_EQ(op.Count("Mode not supported"), 2u);
}

// Before identification the report is a Choose dialog with two extra lines. Answer 0 keeps error
// checking on.
TEST_F(ParamPath, BeforeIdentificationEveryReportIsTheErrorDialog) {
    link->SetErrorCheckingDisabled(false);
    AddBoundParam(*link, {.name = "Count", .address = 0x0124});
    camera.refuse[0x0124] = 4;
    op.AnswerChoose(0); // OK
    EXPECT_EQ(link->SetParamInt("Count", 1, true), 0x15);
    ASSERT_EQ(op.Log().size(), 1u);
    EXPECT_EQ(op.Log()[0].kind, ScriptedOperator::Entry::Choose);
    EXPECT_EQ(op.Log()[0].text, "Error [4] on write <Count> param to camera\n Value less then minimum"
                                "\n Application should be closed\n Camera should be reloaded");
    EXPECT_FALSE(link->IsErrorCheckingDisabled());
}

// Answer 1 in the dialog turns checking off. The link then tells the listener and stores 1 under
// CheckErrorDisabled in the profile.
TEST_F(ParamPath, UnansweredWriteOffersToSwitchCheckingOff) {
    Identify();
    link->SetErrorCheckingDisabled(false);
    bool told = false;
    link->SetErrorCheckingListener([&](bool disabled) { told = disabled; });
    AddBoundParam(*link, {.name = "Count", .address = 0x0124});
    camera.silent = true;
    op.AnswerChoose(1); // "Disable Error Checking"
    // The transport's code stays the result: an unanswered write is no success.
    EXPECT_EQ(link->SetParamInt("Count", 1, true), cl::ERR_TIMEOUT);
    ASSERT_EQ(op.Log().size(), 1u);
    EXPECT_NE(
        op.Log()[0].text.find("Error [0] on write <Count> param to camera\n no error\n Application should"),
        std::string::npos);
    EXPECT_TRUE(link->IsErrorCheckingDisabled());
    EXPECT_TRUE(told);
    EXPECT_EQ(Profile::GetInt(ini::Communications, "CheckErrorDisabled", 0), 1);

    // With checking now off, a later refusal returns kRefused quietly, so the log stays at one
    // entry.
    camera.silent = false;
    camera.refuse[0x0124] = 5;
    EXPECT_EQ(link->SetParamInt("Count", 2, true), kRefused); // no longer reported
    EXPECT_EQ(op.Log().size(), 1u);
}

// Only A and C are workspace parameters, sent with their default values 1 and true. B at 0x0134 is
// skipped. The wait indicator is started once with the given text and stopped once.
TEST_F(ParamPath, WriteRegistersSendsWorkspaceParametersOnly) {
    CountingWaitIndicator wait;
    link->SetWaitIndicator(wait);
    AddBoundParam(*link, {.name = "A", .address = 0x0130, .workspace = true, .value = I(1)});
    AddBoundParam(*link, {.name = "B", .address = 0x0134, .value = I(2)});
    AddBoundParam(*link, {.name = "C",
                          .type = KivParam_Bool,
                          .address = 0x0138,
                          .mask = 1,
                          .workspace = true,
                          .value = B(true)});
    EXPECT_EQ(link->WriteRegistersToCamera(), 0);
    EXPECT_EQ(camera.Writes(), (std::vector<std::pair<uint16_t, uint32_t>>{{0x0130, 1}, {0x0138, 1}}));
    EXPECT_EQ(wait.started, std::vector<std::string>{"Write Registers to Camera. Wait please"});
    EXPECT_EQ(wait.stops, 1);
}

} // namespace
} // namespace tessel::test
