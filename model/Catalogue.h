// The parameter catalogue: turns a camera definition document into the
// parameters of a storage, each with its register binding, and registers the
// option dialogs that listen to them.
#pragma once

#include "model/CamDefDocument.h"
#include "model/ParamStorage.h"

#include <array>
#include <cstdint>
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

// Clears the storage and creates every parameter the document describes, in
// catalogue order. Returns 0, or a non-zero code when the document has no
// `Camera` element (the storage is then left empty). XPath errors escape as
// XmlError.
int LoadCatalogue(KivParamStorage& storage, const CamDefDocument& doc, const CatalogueContext& context);

// The names each dialog listens to (used by LoadCatalogue; tests read it).
const std::vector<std::string>& DialogListenNames(DialogId dialog);

} // namespace tessel
