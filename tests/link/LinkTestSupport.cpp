/*
 * Fakes a camera behind the serial entry points a CCameraLink is initialised with, and builds the
 * parameters and fixture the link tests share. The static FakeEntries functions reach the single
 * live FakeCamera through a file-level pointer that its constructor sets. Each byte the link
 * writes goes to receive, which collects a frame whose length follows from its first byte and
 * hands it to answer. answer queues the reply in output, and the read entry then drains it.
 * LinkFixture wires a link to the fixture's operator, clock and terminal list, and Open connects
 * it through the fake and checks port 0.
 */
#include "tests/link/LinkTestSupport.h"

#include <stdexcept>

namespace tessel::test {
namespace {
// This is null between cameras. The entries dereference it unchecked, so they must only be called
// while a FakeCamera exists.
FakeCamera* g_camera = nullptr;
constexpr uint8_t kBulkCode = 0x59; // a 260-byte flash page frame

} // namespace

struct FakeEntries {
    // The camera is handed out as the port reference only when initResult is non-negative. A
    // negative result leaves *ref untouched and is returned as the error.
    static int32_t init(uint32_t, void** ref) {
        ++g_camera->initCalls;
        if (g_camera->initResult >= 0) *ref = g_camera;
        return g_camera->initResult;
    }
    // Takes bytes from the front of output up to *count and sets *count to the number taken. The
    // timeout is recorded but never waited on. For example, with 2 bytes queued and 4 asked, count
    // becomes 2 and the result is ERR_TIMEOUT, unless emptyReadIsSuccess is set.
    static int32_t read(void*, int8_t* buffer, uint32_t* count, uint32_t timeout) {
        FakeCamera& c = *g_camera;
        ++c.readCalls;
        c.lastReadTimeout = timeout;
        uint32_t n = 0;
        while (n < *count && !c.output.empty()) {
            buffer[n++] = static_cast<int8_t>(c.output.front());
            c.output.erase(c.output.begin());
        }
        const bool complete = n == *count;
        *count = n;
        return complete || c.emptyReadIsSuccess ? 0 : cl::ERR_TIMEOUT;
    }
    // bytesWritten runs across all calls. When it reaches writeFailsAtByte, that byte is not
    // delivered and *count reports the bytes delivered in this call. For example, with 5 bytes
    // written before and a failure at 7, writing 3 bytes delivers two and returns a count of 2.
    static int32_t write(void*, int8_t* buffer, uint32_t* count, uint32_t timeout) {
        FakeCamera& c = *g_camera;
        ++c.writeCalls;
        c.lastWriteTimeout = timeout;
        for (uint32_t i = 0; i < *count; ++i) {
            if (c.bytesWritten++ == c.writeFailsAtByte) {
                *count = i;
                return cl::ERR_TIMEOUT;
            }
            c.receive(static_cast<uint8_t>(buffer[i]));
        }
        return 0;
    }
    static void close(void*) { ++g_camera->closeCalls; }
    static int32_t rates(void*, uint32_t* mask) {
        *mask = g_camera->supportedRates;
        return 0;
    }
    // The bit must be in supportedRates. The new hostRate is what receive compares with
    // answerRate.
    static int32_t setRate(void*, uint32_t bit) {
        if (!(g_camera->supportedRates & bit)) return cl::ERR_BAUD_RATE_NOT_SUPPORTED;
        g_camera->hostRate = cl::RateOfBit(bit);
        return 0;
    }
    static int32_t avail(void*, uint32_t* n) {
        *n = static_cast<uint32_t>(g_camera->output.size());
        return 0;
    }
    // Drops queued replies only; a partly received frame in m_pending is kept.
    static int32_t flush(void*) {
        ++g_camera->flushCalls;
        g_camera->output.clear();
        return 0;
    }
    static int32_t ports(uint32_t* n) {
        *n = 3;
        return 0;
    }
};

FakeCamera::FakeCamera() {
    // All entries share one pointer, so a second camera would take the first one's traffic.
    if (g_camera) throw std::logic_error("one FakeCamera at a time");
    g_camera = this;
    // The register bound to the Ping parameter starts with the expected answer, so a fresh camera
    // answers the link's ping.
    registers[0x600C] = link::kPingAnswer;
}

FakeCamera::~FakeCamera() {
    g_camera = nullptr;
}

ClSerialApi FakeCamera::Api() {
    ClSerialApi api;
    api.init = &FakeEntries::init;
    api.read = &FakeEntries::read;
    api.write = &FakeEntries::write;
    api.close = &FakeEntries::close;
    api.getSupportedBaudRates = &FakeEntries::rates;
    api.setBaudRate = &FakeEntries::setRate;
    api.getNumBytesAvail = &FakeEntries::avail;
    api.flushPort = &FakeEntries::flush;
    api.getNumSerialPorts = &FakeEntries::ports;
    return api;
}

// Collects one frame at a time and answers only once it is complete. Bytes sent while silent or at
// the wrong rate are lost, not buffered.
void FakeCamera::receive(uint8_t byte) {
    // At another rate than its own the camera hears only noise.
    if (silent || hostRate != answerRate) return;
    m_pending.push_back(byte);
    const uint8_t code = m_pending[0];
    // A read frame is the code and two address bytes, and a write frame adds four value bytes. Any
    // other code is a one-byte frame, which answer rejects with 0x15, 0x01.
    const size_t need = code == link::kReadCode    ? 3
                        : code == link::kWriteCode ? 7
                        : code == kBulkCode        ? 260
                                                   : 1;
    if (m_pending.size() < need) return;
    std::vector<uint8_t> frame;
    // The swap leaves m_pending empty, ready for the next frame.
    frame.swap(m_pending);
    frames.push_back(frame);
    answer(frame);
}

void FakeCamera::answer(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> reply;
    // Scripted replies come first and are used in order for any kind of frame.
    if (!scripted.empty()) {
        reply = scripted.front();
        scripted.pop_front();
    } else if (frame[0] == kBulkCode) {
        reply = {link::kAck};
    } else if (frame[0] != link::kReadCode && frame[0] != link::kWriteCode) {
        reply = {0x15, 0x01};
    } else {
        const uint16_t address = static_cast<uint16_t>(frame[1] << 8 | frame[2]);
        // Refusal is checked before the read or write, so a refused write leaves the register
        // unchanged. It is still kept in frames and appears in Writes.
        if (auto r = refuse.find(address); r != refuse.end()) {
            reply = {0x15, r->second};
        } else if (frame[0] == link::kReadCode) {
            reply = Ack(registers[address]);
        } else {
            // The value is stored high byte first from bytes 3 to 6.
            registers[address] =
                uint32_t(frame[3]) << 24 | uint32_t(frame[4]) << 16 | uint32_t(frame[5]) << 8 | frame[6];
            reply = {link::kAck};
        }
    }
    output.insert(output.end(), reply.begin(), reply.end());
    // trailing bytes follow only the next reply, then they are cleared.
    output.insert(output.end(), trailing.begin(), trailing.end());
    trailing.clear();
}

// Rebuilds each recorded write frame into address and value, refused writes included, in the order
// the camera received them.
std::vector<std::pair<uint16_t, uint32_t>> FakeCamera::Writes() const {
    std::vector<std::pair<uint16_t, uint32_t>> out;
    for (const auto& f : frames)
        if (f.size() == 7 && f[0] == link::kWriteCode)
            out.emplace_back(static_cast<uint16_t>(f[1] << 8 | f[2]),
                             uint32_t(f[3]) << 24 | uint32_t(f[4]) << 16 | uint32_t(f[5]) << 8 | f[6]);
    return out;
}

size_t FakeCamera::WritesTo(uint16_t address) const {
    size_t n = 0;
    for (const auto& w : Writes()) n += w.first == address;
    return n;
}

// For example, 0x05000480 gives kAck, 0x05, 0x00, 0x04, 0x80.
std::vector<uint8_t> Ack(uint32_t data) {
    return {link::kAck, static_cast<uint8_t>(data >> 24), static_cast<uint8_t>(data >> 16),
            static_cast<uint8_t>(data >> 8), static_cast<uint8_t>(data)};
}

// Registers a parameter with the link's own callbacks, then binds it to the camera register given
// in def.
void AddBoundParam(CCameraLink& link, const ParamDef& def) {
    _KivStParam p;
    p.type = def.type;
    p.access = def.access;
    p.name = def.name;
    ParamCallbacks cb = CCameraLink::Callbacks();
    p.pfnRead = cb.read;
    p.pfnReadEcho = cb.readEcho;
    p.pfnCheck = cb.check;
    p.pfnWrite = cb.write;
    p.defaultValue = def.value;
    if (def.type == KivParam_Float) p.defaultValue.f = def.fStep; // floats keep their step there
    p.fMin = def.fMin;
    p.fMax = def.fMax;
    link.AddParam(&p);
    // Because defaultValue held the step, the float's value is set only after the parameter
    // exists.
    if (def.type == KivParam_Float) link.SetParamFloat(def.name, def.value.f, false);
    RegisterBinding b;
    b.address = def.address;
    b.mask = def.mask;
    b.shift = def.shift;
    b.workspace = def.workspace;
    link.LinkParamData(def.name, &b, sizeof b);
}

void AddIdentityParams(CCameraLink& link) {
    AddBoundParam(link,
                  {.name = "Ping", .type = KivParam_Bool, .address = 0x600C, .access = KivAccess_ReadOnly});
    AddBoundParam(link, {.name = "BaudRate", .address = 0x0604, .mask = 0x7});
    // Two serial halves and the four parts of the model name, at the same addresses SetModel
    // fills.
    const std::pair<const char*, uint16_t> texts[] = {{"ASS_SER_NUM1", 0x7014}, {"ASS_SER_NUM2", 0x7018},
                                                      {"XXX", 0x702C},          {"YYY", 0x7030},
                                                      {"ZZZ", 0x7034},          {"ABC", 0x7038}};
    for (const auto& [name, address] : texts)
        AddBoundParam(link, {.name = name, .type = KivParam_String, .address = address});
    AddBoundParam(link, {.name = "LVAL_MinMax", .address = 0x60A4, .access = KivAccess_ReadOnly});
    AddBoundParam(link, {.name = "FVAL_MinMax", .address = 0x60A8, .access = KivAccess_ReadOnly});
}

LinkFixture::LinkFixture() {
    // The fixture owns the link. Each terminal line is appended to `terminal`, which tests clear
    // and inspect.
    link = std::make_unique<CCameraLink>();
    link->SetOperator(op);
    link->SetClock(clock);
    link->SetTerminalSink([this](const std::string& line) { terminal.push_back(line); });
}

// An init error is returned unchanged, but any CheckPort failure becomes -1.
int LinkFixture::Open() {
    int r = link->InitWithApi("fake clser", FakeCamera::Api());
    if (r != 0) return r;
    return link->CheckPort(0) == 0 ? 0 : -1;
}

} // namespace tessel::test
