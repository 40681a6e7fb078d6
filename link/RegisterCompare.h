// Comparing register contents parameter by parameter: what a register file
// writes, what the camera holds now, or two register files. The comparison
// looks only at the bits the parameters' fields cover, names each difference
// by its parameter and shows both values the way a read shows them.
#pragma once

#include "model/ParamStorage.h"
#include "model/RegisterBinding.h"
#include "model/RegisterFiles.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

class CCameraLink;

// "on"/"off", "%lld", "%.4f", the text, or the bytes in hexadecimal.
std::string ValueText(int32_t type, const KivValue& value);
// The element whose `val` children label the values of a parameter; the
// labels of "Format" depend on the tap mode. Empty when it has none.
std::string LabelPath(CCameraLink& link, const std::string& name, const RegisterBinding& b);
// The label of an integer value from the document's value list (empty when none).
std::string ValueLabel(CCameraLink& link, const std::string& name, const RegisterBinding& b, int64_t value);
// The value with its label: "2 (12 bits)".
std::string ShownValue(CCameraLink& link, const _KivStParam& p, const RegisterBinding& b, const KivValue& v);

// "0x012C".
std::string RegisterAddressText(uint16_t address);

// Register contents by address; the last write to an address counts.
using RegisterValues = std::map<uint16_t, uint32_t>;

struct RegisterFileContents {
    RegisterValues values;
    std::vector<int> skippedLines; // lines that are no write command (load-rgs skips them too)
};

// The register a register-file line writes, and the value: a write command
// other than those of the supervisor mode and the workspace markers.
std::optional<std::pair<uint16_t, uint32_t>> WrittenRegister(const WorkspaceLine& line);

// The registers a register file writes (WrittenRegister of every line).
// Nothing, with the reason in `error`, when the file cannot be read.
std::optional<RegisterFileContents> ReadRegisterFile(const std::string& path, std::string& error);

// Reads the registers at `addresses` from the camera, one read each, into
// `out`. 0, or the first failing read's result with its address in `failed`.
int ReadCameraRegisters(CCameraLink& link, const std::vector<uint16_t>& addresses, RegisterValues& out,
                        uint16_t& failed);

// The addresses of either set, ascending and once each.
std::vector<uint16_t> AddressesOf(const RegisterValues& a, const RegisterValues& b = {});

struct ParamDifference {
    std::string name; // the parameter, or "0xADDR" for a register no parameter describes
    uint16_t address = 0;
    uint32_t bits = 0; // the register bits compared
    int32_t type = KivParam_Int;
    std::optional<KivValue> a, b; // nothing when that side does not hold the register
    std::string textA, textB;     // shown as a read shows them; "-" for a missing side
};

// The parameters whose field differs between `a` and `b`, in catalogue
// (document) order, followed by registers no parameter describes. Only
// workspace parameters are named where a register has any, so that a field
// that several parameters describe is named once.
std::vector<ParamDifference> CompareRegisters(CCameraLink& link, const RegisterValues& a,
                                              const RegisterValues& b);

// Reads back the registers in `written` that hold workspace parameters and
// names each such parameter whose field the camera does not hold as written
// (side a: written, side b: the camera). Other registers are not compared:
// commands and status read back otherwise. 0, or the first failing read's
// result with its address in `failed`.
int CheckWrittenRegisters(CCameraLink& link, const RegisterValues& written,
                          std::vector<ParamDifference>& differences, uint16_t& failed);

// Writes side `a` of a difference into the camera through the parameter's
// own write path; the link's result (link::kNotSendable for a register no
// parameter describes or a side that is missing).
int ApplyDifference(CCameraLink& link, const ParamDifference& d);

} // namespace tessel
