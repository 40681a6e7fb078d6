// The parameter catalogue: turns a camera definition document into the
// parameters of a storage, each with its register binding, and registers the
// option dialogs that listen to them.
#pragma once

#include "model/CamDefDocument.h"
#include "model/ParamStorage.h"
#include "model/RegisterBinding.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

// The option dialogs (and the camera-info panel) that listen to parameters.
enum class DialogId {
    CameraInfo,
    VidAmp,
    Exposure,
    Settings,
    Color,
    Test,
    Dsp,
    Aoi,
    Trigger,
    Pulse,
    IO,
    Strobe,
    Count
};
inline constexpr size_t kDialogCount = static_cast<size_t>(DialogId::Count);

// The listener of each dialog; a dialog that does not exist is null and skipped.
using DialogListeners = std::array<KivParamListener*, kDialogCount>;

// The four callbacks every bound parameter gets (the camera link's).
struct ParamCallbacks {
    KivAccessFn read = nullptr;
    KivValueFn readEcho = nullptr;
    KivValueFn check = nullptr;
    KivAccessFn write = nullptr;
};

// What the catalogue needs to know of the connected camera (found at identification).
struct CameraLimits {
    uint32_t minWidth = 0, maxWidth = 648;
    uint32_t minHeight = 0, maxHeight = 488;
    int gainChannelCount = 2;
};

struct CatalogueContext {
    ParamCallbacks callbacks;
    CameraLimits limits;
    DialogListeners listeners{}; // all null: no dialog exists yet
};

// LoadCatalogue's result when the document has no `Camera` element.
inline constexpr int kCatalogueNoCamera = 1010;
// The number of areas of interest in the built-in documents.
inline constexpr int kStandardAreaCount = 8;
// More areas than this in a document are not created (the count is logged and cut).
inline constexpr int kMaxAreaCount = 64;

// Clears the storage and creates every parameter the document describes, in
// catalogue order. Returns 0, or kCatalogueNoCamera when the document has no
// `Camera` element (the storage is then left empty). XPath errors escape as
// XmlError.
int LoadCatalogue(KivParamStorage& storage, const CamDefDocument& doc, const CatalogueContext& context);
// The same from a given root element of the document (which must be `Camera`).
int LoadCatalogue(KivParamStorage& storage, const CamDefDocument& doc, pugi::xml_node camera,
                  const CatalogueContext& context);

// When a binding records the element's absolute path, under which the console
// and the dialogs look up value labels.
enum class BindingLabels {
    IfValueList, // when the element has `val` children
    Always,
    Only, // a binding for the labels alone: the element needs no address
};

// The register binding of one parameter element (`name` is for log lines).
// Nothing, after a log line, when the element has no address (unless the
// binding is for labels only), an address that is not a 16-bit number, or a
// shift outside 0..31. A node path too long for its field is left out and
// logged; a command too long is cut and logged.
std::optional<RegisterBinding> MakeRegisterBinding(const std::string& name, pugi::xml_node element,
                                                   const std::string& nodePath, BindingLabels labels);

// The names each dialog listens to, for a document with `areaCount` areas (the
// area parameters depend on it). Used by LoadCatalogue; tests read it.
std::vector<std::string> DialogListenNames(DialogId dialog, int areaCount = kStandardAreaCount);

} // namespace tessel
