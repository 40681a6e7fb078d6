/*
 * Converts parameter values to and from the bit fields of 32-bit camera registers and writes the
 * text formats built from them. ComposeParam merges every parameter bound to one address into a
 * composed register with a description, FormatWorkspace and FormatRegisterDump render such an
 * image, and ParseWorkspaceLine reads workspace lines back into command frames. Parameters named
 * BaudRate, Shift, VidAmp_Domain and Ping are encoded or decoded specially. Files are written
 * through QSaveFile, so a failed write leaves the previous file in place.
 */
#include "model/RegisterFiles.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace tessel {
namespace {

constexpr uint32_t kPingAnswer = 0x76543210;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 255 characters is cut to the buffer; a formatting error yields an empty
// string.
std::string format(const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
}

// The sign bit of a sign-and-magnitude field: the top bit of the mask's width.
uint64_t signBit(uint32_t mask) {
    // For mask 0xFF this gives 0x80; a one-bit mask gives 1 and mask 0 gives 0, which is why
    // decoding requires a sign bit above 1.
    return (uint64_t(mask) + 1) / 2;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// ASCII case-insensitive equality; texts of different lengths never match.
bool NameIs(std::string_view name, std::string_view expected) {
    if (name.size() != expected.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) !=
            std::tolower(static_cast<unsigned char>(expected[i])))
            return false;
    return true;
}

// The first character goes to the top byte and missing ones become zero bytes; characters past the
// fourth are ignored.
uint32_t TextToRegister(std::string_view text) {
    uint32_t data = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
        data |= uint32_t(c) << (24 - 8 * i);
    }
    return data;
}

// Reads the bytes from the top down and stops at the first zero byte, so a word that starts with
// zero gives empty text.
std::string RegisterToText(uint32_t data) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((data >> (24 - 8 * i)) & 0xFF);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

// NaN gives 0; values beyond the int32_t range clamp to its ends.
int32_t SaturatedInt32(double value) {
    if (std::isnan(value)) return 0;
    const double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value < lo ? lo : value > hi ? hi : value);
}

// With fMin 0, step 0.5 and mask 0xFF the field reaches 127.5; an fMax of 10 above fMin caps that
// at 10. A step of 0 or less leaves only fMin.
std::pair<double, double> FloatParamRange(const _KivStParam& p, const RegisterBinding& b) {
    const double step = p.defaultValue.f;
    double hi = step > 0 ? p.fMin + static_cast<double>(b.mask) * step : p.fMin;
    if (p.fMax > p.fMin) hi = std::min(hi, p.fMax);
    return {p.fMin, hi};
}

// Strings use the whole word and BaudRate its mask unshifted; every other parameter uses the mask
// moved up to its shift.
uint32_t FieldBits(const _KivStParam& p, const RegisterBinding& b) {
    if (p.type == KivParam_String) return 0xFFFFFFFFu;
    if (p.type == KivParam_Int && NameIs(p.name, "BaudRate")) return b.mask;
    return ShiftLeft(b.mask, b.shift);
}

std::optional<uint32_t> EncodeParamValue(const _KivStParam& p, const RegisterBinding& b) {
    switch (p.type) {
    case KivParam_Int: {
        const int64_t value = p.value.i;
        if (NameIs(p.name, "BaudRate")) return static_cast<uint32_t>(value) & b.mask;
        if (NameIs(p.name, "VidAmp_Domain")) return std::nullopt;
        // Sign and magnitude: -5 with mask 0xFF and shift 8 becomes 5 with sign bit 0x80, so 0x85,
        // placed as 0x8500.
        if (NameIs(p.name, "Shift")) {
            uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
            uint64_t sign = value < 0 ? signBit(b.mask) : 0;
            return ShiftLeft(static_cast<uint32_t>((magnitude | sign) & b.mask), b.shift);
        }
        return ShiftLeft(static_cast<uint32_t>(value) & b.mask, b.shift);
    }
    case KivParam_Bool:
        return ShiftLeft((p.value.b ? 1u : 0u) & b.mask, b.shift);
    case KivParam_Float: {
        const double step = p.defaultValue.f;
        // With fMin 0 and step 0.5, 3.2 gives 6.4, truncated to 6. A step of 0 gives an infinite
        // or NaN quotient, and nothing is encoded.
        const double raw = std::trunc((p.value.f - p.fMin) / step);
        if (!std::isfinite(raw)) return std::nullopt;
        const int32_t n = SaturatedInt32(raw); // out-of-range values saturate
        return ShiftLeft(static_cast<uint32_t>(n) & b.mask, b.shift);
    }
    case KivParam_String:
        // More than four characters cannot fit a word, so nothing is encoded.
        if (p.value.s.size() > 4) return std::nullopt;
        return TextToRegister(p.value.s);
    default:
        return std::nullopt;
    }
}

KivValue DecodeParamValue(const _KivStParam& p, const RegisterBinding& b, uint32_t data) {
    KivValue v = p.value;
    const uint32_t field = RegisterField(data, b);
    switch (p.type) {
    case KivParam_Int:
        // Mirrors the encoding: field 0x85 with sign bit 0x80 gives -5.
        if (NameIs(p.name, "Shift") && signBit(b.mask) > 1 && (field & signBit(b.mask)))
            v.i = -static_cast<int64_t>(field & ~signBit(b.mask));
        else
            v.i = field;
        break;
    case KivParam_Bool:
        // Ping is true only when the field equals kPingAnswer; other booleans are true for any
        // nonzero field.
        v.b = NameIs(p.name, "Ping") ? field == kPingAnswer : field != 0;
        break;
    case KivParam_Float: {
        const double step = p.defaultValue.f;
        double value = double(field) * step + p.fMin;
        // A value above fMax is read as two's complement of the mask width: field 0xFF, mask 0xFF,
        // step 0.5, fMin 0 and fMax 10 give 127.5, which becomes (255 - 256) * 0.5 = -0.5.
        if (value > p.fMax) value = double(int64_t(field) - (int64_t(b.mask) + 1)) * step + p.fMin;
        v.f = value;
        break;
    }
    case KivParam_String:
        v.s = RegisterToText(data);
        break;
    default:
        break;
    }
    return v;
}

void ComposeParam(RegisterImage& image, const _KivStParam& p, const RegisterBinding& b) {
    std::optional<uint32_t> bits = EncodeParamValue(p, b);
    // A parameter that cannot be encoded adds neither bits nor text, and creates no register
    // entry.
    if (!bits) return;
    ComposedRegister& reg = image[b.address];
    switch (p.type) {
    case KivParam_String:
        // A string owns the whole word and replaces it; the other types OR their field in, so
        // several parameters can share one register.
        reg.value = *bits;
        reg.text += format("%s = <%s>", p.name.c_str(), p.value.s.c_str());
        break;
    case KivParam_Float:
        reg.value |= *bits;
        reg.text += format("%s = %.4f  ", p.name.c_str(), p.value.f);
        break;
    case KivParam_Bool:
        reg.value |= *bits;
        reg.text += format("%s = %d  ", p.name.c_str(), p.value.b ? 1 : 0);
        break;
    default:
        reg.value |= *bits;
        reg.text += format("%s = %lld  ", p.name.c_str(), static_cast<long long>(p.value.i));
        break;
    }
}

// The register lines are bracketed by writes to the supervisor and workspace-bracket registers:
// the opening pair sets the access code and 1, the closing pair writes 0 in reverse order.
std::string FormatWorkspace(const RegisterImage& image) {
    std::string out;
    out += format("57 %04x %08x\n", kSupervisorRegister, kSupervisorAccessCode);
    out += format("57 %04x %08x\n", kWorkspaceBracketRegister, 1u);
    for (const auto& [address, reg] : image) {
        const uint32_t v = reg.value;
        out += format("57 %02X%02X %02X%02X%02X%02X\n", address >> 8, address & 0xFF, v >> 24,
                      (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    out += format("57 %04x %08x\n", kWorkspaceBracketRegister, 0u);
    out += format("57 %04x %08x\n", kSupervisorRegister, 0u);
    return out;
}

bool InDumpRange(uint16_t address) {
    // Addresses below 0x0700, 0x6000 through 0x6008, and 0x6080 upward.
    return address < 0x0700 || (address >= 0x6000 && address <= 0x6008) || address >= 0x6080;
}

bool DumpTakes(const std::string& name, const RegisterBinding& b) {
    return InDumpRange(b.address) && name.find("Format_") == std::string::npos;
}

std::string FormatRegisterDump(const DumpHeader& header, const RegisterImage& image) {
    // The firmware line shows the value composed at 0x6004, or zeros when the image has none.
    const uint32_t fw = image.count(0x6004) ? image.at(0x6004).value : 0;
    std::string out = "--------------------\n";
    out += "-Model#  :" + header.model + "\n";
    out += "-Serial# :" + header.serial + "\n";
    out += format("-FW Rev# :%02X%02X%02X%02X\n", fw >> 24, (fw >> 16) & 0xFF, (fw >> 8) & 0xFF, fw & 0xFF);
    out += "-Date# :" + header.date + "\n";
    out += "-Time# :" + header.time + "\n";
    out += "--------------------\n";
    for (const auto& [address, reg] : image) {
        const uint32_t v = reg.value;
        out += format("Add=0x%02X%02X:<%02X%02X%02X%02X> ", address >> 8, address & 0xFF, v >> 24,
                      (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        out += reg.text + "\n";
    }
    return out;
}

WorkspaceLine ParseWorkspaceLine(std::string_view line) {
    WorkspaceLine out;
    for (char c : line) {
        auto u = static_cast<unsigned char>(c);
        // Any control character but tab, or any byte from 0x7F up, makes the line NotText before
        // it is trimmed.
        if ((u < 0x20 && c != '\t') || u >= 0x7F) {
            out.kind = WorkspaceLine::NotText;
            return out;
        }
    }
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    if (line.empty()) return out; // Empty
    if (line.size() > kMaxWorkspaceLine) {
        out.kind = WorkspaceLine::TooLong;
        return out;
    }
    // Hexadecimal digits, two per byte, blanks allowed between whole bytes
    // (the layout "57 6014 5c3e91d7" or "526014"). A frame has exactly 2 + 4
    // digits (read) or 2 + 4 + 8 (write): any other count, or a blank inside
    // a byte, would shift digits into the wrong byte.
    std::string digits;
    bool blankInsideByte = false;
    for (char c : line) {
        if (isBlank(c)) {
            blankInsideByte = blankInsideByte || digits.size() % 2 != 0;
            continue;
        }
        // A character that is no hexadecimal digit, or more digits than out.bytes holds, empties
        // the digits, and the line becomes NotCommand.
        if (hexDigit(c) < 0 || digits.size() >= 2 * out.bytes.size()) {
            digits.clear();
            break;
        }
        digits.push_back(c);
    }
    const size_t count = digits.size() / 2;
    const bool wellFormed = !blankInsideByte && digits.size() % 2 == 0;
    for (size_t i = 0; wellFormed && i < count; ++i)
        out.bytes[i] = static_cast<uint8_t>(hexDigit(digits[2 * i]) * 16 + hexDigit(digits[2 * i + 1]));
    // "526014" gives three bytes, a read frame of length 3; "57 6014 5c3e91d7" gives seven bytes,
    // length 7; "576014" is refused because a 3-byte frame must not start with 0x57.
    if (wellFormed && count == 3 && out.bytes[0] != 0x57) { // a write frame needs its data
        out.kind = WorkspaceLine::Command;
        out.length = 3;
    } else if (wellFormed && count == 7) {
        out.kind = WorkspaceLine::Command;
        out.length = 7;
    } else {
        out.kind = WorkspaceLine::NotCommand;
        out.bytes = {};
    }
    return out;
}

bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& error) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = QByteArray::fromStdString(text);
    // A short write cancels the save so the previous file is kept.
    if (file.write(bytes) != bytes.size()) {
        error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace tessel
