/*
 * Turns a camera definition XML text into a RegisterMap, and converts field values to and from
 * register words. FromXml parses the text with pugixml, and Walk visits every element below the
 * Camera root. Each element with an `address` child becomes a FieldDef with its path, mask, shift,
 * labels, limits and default bits. Add then files each field under its address, so fields sharing
 * an address merge into one RegisterDef. Lookups go by address through the map, or by path over
 * the fields in document order.
 */
#include "sim/RegisterMap.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tessel::sim {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A missing child gives empty text, so the callers below test for the child first to tell an
// absent value from one that does not parse.
std::string_view ChildText(pugi::xml_node node, const char* name) {
    return Trim(node.child(name).child_value());
}

std::optional<int64_t> ChildInt(pugi::xml_node node, const char* name) {
    if (!node.child(name)) return std::nullopt;
    return ParseDocInt(ChildText(node, name));
}

std::optional<double> ChildDouble(pugi::xml_node node, const char* name) {
    if (!node.child(name)) return std::nullopt;
    return ParseDocDouble(ChildText(node, name));
}

// Climbs while the parent is an element, so the Camera root never appears; each step prepends the
// name, with [id] when present. Example: Size in Horizontal id="1" in Areas gives
// "Areas/Horizontal[1]/Size".
std::string PathOf(pugi::xml_node node) {
    std::string path;
    for (pugi::xml_node n = node; n && n.parent() && n.parent().type() == pugi::node_element;
         n = n.parent()) {
        std::string part = n.name();
        if (pugi::xml_attribute id = n.attribute("id")) part += "[" + std::string(id.value()) + "]";
        path = path.empty() ? part : part + "/" + path;
    }
    return path;
}

// Channels take their limits from the shared sibling element of their group
// (GainChannel from GainLimits, OffsetChannel from OffsetLimits).
pugi::xml_node LimitsNode(pugi::xml_node element) {
    // An element's own min or max wins. Only when it has neither does a channel borrow its group's
    // sibling; otherwise the element itself is used, so its fMin, fMax and fStep children are
    // still found.
    if (element.child("min") || element.child("max")) return element;
    std::string_view name = element.name();
    const char* shared = name == "GainChannel"     ? "GainLimits"
                         : name == "OffsetChannel" ? "OffsetLimits"
                                                   : nullptr;
    if (shared && element.parent().child(shared)) return element.parent().child(shared);
    return element;
}

void SetLimits(FieldDef& f, pugi::xml_node element) {
    pugi::xml_node limits = LimitsNode(element);
    std::optional<int64_t> min = ChildInt(limits, "min");
    std::optional<int64_t> max = ChildInt(limits, "max");
    std::optional<double> fMin = ChildDouble(limits, "fMin");
    std::optional<double> fMax = ChildDouble(limits, "fMax");
    std::optional<double> fStep = ChildDouble(limits, "fStep");
    // Limits come from the first source that applies: explicit min/max (both zero counts as none),
    // then label ids, then the physical range in steps, then the whole mask. Example: fMin 0, fMax
    // 10, fStep 0.5 gives 0..20.
    if ((min || max) && (min.value_or(0) != 0 || max.value_or(0) != 0)) {
        f.min = min.value_or(0);
        f.max = max.value_or(f.mask);
    } else if (!f.labels.empty()) {
        auto [lo, hi] = std::minmax_element(f.labels.begin(), f.labels.end());
        f.min = lo->first;
        f.max = hi->first;
    } else if (fStep && *fStep > 0 && fMax) {
        f.min = 0;
        f.max = std::llround((*fMax - fMin.value_or(0.0)) / *fStep);
    } else {
        f.min = 0;
        f.max = f.mask;
    }
    // A sign and magnitude field keeps its max; any other field is clamped to the mask, e.g. max
    // 1000 on mask 0xFF becomes 255.
    if (!f.SignMagnitude()) f.max = std::min<int64_t>(f.max, f.mask);
    f.fMin = fMin.value_or(0.0);
    f.fStep = fStep.value_or(0.0);
}

// Tries the attribute as an integer, then true/false, then a physical value turned into steps, and
// last as packed text. Example: "1.5" with fMin 0.5 and fStep 0.25 gives llround(4) = 4.
int64_t DefaultValue(const FieldDef& f, pugi::xml_node element) {
    pugi::xml_attribute attr = element.attribute("default");
    if (!attr) return 0;
    std::string_view text = Trim(attr.value());
    if (auto v = ParseDocInt(text)) return *v;
    if (text == "true") return 1;
    if (text == "false") return 0;
    pugi::xml_node limits = LimitsNode(element);
    std::optional<double> step = ChildDouble(limits, "fStep");
    if (auto d = ParseDocDouble(text); d && step && *step > 0)
        return std::llround((*d - ChildDouble(limits, "fMin").value_or(0.0)) / *step);
    // A text register such as the model name: its characters as they travel.
    return static_cast<int64_t>(PackText(text) >> f.shift);
}

void Walk(pugi::xml_node node, std::vector<FieldDef>& out) {
    // Recursion continues below field elements too, and fields are appended in document order,
    // which FindField relies on for its first match.
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (child.child("address")) {
            FieldDef f;
            f.path = PathOf(child);
            std::optional<int64_t> address = ChildInt(child, "address");
            if (!address || *address < 0 || *address > 0xFFFF)
                throw CamDefError("register " + f.path + " has no 16-bit address");
            f.address = static_cast<uint16_t>(*address);
            // A missing mask gives 0, a field that owns no bits of the word.
            f.mask = static_cast<uint32_t>(ChildInt(child, "mask").value_or(0));
            f.shift = static_cast<uint32_t>(ChildInt(child, "shift").value_or(0));
            // Encode shifts a 32-bit word left by shift, and a shift of 32 or more is undefined
            // behaviour in C++.
            if (f.shift > 31) throw CamDefError("register " + f.path + " has a shift beyond 31");
            f.ws = ChildText(child, "ws") == "true";
            for (pugi::xml_node val : child.children("val"))
                if (auto id = ParseDocInt(val.attribute("id").value()))
                    f.labels.emplace_back(*id, std::string(Trim(val.child_value())));
            SetLimits(f, child);
            // Runs after SetLimits because Encode depends on min for sign and magnitude; the
            // default is masked, not checked against the limits.
            f.defaultBits = f.Encode(DefaultValue(f, child));
            out.push_back(std::move(f));
        }
        Walk(child, out);
    }
}

} // namespace

// Shifts the field down and masks it; for sign and magnitude the top mask bit is the sign.
// Example: mask 0xFF, raw 0x85 gives sign 0x80, magnitude 5, value -5.
int64_t FieldDef::Decode(uint32_t reg) const {
    uint32_t raw = (reg >> shift) & mask;
    if (!SignMagnitude()) return raw;
    uint64_t sign = (uint64_t{mask} + 1) / 2;
    int64_t magnitude = static_cast<int64_t>(raw & (sign - 1));
    return (raw & sign) ? -magnitude : magnitude;
}

// Inverse of Decode: -5 with mask 0xFF and shift 4 gives 0x85, placed as 0x850; bits beyond the
// mask are dropped.
uint32_t FieldDef::Encode(int64_t value) const {
    uint64_t raw;
    if (SignMagnitude()) {
        uint64_t sign = (uint64_t{mask} + 1) / 2;
        raw = static_cast<uint64_t>(value < 0 ? -value : value) | (value < 0 ? sign : 0);
    } else {
        raw = static_cast<uint64_t>(value);
    }
    return static_cast<uint32_t>((raw & mask) << shift);
}

std::optional<std::string> FieldDef::Label(int64_t value) const {
    for (const auto& [id, text] : labels)
        if (id == value) return text;
    return std::nullopt;
}

RegisterMap RegisterMap::FromXml(std::string_view xml) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
    if (!r) throw CamDefError(std::string("definition document does not parse: ") + r.description());
    pugi::xml_node root = doc.child("Camera");
    if (!root) throw CamDefError("definition document has no Camera element");
    std::vector<FieldDef> fields;
    Walk(root, fields);
    RegisterMap map;
    for (FieldDef& f : fields) map.Add(std::move(f));
    return map;
}

void RegisterMap::Add(FieldDef field) {
    // operator[] creates the register on first use; overlapping fields OR their defaults and bits
    // together.
    RegisterDef& reg = m_registers[field.address];
    reg.address = field.address;
    reg.defaultValue |= field.defaultBits;
    reg.bits |= field.RegisterBits();
    reg.ws = reg.ws || field.ws;
    // Indices, not pointers, because m_fields may reallocate as it grows; FieldsOf turns them into
    // pointers on demand.
    reg.fields.push_back(m_fields.size());
    m_fields.push_back(std::move(field));
}

void RegisterMap::AddImplicit(uint16_t address, std::string path) {
    if (m_registers.count(address)) return;
    FieldDef f;
    f.path = std::move(path);
    f.address = address;
    f.mask = 0xFFFFFFFF;
    f.max = 0xFFFFFFFF;
    Add(std::move(f));
}

const RegisterDef* RegisterMap::Find(uint16_t address) const {
    auto it = m_registers.find(address);
    return it == m_registers.end() ? nullptr : &it->second;
}

// Linear scan in document order. A suffix matches only at a '/' boundary: "Size" matches
// "Areas/Horizontal[1]/Size", but "ze" does not.
const FieldDef* RegisterMap::FindField(std::string_view path) const {
    for (const FieldDef& f : m_fields) {
        std::string_view p = f.path;
        if (p == path) return &f;
        if (p.size() > path.size() && p.substr(p.size() - path.size()) == path &&
            p[p.size() - path.size() - 1] == '/')
            return &f;
    }
    return nullptr;
}

std::vector<const FieldDef*> RegisterMap::FieldsOf(uint16_t address) const {
    std::vector<const FieldDef*> out;
    if (const RegisterDef* reg = Find(address))
        for (size_t i : reg->fields) out.push_back(&m_fields[i]);
    return out;
}

std::optional<double> ParseDocDouble(std::string_view text) {
    text = Trim(text);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Takes at most four characters, first one highest: "AB" packs 'A', 'B', 0, 0 from the top byte
// down.
uint32_t PackText(std::string_view text4) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | (i < text4.size() ? static_cast<uint8_t>(text4[i]) : 0u);
    return v;
}

std::string UnpackText(uint32_t value) {
    std::string s;
    // Reads from the top byte and stops at the first zero, so padding drops and up to four
    // non-zero characters survive PackText unchanged.
    for (int i = 3; i >= 0; --i) {
        char c = static_cast<char>((value >> (8 * i)) & 0xFF);
        if (c == 0) break;
        s += c;
    }
    return s;
}

} // namespace tessel::sim
