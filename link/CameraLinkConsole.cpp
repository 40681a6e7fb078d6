// The console echo of parameter traffic: each value about to be written ("<")
// and each value just read (">") rendered in the terminal's own command
// language, the parameter's mnemonic followed by its value, with the value's
// label when the definition document gives the parameter a value list.
//
// Nothing here talks to the camera: labels come from the document and the
// tap mode that chooses the data format's label list is the stored value, so
// the echo never adds a transaction.
#include "link/CameraLink.h"

#include "link/LinkInternal.h"
#include "model/CamDefDocument.h"
#include "model/RegisterFiles.h"

#include <optional>

namespace tessel {

using detail::Format;

namespace {

enum class Direction { ToCamera, FromCamera };

// The element path whose `val` children label the values of `p`.
std::string labelPath(const KivParamStorage& storage, const _KivStParam& p, const RegisterBinding& own) {
    if (!NameIs(p.name, "Format")) return std::string(own.NodePath());
    // The data format's labels depend on the tap mode in force.
    KivValue tapMode;
    if (storage.PeekParam("TapMode", tapMode) != KivOk) return {};
    static const char* const lists[] = {"Format_1_Tap", "Format_2_Tap", "Format_4_Tap"};
    if (tapMode.i < 0 || tapMode.i > 2) return {};
    RegisterBinding b;
    if (storage.GetLinkedData(lists[tapMode.i], &b, sizeof b) != KivOk) return {};
    return std::string(b.NodePath());
}

// The text of the `val` element whose id is `value` under `path`; empty when
// there is none (or the document cannot answer).
std::string labelOf(const CamDefDocument* doc, const std::string& path, int64_t value) {
    if (!doc || path.empty()) return {};
    try {
        return NodeText(
            doc->SelectNode(Format("%s/val[@id=%lld]", path.c_str(), static_cast<long long>(value))));
    } catch (const XmlError&) {
        return {}; // a node path that is no valid XPath has no labels
    }
}

// The line for one direction; nothing for a parameter that has no console
// form (local to the program, unbound, or without a mnemonic).
std::optional<std::string> consoleLine(const KivParamStorage& storage, const CamDefDocument* doc,
                                       const _KivStParam& p, const KivValue& value, Direction dir) {
    if (p.access == KivAccess_Local) return std::nullopt;
    RegisterBinding b;
    if (storage.GetLinkedData(p.name, &b, sizeof b) != KivOk) return std::nullopt;
    const std::string mnemonic(b.Command());
    if (mnemonic.empty()) return std::nullopt;
    const char mark = dir == Direction::ToCamera ? '<' : '>';
    const char* cmd = mnemonic.c_str();
    switch (p.type) {
    case KivParam_Int: {
        const bool labelled = !b.NodePath().empty() || NameIs(p.name, "TestMode") || NameIs(p.name, "Format");
        if (!labelled) return Format("%c%s %lld", mark, cmd, static_cast<long long>(value.i));
        const std::string label = labelOf(doc, labelPath(storage, p, b), value.i);
        if (dir == Direction::ToCamera)
            return Format("<%s %lld <%s>", cmd, static_cast<long long>(value.i), label.c_str());
        return Format(">%s %s", cmd, label.c_str());
    }
    case KivParam_Bool:
        if (p.name == "Ping") return Format("%c%s", mark, cmd);
        return Format("%c%s %s", mark, cmd, value.b ? "on" : "off");
    case KivParam_Float:
        return Format("%c%s %.4f", mark, cmd, value.f);
    case KivParam_String:
        return Format("%c%s %s", mark, cmd, value.s.c_str());
    default: // arrays have no value form: the undefined command
        return Format("ParamToConsole:%c Undef.command", mark);
    }
}

} // namespace

int CCameraLink::ParamToConsole(const _KivStParam& param, const void* newValue, size_t size) {
    // The video amplifier's domain is the program's own choice, never sent.
    if (NameIs(param.name, "VidAmp_Domain")) return 0;
    KivValue value = param.value;
    if (!KivValueFromRaw(param.type, newValue, size, value)) return 0;
    const auto line = consoleLine(*this, m_doc.get(), param, value, Direction::ToCamera);
    if (!line) return 0;
    LINK_LOG(Tracing(), "ParamToConsole: {%s} ", line->c_str());
    if (m_bTrace) ToTerminal(*line);
    return 0;
}

int CCameraLink::ParamToConsole(const _KivStParam& param) {
    const auto line = consoleLine(*this, m_doc.get(), param, param.value, Direction::FromCamera);
    if (!line) return 0;
    LINK_LOG(Tracing(), "ParamToConsole: {%s} ", line->c_str());
    if (m_bTrace) ToTerminal(*line);
    return 0;
}

} // namespace tessel
