// The file type catalogue and the rules for choosing an upload file.
#include "transfer/Converters.h"

#include "base/Log.h"

#include <algorithm>
#include <cctype>

namespace tessel {

namespace {

// Parameter flash sector 5, shared by the DPM, HPM, FFC and STB types and the erase, zero and
// combined ones.
constexpr FlashTarget kSector5{FlashKind::Parameter, 5, 1};
constexpr FlashTarget Parameter(int sector) {
    return {FlashKind::Parameter, sector, 1};
}

// Browse filters take the form "label(patterns)|patterns||"; OperatorFilter turns the part before
// the first '|' into what ChooseFile receives.
constexpr std::string_view kLutFilter = "LUT1 & LUT2(*.lut)|*.lut||";
constexpr std::string_view kMemFilter = "Memory Settings(*.mem)|*.mem||";
constexpr std::string_view kFirmwareFilter = "Application FW(*.rpd)|*.rpd||";

using enum ConverterKind;
// FindFileType indexes this array by code, so each entry must sit at the position equal to its
// code. Entries with an empty browse filter cannot be browsed, and only the codes listed in
// OfferedFileTypes reach the window.
constexpr std::array<FileTypeInfo, kFileTypeCount> kFileTypes{{
    {kTypeDpm, "dpm", "DPM", "DPM(*.dpm)|*.dpm||", DefectMap, kSector5},
    {kTypeHpm, "hpm", "HPM", "Hot Pixels Map(*.hpm)|*.hpm||", DefectMap, kSector5},
    {kTypeFfc, "ffc", "FFC (ffc)", "FFC(*.ffc)|*.ffc||", Table, kSector5},
    {kTypeFfcSecond, "ffc", "", "", None, {}},
    {kTypeLut1, "lut", "LUT1 (lut)", kLutFilter, Table, Parameter(3)},
    {kTypeLut2, "lut", "LUT2 (lut)", kLutFilter, Table, Parameter(4)},
    {kTypeStb, "stb", "", "STB(*.stb)|*.stb||", Table, kSector5},
    {kTypeStbSecond, "", "", "", None, {}},
    {kTypeGev, "gev", "", "GEV(*.gev)|*.gev||", None, {}},
    {kTypeXml, "xml", "", "XML(*.xml)|*.xml||", None, {}},
    {kTypeMem0, "mem", "", kMemFilter, None, Parameter(0)},
    {kTypeMem1, "mem", "", kMemFilter, None, Parameter(1)},
    {kTypeMem2, "mem", "", kMemFilter, None, Parameter(2)},
    {kTypeFirmwareOther, "rpd", "", kFirmwareFilter, Firmware, {}},
    {kTypeFirmware,
     "rpd",
     "Application FW Image (rpd)",
     kFirmwareFilter,
     Firmware,
     {FlashKind::Configuration, 16, 16}},
    {kTypeRegisterList,
     "rgs",
     "Factory Space (rgs)",
     "Registries(*.rgs)|*.rgs||",
     RegisterList,
     {FlashKind::RegisterCommands, 0, 0}},
    {kTypeEraseDpmFfc, "", "", "", EraseOnly, kSector5},
    {kTypeZeroDpmFfc, "", "", "", Zero, kSector5},
    {kTypeDpmFfcSet, "", "", "DPM/HPM/FFC (*.dpm;*.hpm;*.ffc)|*.dpm;*.hpm;*.ffc||", Combined, kSector5},
}};

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Lengths must match first; tolower gets unsigned char values because passing a negative char
    // is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const FileTypeInfo* FindFileType(int code) {
    // Out-of-range codes, including the -1 of an empty selection, give null.
    if (code < 0 || code >= kFileTypeCount) return nullptr;
    return &kFileTypes[static_cast<size_t>(code)];
}

std::vector<OfferedType> OfferedFileTypes(const CameraFacts& camera) {
    std::vector<OfferedType> list;
    // The order here is the order of the window's list; FFC is dropped for cameras without
    // flat-field support.
    for (int code : {kTypeDpm, kTypeHpm, kTypeFfc, kTypeLut1, kTypeLut2, kTypeFirmware, kTypeRegisterList}) {
        if (code == kTypeFfc && !camera.ffcSupported) continue;
        list.push_back({code, FindFileType(code)->listLabel});
    }
    return list;
}

bool ExtensionMatches(int code, std::string_view path) {
    const FileTypeInfo* type = FindFileType(code);
    // Only the last three characters are compared, with no dot required: "map.DPM" and "mapdpm"
    // both match DPM, and paths under three characters never match.
    return type && path.size() >= 3 && EqualNoCase(path.substr(path.size() - 3), type->extension);
}

bool IsModelBound(int code) {
    // Firmware images and register lists must also fit the camera's model name.
    return code == kTypeFirmwareOther || code == kTypeFirmware || code == kTypeRegisterList;
}

bool FileFitsCameraModel(std::string_view path, std::string_view modelName) {
    // Only '/' separates folders here, so the title is the text after the last one.
    const size_t slash = path.find_last_of('/');
    const std::string_view title = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A model name shorter than the parts gives shorter (or empty) parts, as it always has.
    const std::string_view maker = modelName.substr(0, 3);
    // For a model name "ABC-123456X" the maker is "ABC" and the model "123456", so
    // "fw_ABC_123456.rpd" fits; an empty model part is found in any title.
    const std::string_view model = modelName.size() > 4 ? modelName.substr(4, 6) : std::string_view{};
    return title.find(maker) != std::string_view::npos && title.find(model) != std::string_view::npos;
}

std::string OperatorFilter(std::string_view browseFilter) {
    // "DPM/HPM/FFC (*.dpm;*.hpm;*.ffc)|..." gives "DPM/HPM/FFC (*.dpm *.hpm *.ffc)", and
    // "DPM(*.dpm)|*.dpm||" gives "DPM (*.dpm)".
    std::string_view first = browseFilter.substr(0, browseFilter.find('|'));
    const size_t open = first.rfind('(');
    if (open == std::string_view::npos) return std::string(first);
    std::string_view label = first.substr(0, open);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    std::string patterns(first.substr(open));
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    return std::string(label) + " " + patterns;
}

std::optional<std::string> ChooseUploadFile(int code, const CameraFacts& camera, Operator& op) {
    const FileTypeInfo* type = FindFileType(code);
    // Unknown codes and types with no browse filter get a warning and no file dialog.
    if (!type || type->browseFilter.empty()) {
        op.Inform("FileType undefined", "Tessel", Icon::Warning);
        return std::nullopt;
    }
    auto path = op.ChooseFile(false, "Open", OperatorFilter(type->browseFilter));
    if (!path) return std::nullopt;
    // The model is checked after the choice; a mismatch is logged and shown to the operator, and
    // no path is returned.
    if (IsModelBound(code) && !FileFitsCameraModel(*path, camera.modelName)) {
        KLOG(1, 0, "Incorrect camera type: <%s> for <%s>", path->c_str(), camera.modelName.c_str());
        op.Inform("Incorrect camera type", "Tessel", Icon::Warning);
        return std::nullopt;
    }
    return path;
}

} // namespace tessel
