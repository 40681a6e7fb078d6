// The register map of a simulated camera, built from a camera definition
// document: every element with an `address` child is one bit field of a 32-bit
// register; fields that share an address make up one register.
#pragma once

#include "model/DocNumbers.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::sim {

class CamDefError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FieldDef {
    // Element path below the root, with the `id` of grouping elements, e.g.
    // "CCD_TimingRegs/Exposure/Duration" or "PreProcessRegs/Areas/Horizontal[1]/Size".
    std::string path;
    uint16_t address = 0;
    uint32_t mask = 0;        // of the field after shifting down
    uint32_t shift = 0;       // position of the lowest bit
    uint32_t defaultBits = 0; // the default value in place
    // Limits of the field's value. Fields whose lowest limit is negative are
    // sign and magnitude: the top bit of the mask is the sign.
    int64_t min = 0;
    int64_t max = 0;
    double fMin = 0; // physical value = raw * fStep + fMin (fStep 0: none)
    double fStep = 0;
    bool ws = false;
    std::vector<std::pair<int64_t, std::string>> labels; // `val` children, document order

    bool SignMagnitude() const { return min < 0; }
    uint32_t RegisterBits() const { return shift < 32 ? mask << shift : 0; }
    // The field's value held by a register word (signed for sign and magnitude).
    int64_t Decode(uint32_t reg) const;
    // The field bits of `value` in place (the value is masked, not checked).
    uint32_t Encode(int64_t value) const;
    // The label text whose id is `value`, if any.
    std::optional<std::string> Label(int64_t value) const;
};

struct RegisterDef {
    uint16_t address = 0;
    uint32_t defaultValue = 0;
    uint32_t bits = 0; // union of the fields' bits
    bool ws = false;   // any field is a workspace field
    std::vector<size_t> fields;
};

class RegisterMap {
public:
    // Throws CamDefError when the text is not a definition document.
    static RegisterMap FromXml(std::string_view xml);

    const std::vector<FieldDef>& Fields() const { return m_fields; }
    const std::map<uint16_t, RegisterDef>& Registers() const { return m_registers; }
    const RegisterDef* Find(uint16_t address) const;
    // The first field whose path is `path` or ends with "/" + `path`.
    const FieldDef* FindField(std::string_view path) const;
    std::vector<const FieldDef*> FieldsOf(uint16_t address) const;
    // Adds a register that the document does not describe (one field over the
    // whole word), unless the address is already known.
    void AddImplicit(uint16_t address, std::string path);

private:
    void Add(FieldDef field);
    std::vector<FieldDef> m_fields;
    std::map<uint16_t, RegisterDef> m_registers;
};

// Number conversions of the definition documents: integers as the program's
// catalogue reads them (model/DocNumbers.h), decimal numbers.
using tessel::ParseDocInt;
std::optional<double> ParseDocDouble(std::string_view text);

// Four characters of a text register, first character in the most significant
// byte (the order in which they travel); shorter texts are padded with zeros.
uint32_t PackText(std::string_view text4);
std::string UnpackText(uint32_t value);

} // namespace tessel::sim
