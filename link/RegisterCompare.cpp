/*
 * Compares register contents field by field. registerParams collects the catalogue parameters that
 * are bound to a register. compare masks each register value to the bits a parameter's field
 * covers, reports the fields that differ, and then compares whole any register no parameter
 * describes. The values come from register files (ReadRegisterFile, which calls WrittenRegister on
 * each line), from the camera (ReadCameraRegisters) or from the caller. CheckWrittenRegisters
 * chains these steps, and ApplyDifference sends side a back through the parameter's own setter.
 */
#include "link/RegisterCompare.h"

#include "link/CameraLink.h"
#include "link/LinkInternal.h"
#include "model/CamDefDocument.h"
#include "model/RegisterFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <strings.h>

namespace tessel {

namespace {

// A register file is a few kB; anything far larger is not one.
constexpr std::uintmax_t kMaxRegisterFileSize = 16u << 20;

// The register bits a parameter's field covers.
uint32_t fieldBits(const _KivStParam& p, const RegisterBinding& b) {
    // A string parameter is compared over the whole 32-bit register whatever its mask; any other
    // type uses the binding's mask moved by its shift through ShiftLeft.
    if (p.type == KivParam_String) return 0xFFFFFFFFu;
    return ShiftLeft(b.mask, b.shift);
}

// A parameter's description together with its register binding, copied out of the link so that
// compare can walk both together.
struct BoundParam {
    _KivStParam param;
    RegisterBinding binding;
};

// The parameters that describe register contents, in catalogue order.
std::vector<BoundParam> registerParams(const CCameraLink& link) {
    std::vector<BoundParam> out;
    for (_KivStParam& p : detail::AllParams(link)) {
        RegisterBinding b;
        // Local and array parameters are left out. So are parameters with no linked binding and
        // fields that cover no bits, so every entry has at least one register bit to compare.
        if (p.access == KivAccess_Local || p.type == KivParam_Array) continue;
        if (link.GetLinkedData(p.name, &b, sizeof b) != KivOk || fieldBits(p, b) == 0) continue;
        out.push_back({std::move(p), b});
    }
    return out;
}

} // namespace

// Four upper-case hex digits, zero padded: address 26 gives "0x001A".
std::string RegisterAddressText(uint16_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", address);
    return text;
}

// Arrays, and any type not listed, fall to the default branch, which writes each byte of v.a as
// hex. Bytes {0x0A, 0xFF} read "0AFF", and an empty array gives an empty string.
std::string ValueText(int32_t type, const KivValue& v) {
    char buf[64];
    switch (type) {
    case KivParam_Int:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.i));
        return buf;
    case KivParam_Bool:
        return v.b ? "on" : "off";
    case KivParam_Float:
        // Always four decimals: 1.5 shows as "1.5000".
        std::snprintf(buf, sizeof buf, "%.4f", v.f);
        return buf;
    case KivParam_String:
        return v.s;
    default: {
        std::string hex;
        for (uint8_t byte : v.a) {
            std::snprintf(buf, sizeof buf, "%02X", byte);
            hex += buf;
        }
        return hex;
    }
    }
}

// Format has three label sets. The current TapMode value (0, 1, 2) picks the binding of
// Format_1_Tap, Format_2_Tap or Format_4_Tap, which the catalogue creates only to carry their node
// paths.
std::string LabelPath(CCameraLink& link, const std::string& name, const RegisterBinding& b) {
    if (strcasecmp(name.c_str(), "Format") == 0) {
        KivValue tapMode;
        link.PeekParam("TapMode", tapMode);
        static const char* const names[] = {"Format_1_Tap", "Format_2_Tap", "Format_4_Tap"};
        // A tap mode of -1 or 3 gives no labels instead of indexing past the three names.
        if (tapMode.i < 0 || tapMode.i > 2) return {};
        RegisterBinding format;
        if (link.GetLinkedData(names[tapMode.i], &format, sizeof format) != KivOk) return {};
        return std::string(format.NodePath());
    }
    return std::string(b.NodePath());
}

// Builds a query such as "<path>/val[@id=2]" and returns the trimmed text of that node. No path,
// no loaded document, or a query that throws XmlError all give an empty label, so the value is
// shown bare.
std::string ValueLabel(CCameraLink& link, const std::string& name, const RegisterBinding& b, int64_t value) {
    const std::string path = LabelPath(link, name, b);
    if (path.empty() || !link.Document()) return {};
    try {
        return link.Document()->SelectText({}, path + "/val[@id=" + std::to_string(value) + "]");
    } catch (const XmlError&) {
        return {};
    }
}

std::string ShownValue(CCameraLink& link, const _KivStParam& p, const RegisterBinding& b, const KivValue& v) {
    // Only integer parameters get labels; other types show just their text.
    const std::string label = p.type == KivParam_Int ? ValueLabel(link, p.name, b, v.i) : std::string();
    return ValueText(p.type, v) + (label.empty() ? "" : " (" + label + ")");
}

// Keeps the last value written to each address and the numbers of lines that are neither write nor
// read commands. The file is refused when its size cannot be taken, when it cannot be opened, or
// when it is over 16 MiB.
std::optional<RegisterFileContents> ReadRegisterFile(const std::string& path, std::string& error) {
    std::error_code ec;
    // The error_code overload turns a missing file into the error message instead of an exception.
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        error = "cannot read the register file " + path;
        return std::nullopt;
    }
    if (size > kMaxRegisterFileSize) {
        error = path + " is too large to be a register file";
        return std::nullopt;
    }
    RegisterFileContents contents;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Drops the carriage return of CRLF lines so they parse like LF lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const WorkspaceLine parsed = ParseWorkspaceLine(line);
        // Blank lines are neither stored nor reported as skipped.
        if (parsed.kind == WorkspaceLine::Empty) continue;
        // A write is seven bytes: the write code, two address bytes and four value bytes. A read
        // is accepted but stores nothing. A write that WrittenRegister rejects is neither stored
        // nor listed as skipped.
        const bool write = parsed.length == 7 && parsed.bytes[0] == link::kWriteCode;
        // A read command changes nothing; anything else is never sent.
        if (parsed.kind != WorkspaceLine::Command || (!write && parsed.bytes[0] != link::kReadCode))
            contents.skippedLines.push_back(number);
        else if (const auto written = WrittenRegister(parsed))
            contents.values[written->first] = written->second;
    }
    return contents;
}

// Address and value are big-endian. Bytes {code, 0x01, 0x2C, 0x00, 0x00, 0x01, 0x00} give address
// 0x012C and value 0x00000100.
std::optional<std::pair<uint16_t, uint32_t>> WrittenRegister(const WorkspaceLine& line) {
    const auto& f = line.bytes;
    if (line.kind != WorkspaceLine::Command || line.length != 7 || f[0] != link::kWriteCode)
        return std::nullopt;
    const auto address = static_cast<uint16_t>(f[1] << 8 | f[2]);
    // Writes to these two registers are dropped, so they never show up as differences and are
    // never read back.
    if (address == kSupervisorRegister || address == kWorkspaceBracketRegister) return std::nullopt;
    return std::pair{address, uint32_t(f[3]) << 24 | uint32_t(f[4]) << 16 | uint32_t(f[5]) << 8 | f[6]};
}

// Each read frame is three bytes: the read code and the big-endian address. Bytes 1 to 4 of the
// reply are the big-endian value. On the first failure it stops, so `out` then holds only the
// addresses read before it.
int ReadCameraRegisters(CCameraLink& link, const std::vector<uint16_t>& addresses, RegisterValues& out,
                        uint16_t& failed) {
    for (uint16_t address : addresses) {
        const uint8_t frame[] = {link::kReadCode, static_cast<uint8_t>(address >> 8),
                                 static_cast<uint8_t>(address & 0xFF)};
        CCameraLink::Response answer{};
        uint32_t length = 0;
        int result = link.SendRawCommand(frame, answer, &length);
        // A success with fewer than five reply bytes counts as no answer rather than decoding
        // bytes that never arrived.
        if (result == 0 && length < 5) result = link::kNoAnswer;
        if (result != 0) {
            failed = address;
            return result;
        }
        out[address] =
            uint32_t(answer[1]) << 24 | uint32_t(answer[2]) << 16 | uint32_t(answer[3]) << 8 | answer[4];
    }
    return 0;
}

// A sorted set merges both key sets, so an address in both appears once and the result ascends.
// With `b` left empty this lists a's keys.
std::vector<uint16_t> AddressesOf(const RegisterValues& a, const RegisterValues& b) {
    std::set<uint16_t> all;
    for (const auto& [address, value] : a) all.insert(address);
    for (const auto& [address, value] : b) all.insert(address);
    return {all.begin(), all.end()};
}

namespace {

// Reports parameters in the order of `params`, then undescribed registers by ascending address.
// withWorkspace holds addresses that have a workspace parameter. described holds every address any
// parameter covers, so such a register is never also compared whole.
std::vector<ParamDifference> compare(CCameraLink& link, const std::vector<BoundParam>& params,
                                     const RegisterValues& a, const RegisterValues& b) {
    std::set<uint16_t> withWorkspace, described;
    for (const BoundParam& p : params) {
        described.insert(p.binding.address);
        if (p.binding.workspace) withWorkspace.insert(p.binding.address);
    }
    // Nothing means that set does not hold the address.
    auto side = [](const RegisterValues& values, uint16_t address) -> std::optional<uint32_t> {
        const auto it = values.find(address);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };

    std::vector<ParamDifference> out;
    std::set<std::string> named;
    for (const BoundParam& p : params) {
        const uint16_t address = p.binding.address;
        // Where a register has a workspace parameter, its other parameters are skipped, so
        // overlapping descriptions of one field are named once.
        if (withWorkspace.count(address) && !p.binding.workspace) continue;
        const std::optional<uint32_t> da = side(a, address), db = side(b, address);
        if (!da && !db) continue;
        const uint32_t bits = fieldBits(p.param, p.binding);
        // Only covered bits count: with bits 0x00F0, the values 0x1234 and 0x1238 both give 0x0030
        // and are equal. A register that only one side holds is always a difference.
        if (da && db && (*da & bits) == (*db & bits)) continue;
        // The name is recorded only once a field differs, so a later binding of the same name is
        // dropped only after an earlier one has been reported.
        if (!named.insert(p.param.name).second) continue; // a name bound twice is named once
        ParamDifference d;
        d.name = p.param.name;
        d.address = address;
        d.bits = bits;
        d.type = p.param.type;
        // Decodes one side with the parameter's binding and formats it like a read. A missing side
        // shows "-" and leaves its value empty.
        auto decode = [&](const std::optional<uint32_t>& data, std::optional<KivValue>& value,
                          std::string& text) {
            if (!data) {
                text = "-";
                return;
            }
            value = DecodeParamValue(p.param, p.binding, *data);
            text = ShownValue(link, p.param, p.binding, *value);
        };
        decode(da, d.a, d.textA);
        decode(db, d.b, d.textB);
        out.push_back(std::move(d));
    }
    // Registers no parameter describes are compared whole.
    for (uint16_t address : AddressesOf(a, b)) {
        // Described addresses are skipped even when none of their parameters was reported, so
        // differences in bits outside every field go unreported.
        if (described.count(address)) continue;
        const std::optional<uint32_t> da = side(a, address), db = side(b, address);
        if (da && db && *da == *db) continue;
        ParamDifference d;
        // The name is the address text, and `type` keeps its default KivParam_Int.
        d.name = RegisterAddressText(address);
        d.address = address;
        d.bits = 0xFFFFFFFFu;
        // Shows the raw value as eight hex digits (256 as "0x00000100") and stores it in the
        // integer member of a fresh KivValue.
        auto shown = [](const std::optional<uint32_t>& data, std::optional<KivValue>& value) {
            if (!data) return std::string("-");
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", *data);
            value = KivValue{};
            value->i = *data;
            return std::string(text);
        };
        d.textA = shown(da, d.a);
        d.textB = shown(db, d.b);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace

std::vector<ParamDifference> CompareRegisters(CCameraLink& link, const RegisterValues& a,
                                              const RegisterValues& b) {
    // The parameter list is rebuilt from the link on each call, so it follows the catalogue loaded
    // now.
    return compare(link, registerParams(link), a, b);
}

// Keeps only the written addresses that carry a workspace parameter, reads exactly those from the
// camera, and compares them with written as side a. Empty input, or no workspace register, returns
// 0 without reading the camera. A failed read leaves `differences` empty.
int CheckWrittenRegisters(CCameraLink& link, const RegisterValues& written,
                          std::vector<ParamDifference>& differences, uint16_t& failed) {
    differences.clear();
    if (written.empty()) return 0;
    const std::vector<BoundParam> params = registerParams(link);
    std::set<uint16_t> workspace;
    for (const BoundParam& p : params)
        if (p.binding.workspace) workspace.insert(p.binding.address);
    RegisterValues checked, camera;
    for (const auto& [address, value] : written)
        if (workspace.count(address)) checked[address] = value;
    if (checked.empty()) return 0;
    if (const int r = ReadCameraRegisters(link, AddressesOf(checked), camera, failed); r != 0) return r;
    // Every address here is described, and the workspace rule skips non-workspace parameters, so
    // only workspace parameters can be reported.
    differences = compare(link, params, checked, camera);
    return 0;
}

int ApplyDifference(CCameraLink& link, const ParamDifference& d) {
    _KivStParam p;
    // An address name such as "0x012C" finds no parameter, so it gives kNotSendable, as does a
    // missing side a.
    if (!d.a || link.GetParamData(d.name, &p) != KivOk) return link::kNotSendable;
    switch (p.type) {
    case KivParam_Int:
        return link.SetParamInt(d.name, d.a->i, true);
    case KivParam_Bool: {
        // A switch is not sent when the program's value already is the one
        // asked for; take the camera's value first, it is the one that differs.
        bool camera = false;
        // A failed read of the camera's value returns its error without writing.
        if (const int r = link.GetParamBool(d.name, camera); r != 0) return r;
        return link.SetParamBool(d.name, d.a->b, true);
    }
    case KivParam_Float:
        return link.SetParamFloat(d.name, d.a->f, true);
    case KivParam_String:
        return link.SetParamString(d.name, d.a->s, true);
    // Arrays and other types have no setter here.
    default:
        return link::kNotSendable;
    }
}

} // namespace tessel
