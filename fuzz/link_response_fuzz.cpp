// The camera's side of the wire comes from the input: a fake serial library
// whose reads hand out the input's bytes (acknowledgements, refusals, short
// and over-long answers) or time out (silence), and whose writes and rate
// changes may fail. The link runs a sequence of operations, also taken from
// the input, over it: raw frames, parameter reads and writes, identification,
// rate detection, bulk frames, the defect map read-back and the register files.
#include "fuzz/FuzzSupport.h"
#include "transfer/FlashAccess.h"
#include "transfer/PixelMapReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

using namespace tessel;

namespace {

// The fake serial entries are plain function pointers with no context, so they reach the run's
// input through this pointer. It is set only while LLVMFuzzerTestOneInput runs, because the
// provider lives on that call's stack.
FuzzedDataProvider* g_in = nullptr; // the run's input, while it runs

// Time moves only when the link sleeps.
class NoWaitClock final : public LinkClock {
public:
    std::chrono::steady_clock::time_point Now() const override { return m_now; }
    void SleepFor(Milliseconds d) override { m_now += d; }

private:
    std::chrono::steady_clock::time_point m_now{};
};

// Every port opens with result 0 and gets the same dummy reference, which the link only hands
// back.
int32_t fakeInit(uint32_t, void** ref) {
    static int instance;
    *ref = &instance;
    return 0;
}
// Silence comes on a draw of 0 from 0..15, or whenever the input is empty. Otherwise at most 8
// bytes are returned, fewer if the caller asks for fewer or the input runs short. The link reads
// one byte per call (count 1), so it gets at most 1 byte.
int32_t fakeRead(void*, int8_t* buffer, uint32_t* count, uint32_t) {
    // Silence now and then, and always once the input is used up.
    if (g_in->remaining_bytes() == 0 || g_in->ConsumeIntegralInRange(0, 15) == 0) {
        *count = 0;
        return cl::ERR_TIMEOUT;
    }
    const uint32_t n = std::min<uint32_t>(*count, g_in->ConsumeIntegralInRange<uint32_t>(1, 8));
    const std::vector<uint8_t> bytes = g_in->ConsumeBytes<uint8_t>(n);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(buffer));
    *count = static_cast<uint32_t>(bytes.size());
    return 0;
}
int32_t fakeWrite(void*, int8_t*, uint32_t* count, uint32_t) {
    // About one write in 32 fails and reports a count between 0 and the count asked for. With the
    // input used up, writes always succeed, so the run still reaches the reads, which then time
    // out.
    if (g_in->remaining_bytes() && g_in->ConsumeIntegralInRange(0, 31) == 0) {
        *count = g_in->ConsumeIntegralInRange<uint32_t>(0, *count);
        return cl::ERR_TIMEOUT;
    }
    return 0;
}
void fakeClose(void*) {}
int32_t fakeRates(void*, uint32_t* rates) {
    *rates = g_in->ConsumeIntegralInRange<uint32_t>(0, 0xFF);
    return 0;
}
int32_t fakeSetRate(void*, uint32_t) {
    // One rate change in eight is refused.
    return g_in->ConsumeIntegralInRange(0, 7) == 0 ? cl::ERR_BAUD_RATE_NOT_SUPPORTED : 0;
}
int32_t fakeAvail(void*, uint32_t* count) {
    *count = static_cast<uint32_t>(g_in->remaining_bytes());
    return 0;
}
int32_t fakeFlush(void*) {
    return 0;
}
int32_t fakePorts(uint32_t* count) {
    *count = 1;
    return 0;
}

// Built once per process. names keeps only the parameters that are not local, so GetParam and
// SetParam always pick ones that go over the wire.
struct Fixture {
    fuzz::InputOperator op;
    NoWaitClock clock;
    std::unique_ptr<CCameraLink> link;
    std::vector<std::string> names; // parameters the camera holds
    std::string rgsPath = fuzz::ScratchPath("link.rgs");
    std::string dumpPath = fuzz::ScratchPath("link.txt");

    Fixture() {
        fuzz::PrivateHome();
        link = std::make_unique<CCameraLink>();
        link->SetOperator(op);
        link->SetClock(clock);
        auto doc = CamDefDocument::LoadResource(kCamDefStandard, op);
        if (!doc || link->LoadCatalogue(doc) != 0) __builtin_trap();
        uint32_t count = 0;
        // The first call with a null buffer asks only for the count; the second fills a buffer of
        // that size.
        link->GetParametersList(nullptr, &count);
        std::vector<_KivStParam> params(count);
        link->GetParametersList(params.data(), &count);
        for (const auto& p : params)
            if (p.access != KivAccess_Local) names.push_back(p.name);
    }
};

// Sets all nine entries, so initLibrary passes all four of its mandatory checks.
ClSerialApi FakeApi() {
    ClSerialApi api;
    api.init = fakeInit;
    api.read = fakeRead;
    api.write = fakeWrite;
    api.close = fakeClose;
    api.getSupportedBaudRates = fakeRates;
    api.setBaudRate = fakeSetRate;
    api.getNumBytesAvail = fakeAvail;
    api.flushPort = fakeFlush;
    api.getNumSerialPorts = fakePorts;
    return api;
}

// Runs one operation picked from the input. The traps check that no path reports a response longer
// than the link's response buffer.
void RunOne(Fixture& f, FuzzedDataProvider& in) {
    CCameraLink& cam = *f.link;
    enum Op { Read, Write, Hex, GetParam, SetParam, Identify, Detect, Bulk, PixelMap, Files, Count };
    // Read and Write share a case: the separate bool below decides the frame's code, so the picked
    // value only routes here.
    switch (in.ConsumeIntegralInRange<int>(0, Count - 1)) {
    case Read:
    case Write: {
        const bool write = in.ConsumeBool();
        std::vector<uint8_t> frame{write ? link::kWriteCode : link::kReadCode};
        // Half of the addresses are random. The rest come from registers the link's code handles
        // specially: both flash status registers (deriveFlashStatus), the speed register (500 ms
        // delay), 0x6000 (1000 ms delay after a write) and 0x600C (the ping register).
        const uint16_t address =
            in.ConsumeBool() ? in.ConsumeIntegral<uint16_t>()
                             : in.PickValueInArray({link::kParamFlashStatus, link::kEpcsFlashStatus,
                                                    link::kCameraSpeed, uint16_t{0x6000}, uint16_t{0x600C}});
        frame.push_back(static_cast<uint8_t>(address >> 8));
        frame.push_back(static_cast<uint8_t>(address));
        if (write)
            for (int i = 0; i < 4; ++i) frame.push_back(in.ConsumeIntegral<uint8_t>());
        // The buffer holds 0 to 24 bytes and may be shorter than the answer. SendRawCommand copies
        // only what fits but reports the full length, which the trap checks.
        std::vector<uint8_t> response(in.ConsumeIntegralInRange<size_t>(0, 24));
        uint32_t length = 0;
        cam.SendRawCommand(frame, response, &length);
        if (length > CCameraLink::kResponseSize) __builtin_trap();
        break;
    }
    case Hex: {
        CCameraLink::Response response{};
        uint32_t length = 0;
        // Up to 16 characters. Most fail the check for 6 or 14 hex digits and go to the operator,
        // which drops the message.
        cam.SendByteCommand(in.ConsumeRandomLengthString(16), response, length);
        break;
    }
    case GetParam:
    case SetParam: {
        if (f.names.empty()) break;
        _KivStParam param;
        // A name that the catalogue does not resolve is skipped.
        if (cam.GetParamData(f.names[in.ConsumeIntegralInRange<size_t>(0, f.names.size() - 1)], &param) != 0)
            break;
        if (in.ConsumeBool()) {
            cam.GetParamFromCamera(param);
        } else {
            // Every value field is filled, whatever the parameter's type.
            param.value.i = in.ConsumeIntegral<int64_t>();
            param.value.f = in.ConsumeFloatingPoint<double>();
            param.value.b = in.ConsumeBool();
            param.value.s = in.ConsumeRandomLengthString(8);
            cam.SetParamToCamera(param);
        }
        break;
    }
    case Identify:
        cam.CheckConnectedCamera();
        break;
    case Detect:
        cam.DetectBaudRate();
        break;
    case Bulk: {
        // A bulk frame with its code byte and a zeroed body.
        std::vector<uint8_t> frame(flash::kBulkFrameSize, 0);
        frame[0] = flash::kBulkFrameCode;
        CCameraLink::Response response{};
        uint32_t length = 0;
        flash::BulkTransact(cam, frame, response, length, 10, flash::Hooks{&f.clock, nullptr, {}});
        if (length > CCameraLink::kResponseSize) __builtin_trap();
        break;
    }
    case PixelMap:
        ReadPixelMap(cam, in.ConsumeBool() ? PixelMapKind::Dead : PixelMapKind::Hot,
                     flash::Hooks{&f.clock, nullptr, {}});
        break;
    case Files:
        if (in.ConsumeBool())
            cam.SaveWorkspaceToFile(f.rgsPath);
        else
            cam.WriteRegisterDump(f.dumpPath);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first run and kept afterwards. Each run opens the port anew through the fake
    // API and closes it at the end, so every run starts from a closed port.
    static Fixture fixture;
    FuzzedDataProvider in(data, size);
    g_in = &in;
    const bool answers = in.ConsumeBool();
    fixture.op.SetBits([answers] { return answers; });
    fixture.link->SetErrorCheckingDisabled(in.ConsumeBool());
    // CheckPort(0) runs DetectBaudRate, so every run probes the rates through the fake before its
    // own steps.
    if (fixture.link->InitWithApi("fuzz clser", FakeApi()) == 0) fixture.link->CheckPort(0);
    // At most 12 steps; the loop stops early once the input is used up.
    for (int step = 0; step < 12 && in.remaining_bytes(); ++step) RunOne(fixture, in);
    fixture.link->Close();
    g_in = nullptr;
    return 0;
}
