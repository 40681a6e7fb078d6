// The camera link's parameter side: the write path (a Set turns into a
// register write), the read path (a Get reads the register back), the change
// check, the refusal report, the callbacks and the camera identification.
#include "link/CameraLink.h"

#include "base/Operator.h"
#include "base/PerfCounter.h"
#include "base/Profile.h"
#include "link/LinkInternal.h"
#include "link/ModelCodes.h"
#include "model/CamDefDocument.h"
#include "model/RegisterFiles.h"

#include <optional>
#include <vector>

namespace tessel {

using detail::Format;
using detail::HexBytes;

namespace {

const char* onOff(bool b) {
    return b ? "true" : "false";
}

// The raw form of a value of `type`, as the storage takes it.
std::pair<const void*, size_t> rawOf(int32_t type, const KivValue& v) {
    // Returns a pointer into `v` itself (or into its string or array buffer) with the byte count,
    // so the pair is only valid while `v` lives and is unchanged. Integer, bool and float give the
    // size of the member; strings and arrays give their element count.
    switch (type) {
    case KivParam_Int:
        return {&v.i, sizeof v.i};
    case KivParam_Bool:
        return {&v.b, sizeof v.b};
    case KivParam_Float:
        return {&v.f, sizeof v.f};
    case KivParam_String:
        return {v.s.data(), v.s.size()};
    default:
        return {v.a.data(), v.a.size()};
    }
}

// Gives null both when the id names no storage and when the storage is some other kind than a
// camera link; each callback below then answers link::kFailed.
CCameraLink* linkOf(int storageId) {
    return dynamic_cast<CCameraLink*>(KivParamStorage::FromStorageId(storageId));
}

} // namespace

// True when the storage holds the register binding for `name`, which is copied into `b`; a
// parameter with no binding has no register in the camera.
bool CCameraLink::binding(const std::string& name, RegisterBinding& b) const {
    return GetLinkedData(name, &b, sizeof b) == KivOk;
}

// ---------------------------------------------------------------------------
// write path

std::optional<uint32_t> CCameraLink::sharedRegisterData(const std::string& name, const RegisterBinding& own,
                                                        uint32_t ownBits) {
    // The other fields of the register: settings and status, not write-only
    // commands (their stored value is no state of the register).
    std::vector<std::pair<_KivStParam, RegisterBinding>> others;
    // Collects every other parameter bound to the same register address, leaving out the caller's
    // own parameter and write-only commands.
    for (const _KivStParam& other : detail::AllParams(*this)) {
        RegisterBinding b;
        if (other.name == name || other.access == KivAccess_Command || !binding(other.name, b) ||
            b.address != own.address)
            continue;
        others.emplace_back(other, b);
    }
    // A register with no other fields returns nothing, and the caller then sends its own encoded
    // value unchanged.
    if (others.empty()) return std::nullopt;
    // While the stored values may not match the camera (after a catalogue load or an
    // identification), the register is read first so the other fields keep the camera's bits.
    if (!m_bStoredValuesCurrent) {
        const uint8_t command[3] = {link::kReadCode, static_cast<uint8_t>(own.address >> 8),
                                    static_cast<uint8_t>(own.address & 0xFF)};
        Response response{};
        uint32_t length = 0;
        const int result = Transact(command, response, length, 0, Channel::Normal);
        LINK_LOG(Tracing(), "Shared register <%04X> read before the write: nRet=%d", own.address, result);
        // The four data bytes arrive big-endian after the ack byte. For example, with ownBits
        // 0x0000000F a read of 0x12345678 gives 0x12345670.
        if (result == 0)
            return (uint32_t(response[1]) << 24 | uint32_t(response[2]) << 16 | uint32_t(response[3]) << 8 |
                    uint32_t(response[4])) &
                   ~ownBits;
        // Unreadable: the stored values are the best there is.
    }
    // Otherwise the other fields are rebuilt from their stored values; a field that cannot be
    // encoded adds no bits.
    uint32_t data = 0;
    for (const auto& [other, b] : others) data |= EncodeParamValue(other, b).value_or(0);
    return data & ~ownBits;
}

int CCameraLink::SetParamToCamera(const _KivStParam& param) {
    // The refusal report runs the event loop, where the catalogue may be
    // reloaded: the descriptor the storage handed in may be gone afterwards,
    // so everything below works on a copy.
    const _KivStParam p = param;
    // Kept for the whole write, so the exchange counts as in progress and LoadCatalogue answers
    // link::kBusy instead of swapping the document mid-write.
    const ExchangeScope exchange(m_exchanges);
    RegisterBinding b;
    if (!binding(p.name, b)) return 0; // unbound: nothing lives in the camera
    const char* typeName = KivParamTypeName(p.type);
    const char* name = p.name.c_str();
    uint32_t data = 0;
    // Only integer, bool and float fields are merged with the register's other bits. A string of
    // up to 4 characters becomes the whole 32-bit word.
    bool sharesRegister = false; // a field: texts fill the whole register
    switch (p.type) {
    case KivParam_Int: {
        LINK_LOG(Tracing(), "SetParamToCamera: paramName=<%s>: paramType=<%s> int_val<%lld>", name, typeName,
                 static_cast<long long>(p.value.i));
        std::optional<uint32_t> bits = EncodeParamValue(p, b);
        if (!bits) return 0; // VidAmp_Domain: the program's own setting
        data = *bits;
        sharesRegister = true;
        break;
    }
    case KivParam_Bool:
        LINK_LOG(Tracing(), "SetParamTocamera: paramName=<%s>: paramType=<%s> bool_val<%d>", name, typeName,
                 p.value.b ? 1 : 0);
        data = EncodeParamValue(p, b).value_or(0);
        sharesRegister = true;
        break;
    case KivParam_Float: {
        LINK_LOG(Tracing(), "SetParamTocamera: paramName=<%s>: paramType=<%s> float_val<%d>", name, typeName,
                 SaturatedInt32(p.value.f));
        std::optional<uint32_t> bits = EncodeParamValue(p, b);
        // No write is attempted for a float without an encoding; the caller gets
        // link::kNotSendable.
        if (!bits) return link::kNotSendable; // a step of 0 gives no raw value
        data = *bits;
        sharesRegister = true;
        break;
    }
    case KivParam_String:
        if (p.value.s.size() > 4) {
            if (m_bTrace) ToTerminal("Not implemented yet");
            LINK_LOG(Tracing(), "SetParamTocamera: paramName=<%s>: paramType=<%s> Length error len = %zu",
                     name, typeName, p.value.s.size());
            return link::kNotSendable;
        }
        data = TextToRegister(p.value.s);
        break;
    // Any type other than the four scalars, arrays included, is never sent; only arrays leave a
    // trace.
    default:
        if (p.type == KivParam_Array) {
            if (m_bTrace) ToTerminal("Not implemented yet");
            LINK_LOG(Tracing(), "SetParamTocamera: paramName=<%s>: paramType=<%s> ", name, typeName);
        }
        return link::kNotSendable;
    }

    // A field that shares its register with others (the two strobe enables,
    // for one) sends the others' bits as they are.
    if (sharesRegister) {
        // Merge example: ownBits 0x0000000F, own encoding 0x5 and other fields 0x12345670 give
        // 0x12345675.
        const uint32_t ownBits = FieldBits(p, b);
        if (std::optional<uint32_t> rest = sharedRegisterData(p.name, b, ownBits))
            data = (data & ownBits) | *rest;
    }

    // Write frame: code, address high and low byte, then the data big-endian. Address 0x0123 with
    // data 0x00000010 gives {write code, 01, 23, 00, 00, 00, 10}.
    const uint8_t command[7] = {link::kWriteCode,
                                static_cast<uint8_t>(b.address >> 8),
                                static_cast<uint8_t>(b.address & 0xFF),
                                static_cast<uint8_t>(data >> 24),
                                static_cast<uint8_t>(data >> 16),
                                static_cast<uint8_t>(data >> 8),
                                static_cast<uint8_t>(data)};
    const std::string commandText = "CMD=<" + HexBytes(command, 7) + ">";
    LINK_LOG(Tracing(), "%s", commandText.c_str());
    const bool isInt = p.type == KivParam_Int;
    // Integer writes are always echoed to the terminal and timed; other types only in trace mode.
    if (isInt || m_bTrace) ToTerminal(commandText);

    Response response{};
    uint32_t length = 0;
    int result = 0;
    {
        std::optional<PerfCounter> timer;
        if (isInt) timer.emplace(__func__, __LINE__, "SetParamToCamera");
        result = Transact(command, response, length, 0, Channel::Normal);
    }
    const std::string responseText =
        Format("Responce:nRet=%d Len=%u RSP=<%s>", result, length, HexBytes(response.data(), length).c_str());
    LINK_LOG(Tracing(), "%s", responseText.c_str());
    if (isInt) ToTerminal(responseText);

    // The first response byte is the camera's ack or refusal; a response that never came stays at
    // 0 from the value initialisation.
    const uint8_t first = response[0];
    // A repeated identical refusal of a non-integer parameter is reported once.
    if (!m_bErrorCheckDisabled && first != link::kAck && (isInt || first != m_nLastAck)) {
        // A write that got no answer at all keeps its transport code: the
        // missing byte (0) is no result.
        if (ReportWriteError(response, p.name, first) && first != 0) result = first;
    }
    // Recorded whether or not a report ran, so a non-integer refusal repeating this byte is not
    // reported on the next write.
    m_nLastAck = first;

    if (m_bTrace) {
        if (result == 0)
            ToTerminal("OK");
        else if (result == link::kRefused)
            ToTerminal(Format("\r\nError code = %d<%02x%02x>\r\n", response[1], first, response[1]));
        else
            ToTerminal(Format("\r\nError code = %d<%08x>\r\n", result, static_cast<unsigned>(result)));
    }
    if (p.type == KivParam_String)
        LINK_LOG(Tracing(), "SetParamTocamera: paramName=<%s>: paramType=<%s> string_val<%s>", name, typeName,
                 p.value.s.c_str());
    return result;
}

// Returns true when the write counts as failed with the refusal byte, false when the operator
// turned error checking off, so the caller keeps the transport result.
bool CCameraLink::ReportWriteError(const Response& response, const std::string& paramName,
                                   uint8_t firstByte) {
    const int code = response[1];
    std::string text = Format("Error [%d] on write <%s> param to camera\n %s", code, paramName.c_str(),
                              CameraErrorText(code));
    // Once a camera is identified, a refusal with a nonzero error code is only shown to the
    // operator.
    if (code != 0 && m_bIdentified) {
        m_operator->Inform(text, "Error", Icon::Error);
        m_nLastAck = firstByte;
        return true;
    }
    // No answer at all, or no camera identified yet: the link itself is in doubt.
    text += "\n Application should be closed\n Camera should be reloaded";
    const int choice = m_operator->Choose(text, {"OK", "Disable Error Checking"}, 1, "Error Message");
    m_nLastAck = firstByte;
    // Choice 1 is the second button: checking is turned off for this link and in the stored
    // communications profile, and the listener learns of it.
    if (choice == 1) {
        m_bErrorCheckDisabled = true;
        Profile::WriteInt(ini::Communications, "CheckErrorDisabled", 1);
        if (m_errorCheckingListener) m_errorCheckingListener(true);
        return false;
    }
    return true;
}

// Every parameter bound to a workspace register is written from its stored value. The loop does
// not stop at a failure, and the first nonzero result is what returns.
int CCameraLink::WriteRegistersToCamera() {
    WaitScope wait(*m_wait, "Write Registers to Camera. Wait please");
    int result = 0;
    for (const _KivStParam& p : detail::AllParams(*this)) {
        RegisterBinding b;
        if (!binding(p.name, b) || !b.workspace) continue;
        const int r = SetParamToCamera(p);
        if (r != 0 && result == 0) result = r;
    }
    return result;
}

// ---------------------------------------------------------------------------
// read path

int CCameraLink::GetParamFromCamera(_KivStParam& param) {
    // The transaction keeps the wait indicator alive and the listeners run on
    // the stored value: work on a copy, as the descriptor may not outlive them.
    _KivStParam p = param;
    const ExchangeScope exchange(m_exchanges);
    RegisterBinding b;
    // Unbound parameters and arrays return 0 without a transaction, so the stored value stands as
    // the result of the Get.
    if (!binding(p.name, b)) return 0;      // unbound: the stored value is all there is
    if (p.type == KivParam_Array) return 0; // arrays have no register form
    const char* typeName = KivParamTypeName(p.type);
    const uint8_t command[3] = {link::kReadCode, static_cast<uint8_t>(b.address >> 8),
                                static_cast<uint8_t>(b.address & 0xFF)};
    const std::string commandText = "CMD=<" + HexBytes(command, 3) + ">";
    LINK_LOG(Tracing(), "GetParamFromCamera Begin: paramName=<%s>: paramType=<%s>: %s", p.name.c_str(),
             typeName, commandText.c_str());
    if (m_bTrace) ToTerminal(commandText);

    Response response{};
    uint32_t length = 0;
    const int result = Transact(command, response, length, 0, Channel::Normal);
    const std::string outcome = result != 0
                                    ? Format(" Err = %d <%08x>", result, static_cast<unsigned>(result))
                                    : Format("ACK = <%02x>:RSP<%02x%02x%02x%02x>", response[0], response[1],
                                             response[2], response[3], response[4]);
    LINK_LOG(Tracing(), "Resp:%s", outcome.c_str());
    if (m_bTrace) ToTerminal(outcome);
    m_nLastAck = response[0];
    // A negative transport code or a refusal goes back to the caller. Any other nonzero code
    // returns 0 without storing, so the previous value stays.
    if (result != 0) return (result < 0 || result == link::kRefused) ? result : 0;

    const uint32_t data = uint32_t(response[1]) << 24 | uint32_t(response[2]) << 16 |
                          uint32_t(response[3]) << 8 | uint32_t(response[4]);
    // The register word is cut down to the parameter's field for the trace text, while
    // DecodeParamValue makes the typed value from the whole word.
    const uint32_t field = RegisterField(data, b);
    const KivValue value = DecodeParamValue(p, b, data);
    std::string text;
    switch (p.type) {
    case KivParam_Int:
        text = Format("value = %lld <%016llX>", static_cast<long long>(value.i),
                      static_cast<unsigned long long>(value.i));
        break;
    case KivParam_Bool:
        text = Format("value = %u <%08X>: bool_val = %s", field, field, onOff(value.b));
        break;
    case KivParam_Float:
        text = Format("value = %u <%08X>: float_val = %.4f", field, field, value.f);
        break;
    default:
        text = Format("value<%s>", value.s.c_str());
        break;
    }
    // `raw` points into `value`, a local that outlives both SetParam and the echo below.
    auto [raw, size] = rawOf(p.type, value);
    // The listeners SetParam tells may change the storage: the echo works on a copy.
    _KivStParam read = p;
    read.value = value;
    // Stores the value read through the storage's own Set, with its listeners.
    SetParam(&p, raw, size);
    LINK_LOG(Tracing(), "%s", text.c_str());
    if (m_bTrace) ToTerminal(text);
    // The echo of the value read (CheckParam and ParamToConsole).
    if (read.pfnReadEcho) read.pfnReadEcho(StorageId(), &read, raw, size);
    return 0;
}

int CCameraLink::CheckParam(const _KivStParam& p, const void* newValue, size_t size) {
    // Reports it as changed each time, so the storage writes it even with an equal stored value.
    if (p.name == "ResetFrameCounter") return 0; // written every time it is set
    KivValue next;
    if (!KivValueFromRaw(p.type, newValue, size, next)) return 0;
    const bool trace = m_nDebug >= 3;
    const char* name = p.name.c_str();
    const char* typeName = KivParamTypeName(p.type);
    switch (p.type) {
    case KivParam_Int: {
        // The new value is compared as a 32-bit integer: a raw 0x100000005 counts as 5.
        const int64_t n = static_cast<int32_t>(next.i);
        if (p.value.i == n)
            LINK_LOG(
                trace,
                "CheckParam:Param Not Changed: paramName=<%s>: paramType=<%s> prevVal<%lld> newVal<%lld> ",
                name, typeName, static_cast<long long>(p.value.i), static_cast<long long>(n));
        else
            LINK_LOG(trace, "CheckParam: paramName=<%s>: paramType=<%s> prevVal<%lld> newVal<%lld> ", name,
                     typeName, static_cast<long long>(p.value.i), static_cast<long long>(n));
        return 0; // integers are written even when unchanged
    }
    case KivParam_Bool:
        if (p.value.b == next.b) {
            LINK_LOG(trace,
                     "CheckParam:Param Not Changed: paramName=<%s>: paramType=<%s> prevVal<%s> newVal<%s> ",
                     name, typeName, onOff(p.value.b), onOff(next.b));
            // This nonzero result makes cbCheck return before the console echo; the caller
            // receives link::kBoolUnchanged.
            return link::kBoolUnchanged;
        }
        LINK_LOG(trace, "CheckParam: paramName=<%s>: paramType=<%s> prevVal<%s> newVal<%s> ", name, typeName,
                 onOff(p.value.b), onOff(next.b));
        return 0;
    case KivParam_Float:
        LINK_LOG(trace, "CheckParam: paramName=<%s>: paramType=<%s> float_val<%.4f> : float<%.4f>", name,
                 typeName, p.value.f, next.f);
        // Floats and strings are never checked, and 0 lets every Set of them through.
        return 0;
    case KivParam_String:
        LINK_LOG(trace, "CheckParam: paramName=<%s>: paramType=<%s> string_val<%s>", name, typeName,
                 p.value.s.c_str());
        return 0;
    default:
        LINK_LOG(trace, "CheckParam: paramName=<%s>: paramType=<%s> ", name, typeName);
        return 0;
    }
}

// ---------------------------------------------------------------------------
// callbacks

int CCameraLink::cbRead(int storageId, _KivStParam* param) {
    CCameraLink* link = linkOf(storageId);
    return link && param ? link->GetParamFromCamera(*param) : link::kFailed;
}

int CCameraLink::cbReadEcho(int storageId, _KivStParam* param, const void* value, size_t size) {
    CCameraLink* link = linkOf(storageId);
    if (!link || !param) return link::kFailed;
    // CheckParam's result is not used here; it only logs the value read against the stored one.
    link->CheckParam(*param, value, size);
    return link->ParamToConsole(*param);
}

int CCameraLink::cbCheck(int storageId, _KivStParam* param, const void* value, size_t size) {
    CCameraLink* link = linkOf(storageId);
    if (!link || !param) return link::kFailed;
    // A nonzero check, such as an unchanged bool, stops here with no '<' echo; otherwise the value
    // about to be written is echoed.
    if (int r = link->CheckParam(*param, value, size); r != 0) return r;
    return link->ParamToConsole(*param, value, size);
}

int CCameraLink::cbWrite(int storageId, _KivStParam* param) {
    CCameraLink* link = linkOf(storageId);
    return link && param ? link->SetParamToCamera(*param) : link::kFailed;
}

// The four static functions the catalogue gets, each finding its link again through the storage
// id.
ParamCallbacks CCameraLink::Callbacks() {
    return {&cbRead, &cbReadEcho, &cbCheck, &cbWrite};
}

// The maximum sizes are the ones CheckConnectedCamera sets: read from the camera, or its defaults
// of 648 by 488.
CameraLimits CCameraLink::CatalogueLimits() const {
    CameraLimits limits;
    limits.minWidth = m_imageLimits.minWidth;
    limits.maxWidth = m_nMaxLineSize;
    limits.minHeight = m_imageLimits.minHeight;
    limits.maxHeight = m_nMaxFrameSize;
    return limits;
}

// ---------------------------------------------------------------------------
// identification

int CCameraLink::CheckConnectedCamera() {
    // During identification the terminal trace follows the debug level; it is switched fully on at
    // the end.
    m_bTrace = m_nDebug >= 1;
    bool ping = false;
    pingCamera(ping);
    // The first ping's result is ignored, and only the second decides whether the identity is
    // read.
    bool connected = pingCamera(ping) == 0; // the second read decides
    if (connected) {
        std::string parts[4];
        const char* names[4] = {"XXX", "YYY", "ZZZ", "ABC"};
        // The identity reads stop at the first string that fails. The model name changes only when
        // all four succeed, so otherwise it keeps its earlier value for the code and colour checks
        // below.
        for (int i = 0; i < 4 && connected; ++i) connected = GetParamString(names[i], parts[i]) == 0;
        if (connected) {
            m_strModelName = parts[0] + parts[1] + parts[2] + parts[3];
            std::string serial1, serial2;
            connected =
                GetParamString("ASS_SER_NUM1", serial1) == 0 && GetParamString("ASS_SER_NUM2", serial2) == 0;
            m_strSerialNumber = connected ? serial1 + serial2 : std::string();
        }
    }
    // Set even when no camera answered, so later write errors go to the plain report and skip the
    // disable dialog.
    m_bIdentified = true;
    m_bStoredValuesCurrent = false;

    const std::string& name = m_strModelName;
    // The model code is the three characters at offsets 5 to 7, and names shorter than 8 have
    // none; a 'C' at offset 9 marks colour.
    const std::string code = name.size() >= 8 ? name.substr(5, 3) : std::string();
    m_bColor = name.size() > 9 && name[9] == 'C';
    // Defaults that stand when the size reads below fail or no model row matches.
    m_nMaxLineSize = 648;
    m_nMaxFrameSize = 488;
    m_nHorLimit = 4095;
    m_nVertLimit = 4095;
    m_nAreaFeature = -1;
    int64_t value = 0;
    // Each MinMax register holds the maximum in its upper 16 bits: 0x02880000 gives 648.
    if (GetParamInt("LVAL_MinMax", value) == 0) m_nMaxLineSize = static_cast<uint32_t>(value) >> 16;
    if (GetParamInt("FVAL_MinMax", value) == 0) m_nMaxFrameSize = static_cast<uint32_t>(value) >> 16;

    m_nModelIndx = kUnknownModelIndex;
    m_strSeries = name.find("TKQ") != std::string::npos ? "_IDS" : "_QP_";
    // The first row whose code matches supplies the model index, area feature and limits. With no
    // match, the index stays kUnknownModelIndex and the defaults remain.
    for (const ModelCodeRow& row : kModelCodes) {
        if (code.empty() || row.code != code) continue;
        m_nModelIndx = row.modelIndex;
        m_nAreaFeature = row.areaFeature;
        m_nHorLimit = row.horizontalLimit;
        m_nVertLimit = row.verticalLimit;
        // For rows with the flag, "S" followed by the code anywhere after the name's first
        // character also selects the "_IDS" series.
        if (row.sdiWhenPrefixedByS && name.find("S" + std::string(row.code), 1) != std::string::npos)
            m_strSeries = "_IDS";
        break;
    }
    // Decided by the ping and the identity reads, whatever the size reads did.
    m_bConnected = connected;
    // Always returns 0; callers learn the outcome from m_bConnected.
    m_bTrace = true;
    return 0;
}

} // namespace tessel
