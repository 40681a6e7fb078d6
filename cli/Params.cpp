/*
 * Finds, reads, parses and writes camera parameters for the command line on top of the link's
 * parameter catalogue. AllParams pairs each catalogue entry with its register binding, and
 * FindParam searches that list. ParseValue turns a word into a KivValue, checking it against the
 * parameter's range or register field. WriteParam then sends the value through the command
 * terminal when the terminal reaches the parameter by its mnemonic, and otherwise through the
 * link's typed setters. The value-list helpers read labels from the definition document through
 * the binding's node path.
 */
#include "cli/Params.h"

#include "terminal/TerminalInterpreter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace tessel::cli {

namespace {

// Converts through unsigned char, because std::tolower is undefined for negative char values.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Asks twice: the first call only reports the count, and the second fills the list. The list is
// then trimmed to the count the second call returned. A parameter counts as bound only when the
// link returns KivOk for its linked data.
std::vector<ParamRef> AllParams(const CCameraLink& link) {
    uint32_t count = 0;
    link.GetParametersList(nullptr, &count);
    std::vector<_KivStParam> list(count);
    link.GetParametersList(list.data(), &count);
    list.resize(count);
    std::vector<ParamRef> out;
    out.reserve(list.size());
    for (auto& d : list) {
        ParamRef r;
        r.desc = std::move(d);
        r.bound = link.GetLinkedData(r.desc.name, &r.binding, sizeof r.binding) == KivOk;
        out.push_back(std::move(r));
    }
    return out;
}

// Tries three matches in turn: the exact name, then a terminal command whose mnemonic equals the
// word exactly, then a case-insensitive name. The last match must be unique, so with "Gain" and
// "GAIN" both present, "gain" finds nothing. An empty word finds nothing.
std::optional<ParamRef> FindParam(CCameraLink& link, const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::vector<ParamRef> all = AllParams(link);
    for (const auto& p : all)
        if (p.desc.name == name) return p;
    // The terminal is built only for the lookup, with an empty echo.
    const CTerminalInterpreter terminal(link, {});
    if (const auto command = terminal.FindCommand(name); command && command->mnemonic == name)
        for (const auto& p : all)
            if (p.desc.name == command->param) return p;
    std::optional<ParamRef> found;
    for (const auto& p : all) {
        if (strcasecmp(p.desc.name.c_str(), name.c_str()) != 0) continue;
        if (found) return std::nullopt; // ambiguous
        found = p;
    }
    return found;
}

// Any type other than int, bool, float or string is read as an array.
int ReadParam(CCameraLink& link, const _KivStParam& p, KivValue& value) {
    switch (p.type) {
    case KivParam_Int:
        return link.GetParamInt(p.name, value.i);
    case KivParam_Bool:
        return link.GetParamBool(p.name, value.b);
    case KivParam_Float:
        return link.GetParamFloat(p.name, value.f);
    case KivParam_String:
        return link.GetParamString(p.name, value.s);
    default:
        return link.GetParamArray(p.name, value.a);
    }
}

// Strings, arrays and other types become the text that ValueText gives.
QJsonValue ValueJson(int32_t type, const KivValue& v) {
    switch (type) {
    case KivParam_Int:
        return QJsonValue(static_cast<qint64>(v.i));
    case KivParam_Bool:
        return QJsonValue(v.b);
    case KivParam_Float:
        return QJsonValue(v.f);
    default:
        return QJsonValue(QString::fromStdString(ValueText(type, v)));
    }
}

std::string ValueLabel(CCameraLink& link, const ParamRef& p, int64_t value) {
    return p.bound ? tessel::ValueLabel(link, p.desc.name, p.binding, value) : std::string();
}

// Selects the "val" children of the binding's node path, pairing each one's "id" attribute with
// its text. An unbound parameter, an empty path, a missing document or an XPath error gives an
// empty list.
std::vector<std::pair<int64_t, std::string>> ValueLabels(CCameraLink& link, const ParamRef& p) {
    std::vector<std::pair<int64_t, std::string>> out;
    const std::string path = p.bound ? LabelPath(link, p.desc.name, p.binding) : std::string();
    if (path.empty() || !link.Document()) return out;
    try {
        for (const pugi::xpath_node& n : link.Document()->Document().select_nodes((path + "/val").c_str()))
            out.emplace_back(ConvertInt(n.node().attribute("id").value()), NodeText(n));
    } catch (const pugi::xpath_exception&) {
        out.clear();
    }
    return out;
}

const char* AccessName(int32_t access) {
    switch (access) {
    case KivAccess_ReadOnly:
        return "ro";
    case KivAccess_Command:
        return "cmd";
    case KivAccess_ReadWrite:
        return "rw";
    default:
        // Any access code not listed above is shown as local.
        return "local";
    }
}

const char* TypeName(int32_t type) {
    switch (type) {
    case KivParam_Int:
        return "int";
    case KivParam_Bool:
        return "bool";
    case KivParam_Float:
        return "float";
    case KivParam_String:
        return "text";
    default:
        return "array";
    }
}

std::string RangeText(const _KivStParam& p) {
    char buf[96];
    switch (p.type) {
    case KivParam_Int:
        // Example: nMin 0 and nMax 255 give "0..255".
        std::snprintf(buf, sizeof buf, "%lld..%lld", static_cast<long long>(p.nMin),
                      static_cast<long long>(p.nMax));
        return buf;
    case KivParam_Bool:
        return "off|on";
    case KivParam_Float:
        std::snprintf(buf, sizeof buf, "%g..%g", p.fMin, p.fMax);
        return buf;
    case KivParam_String:
        return "4 characters";
    default:
        // Arrays have no range text.
        return "";
    }
}

std::optional<KivValue> ParseValue(const ParamRef& ref, const std::string& text, std::string& error) {
    const _KivStParam& p = ref.desc;
    KivValue v;
    switch (p.type) {
    case KivParam_Int: {
        // A decimal integer, as the terminal takes it.
        const char* begin = text.data();
        const char* end = begin + text.size();
        bool negative = false;
        if (begin != end && (*begin == '-' || *begin == '+')) negative = *begin++ == '-';
        uint64_t magnitude = 0;
        auto [stop, ec] = std::from_chars(begin, end, magnitude);
        // Magnitudes above 2^40 are rejected before the field check.
        if (begin == end || ec != std::errc() || stop != end || magnitude > (uint64_t{1} << 40)) {
            error = "'" + text + "' is not a whole number";
            return std::nullopt;
        }
        v.i = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        // The write masks the value into its field: what does not fit would
        // be lost without a word. "Shift" is written as sign and magnitude,
        // the sign in the field's top bit.
        const uint32_t mask = ref.bound ? ref.binding.mask : 0;
        const bool signMagnitude = strcasecmp(p.name.c_str(), "Shift") == 0;
        const int64_t high = signMagnitude ? int64_t{mask >> 1} : int64_t{mask};
        const int64_t low = signMagnitude ? -high : 0;
        if (mask != 0 && (v.i < low || v.i > high)) {
            error = text + " does not fit the register field (" + std::to_string(low) + ".." +
                    std::to_string(high) + ")";
            return std::nullopt;
        }
        return v;
    }
    case KivParam_Bool: {
        // The words are compared in lower case, so "ON" and "Yes" are accepted too.
        const std::string t = lower(text);
        if (t == "on" || t == "1" || t == "true" || t == "yes") {
            v.b = true;
        } else if (t == "off" || t == "0" || t == "false" || t == "no") {
            v.b = false;
        } else {
            error = "'" + text + "' is not on or off";
            return std::nullopt;
        }
        return v;
    }
    case KivParam_Float: {
        char* stop = nullptr;
        v.f = std::strtod(text.c_str(), &stop);
        // strtod must consume the whole text, and infinities and NaN are refused.
        if (text.empty() || stop != text.c_str() + text.size() || !std::isfinite(v.f)) {
            error = "'" + text + "' is not a number";
            return std::nullopt;
        }
        // The range applies only when fMin < fMax. For example, with 0..10 the word "12" gives "12
        // is outside 0..10".
        if (p.fMin < p.fMax && (v.f < p.fMin || v.f > p.fMax)) {
            error = text + " is outside " + RangeText(p);
            return std::nullopt;
        }
        return v;
    }
    case KivParam_String:
        if (text.size() > 4) {
            error = "a text of at most 4 characters is needed, not '" + text + "'";
            return std::nullopt;
        }
        v.s = text;
        return v;
    default:
        error = "values of this kind cannot be set";
        return std::nullopt;
    }
}

// The terminal route is taken only when the parameter has a mnemonic and is not a string. It is
// used only when the terminal resolves the built line to a command for this same parameter and
// runs it as a command. In any other case the typed setter below writes the value.
int WriteParam(CCameraLink& link, const ParamRef& ref, const KivValue& v,
               const std::function<void(const std::string&)>& echo) {
    const _KivStParam& p = ref.desc;
    const std::string mnemonic = ref.Mnemonic();
    if (!mnemonic.empty() && p.type != KivParam_String) {
        CTerminalInterpreter terminal(link, echo);
        char number[40];
        // %.17g keeps enough digits for the double to read back unchanged.
        std::snprintf(number, sizeof number, "%.17g", v.f);
        const std::string line =
            mnemonic + " " + (p.type == KivParam_Float ? std::string(number) : ValueText(p.type, v));
        if (const auto command = terminal.FindCommand(line); command && command->param == p.name) {
            const TerminalRun run = terminal.Run(line);
            if (run.kind == TerminalLineKind::Command) return run.result;
        }
    }
    switch (p.type) {
    case KivParam_Int:
        return link.SetParamInt(p.name, v.i, true);
    case KivParam_Bool:
        return link.SetParamBool(p.name, v.b, true);
    case KivParam_Float:
        return link.SetParamFloat(p.name, v.f, true);
    case KivParam_String:
        return link.SetParamString(p.name, v.s, true);
    default:
        return link.SetParamArray(p.name, v.a, true);
    }
}

} // namespace tessel::cli
