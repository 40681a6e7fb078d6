// Register forms of parameter values and the two register file formats: the
// workspace file (".rgs", write commands that can be sent back line by line)
// and the register dump (".txt", a listing for people). Pure composing and
// parsing; the camera-facing parts live in CCameraLink.
#pragma once

#include "model/ParamStorage.h"
#include "model/RegisterBinding.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// --- register form of a value ---------------------------------------------

// Parameter names compared as the write and read paths compare them: ignoring case.
bool NameIs(std::string_view name, std::string_view expected);

// `value` shifted left / right by `shift`; shifts of 32 and more give 0.
constexpr uint32_t ShiftLeft(uint32_t value, uint32_t shift) {
    return shift >= 32 ? 0 : value << shift;
}
constexpr uint32_t ShiftRight(uint32_t value, uint32_t shift) {
    return shift >= 32 ? 0 : value >> shift;
}
// The field a binding selects from a register: (data >> shift) & mask.
constexpr uint32_t RegisterField(uint32_t data, const RegisterBinding& b) {
    return ShiftRight(data, b.shift) & b.mask;
}

// Text registers hold 4 characters, the first in the most significant byte.
uint32_t TextToRegister(std::string_view text);
std::string RegisterToText(uint32_t data);

// A number as a 32-bit integer, truncated toward zero; beyond the range it
// saturates, NaN gives 0 (a plain conversion would be undefined there).
int32_t SaturatedInt32(double value);
// The values a float parameter can take: from its minimum to its maximum when
// it has one (maximum above minimum), never beyond what its field holds.
std::pair<double, double> FloatParamRange(const _KivStParam& param, const RegisterBinding& b);
// The bits of its register that a parameter's field covers ("BaudRate" is not
// shifted; a text covers the whole register).
uint32_t FieldBits(const _KivStParam& param, const RegisterBinding& b);
// The bits a parameter's current value puts into its register, already in
// place. Nothing for a value without a register form: "VidAmp_Domain", text
// longer than 4 characters, arrays, a float whose step gives no number.
// Name rules: "BaudRate" is not shifted; "Shift" is sent as sign and magnitude.
std::optional<uint32_t> EncodeParamValue(const _KivStParam& param, const RegisterBinding& b);
// The value a register's data word gives the parameter: the field by type;
// "Ping" is true only for the camera's ping answer; "Shift" is read back as
// sign and magnitude; a float above its maximum is the field taken as a
// signed number of the mask's width.
KivValue DecodeParamValue(const _KivStParam& param, const RegisterBinding& b, uint32_t data);

// --- composing register files ---------------------------------------------

inline constexpr uint32_t kSupervisorAccessCode = 0x5c3e91d7;
inline constexpr uint16_t kSupervisorRegister = 0x6014;
inline constexpr uint16_t kWorkspaceBracketRegister = 0x6034;

struct ComposedRegister {
    uint32_t value = 0;
    std::string text; // the dump's texts of the parameters held by the register
};
// Ordered by address.
using RegisterImage = std::map<uint16_t, ComposedRegister>;

// Merges one parameter's current value into the image: numbers are OR-ed into
// the register, a text replaces it. Values without a register form are left out.
void ComposeParam(RegisterImage& image, const _KivStParam& param, const RegisterBinding& b);

// The workspace file: supervisor mode on, bracket on, one write per register,
// bracket off, supervisor mode off.
std::string FormatWorkspace(const RegisterImage& image);

// Registers that go into a dump: below 0x0700, 0x6000 to 0x6008, 0x6080 and above.
bool InDumpRange(uint16_t address);
// Whether a parameter goes into a dump.
bool DumpTakes(const std::string& name, const RegisterBinding& b);

struct DumpHeader {
    std::string model;
    std::string serial;
    std::string date; // the user's short date
    std::string time; // 24-hour, without seconds
};
std::string FormatRegisterDump(const DumpHeader& header, const RegisterImage& image);

// --- reading register files -----------------------------------------------

inline constexpr size_t kMaxWorkspaceLine = 99;

struct WorkspaceLine {
    enum Kind {
        Command,    // a complete frame in `bytes`, `length` 3 or 7
        Empty,      // nothing but blanks: skipped
        TooLong,    // more than kMaxWorkspaceLine characters
        NotText,    // control or non-ASCII bytes
        NotCommand, // not exactly a "57 6014 5c3e91d7" or "526014" frame
    };
    Kind kind = Empty;
    std::array<uint8_t, 7> bytes{};
    uint32_t length = 0;
};
// One line without its line end. A complete line is a 3-byte frame (code and
// address, "526014" or "52 6014") or a 7-byte frame (code, address, data,
// "57 6014 5c3e91d7"); a write code with only an address is incomplete. Two
// digits per byte, blanks only between whole bytes.
WorkspaceLine ParseWorkspaceLine(std::string_view line);

// --- files ---------------------------------------------------------------------

// Writes `text` to a temporary file in the folder of `path` and renames it to
// `path`, so that a failure never leaves half a file. False with a reason.
bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& error);

} // namespace tessel
