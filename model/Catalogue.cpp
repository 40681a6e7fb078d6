// The parameter catalogue: every parameter of the program, in creation order,
// with the document element it is bound to and the rules for its default and
// its limits. LoadCatalogue walks these tables over a definition document.
#include "model/Catalogue.h"

#include "base/Log.h"
#include "model/RegisterBinding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace tessel {
namespace {

// The upper limit when the document gives none: the largest unsigned 32-bit value.
constexpr int64_t kNoMaximum = 0xFFFFFFFF;
// At this address the document's page is kept even when it is 0 (see MakeRegisterBinding).
constexpr uint16_t kPagedAddress = 0xA018;

// How a parameter finds its minimum and maximum (and, for a few, its value).
enum class Limits : uint8_t {
    Auto,         // the element's min/max, else its value list (0 .. count-1), else 0 .. 0xFFFFFFFF
    Fixed,        // lo .. hi
    FromPath,     // "<path>/min" .. "<path>/max"
    Mask,         // 0 .. the element's mask
    LastValId,    // 0 .. the id of the element's last val
    ValueList,    // 0 .. the element's val count - 1
    Float,        // step (the default field), minimum, maximum from "<path>/fStep", "fMin", "fMax"
    Scale,        // the same three, as integers
    Width,        // the camera's minimum .. maximum width
    Height,       // the camera's minimum .. maximum height
    WidthOffset,  // 0 .. maximum width - 1
    HeightOffset, // 0 .. maximum height - 1
    WidthSpan,    // 0 .. maximum width
    HeightSpan,   // 0 .. maximum height
    LineX,        // 1 .. maximum width
    LineY,        // 1 .. maximum height
    GainChannels, // value: the camera's gain channel count; 1 .. 4
};

// One parameter of the catalogue.
struct ParamDef {
    std::string name;
    std::optional<std::string> element{}; // path under the group node ("" the group node); none: no register
    int32_t type = KivParam_Int;
    int32_t access = KivAccess_ReadWrite;
    Limits limits = Limits::Auto;
    // Used only by Limits::Fixed.
    int64_t lo = 0, hi = 0;
    std::string path{};                       // FromPath, Float, Scale
    std::optional<std::string> defaultPath{}; // none: the element's `default` attribute
    std::optional<int64_t> value{};           // a fixed value instead of the document's default
    // When false, the stored parameter gets no read, echo, check or write callback.
    bool callbacks = true;
    // Tells MakeRegisterBinding when to store the element's node path for value labels.
    BindingLabels labels = BindingLabels::IfValueList;

    // Each builder takes *this as an rvalue and returns it moved, so chains such as
    // Setting(...).Range(0, 15) need no copies. A named ParamDef must be passed through std::move
    // first, as areas does.
    ParamDef Range(int64_t min, int64_t max) && {
        limits = Limits::Fixed;
        lo = min;
        hi = max;
        return std::move(*this);
    }
    // Sets the rule and, for path-based rules, a path relative to the group node.
    ParamDef Lim(Limits l, std::string from = {}) && {
        limits = l;
        path = std::move(from);
        return std::move(*this);
    }
    ParamDef Type(int32_t t) && {
        type = t;
        return std::move(*this);
    }
    // Used only for integer types: add reads `value` only in its integer branch.
    ParamDef Value(int64_t v) && {
        value = v;
        return std::move(*this);
    }
    // An XPath relative to the group node whose text replaces the element's default attribute.
    ParamDef Default(std::string from) && {
        defaultPath = std::move(from);
        return std::move(*this);
    }
    ParamDef WithoutCallbacks() && {
        callbacks = false;
        return std::move(*this);
    }
    ParamDef WithLabels(BindingLabels l = BindingLabels::Always) && {
        labels = l;
        return std::move(*this);
    }
};

// Setting is an integer read-write register, Flag a boolean, Status read-only, Command command
// access and Text a string. All take an element path relative to the group.
ParamDef Setting(std::string name, std::string element) {
    return ParamDef{.name = std::move(name), .element = std::move(element)};
}
ParamDef Flag(std::string name, std::string element) {
    return ParamDef{.name = std::move(name), .element = std::move(element), .type = KivParam_Bool};
}
ParamDef Status(std::string name, std::string element) {
    return ParamDef{.name = std::move(name), .element = std::move(element), .access = KivAccess_ReadOnly};
}
ParamDef Command(std::string name, std::string element) {
    return ParamDef{.name = std::move(name), .element = std::move(element), .access = KivAccess_Command};
}
ParamDef Text(std::string name, std::string element) {
    return ParamDef{.name = std::move(name), .element = std::move(element), .type = KivParam_String};
}
// A parameter that exists only in the program.
ParamDef Local(std::string name) {
    // No element path means no binding: the parameter lives only in storage.
    return ParamDef{.name = std::move(name), .access = KivAccess_Local};
}

// Parameters sharing one document node, created in table order under it.
struct GroupDef {
    std::string path; // under `Camera`; empty: `Camera` itself
    std::vector<ParamDef> params;
    bool areas = false; // the areas of interest follow the parameters
    // The group is the one parameter's own element under the root: when the
    // document lacks it, the parameter is still created, unbound.
    bool ownElement = false;
};

// The resolution statuses carry fixed values (maximum 640 x 480) instead of document defaults.
std::vector<ParamDef> topLevelRegs() {
    std::vector<ParamDef> p;
    p.push_back(Setting("BootFrom", "BootFrom").Range(0, 15));
    p.push_back(Status("FW_MAJOR_REV", "FW_MajorVer"));
    p.push_back(Status("FW_MINOR_REV", "FW_MinorVer"));
    p.push_back(Status("TemperatureStatus", "TemperatureStatus")
                    .Type(KivParam_Float)
                    .Lim(Limits::Float, "TemperatureStatus"));
    p.push_back(Setting("SUPERVISOR_MODE", "SUPERVISOR_MODE"));
    p.push_back(Setting("DPC_Test", "DPC_TEST"));
    p.push_back(Setting("PARAM_FLASH_CONTROL", "ParamFlashControl"));
    p.push_back(Setting("PARAM_FLASH_DATA", "ParamFlashData"));
    p.push_back(Status("PARAM_FLASH_STATUS", "ParamFlashStatus"));
    p.push_back(Setting("EPCS_FLASH_CONTROL", "EPCS_FlashControl"));
    p.push_back(Setting("EPCS_FLASH_DATA", "EPCS_FlashData"));
    p.push_back(Status("EPCS_FLASH_STATUS", "EPCS_FlashStatus"));
    p.push_back(Setting("RU_CONFIG", "RU_Config"));
    // Commands whose element is named like the parameter.
    for (const char* n : {"LoadFromFactory", "LoadFromU1", "LoadFromU2", "SaveToFactory", "SaveToU1",
                          "SaveToU2", "SaveToMFG"})
        p.push_back(Command(n, n));
    p.push_back(Status("Width_min", "Resolution/Width_Min").Range(0, 65535).Value(0));
    p.push_back(Status("Width_max", "Resolution/Width_Max").Range(0, 65535).Value(640));
    p.push_back(Status("Height_min", "Resolution/Height_Min").Range(0, 65535).Value(0));
    p.push_back(Status("Height_max", "Resolution/Height_Max").Range(0, 65535).Value(480));
    p.push_back(Status("NumTapMax", "Taps"));
    p.push_back(Status("TapAllowed", "TapsAllowed"));
    p.push_back(Status("FFC_X_supported", "FFC_X_Supported").Range(1, 16).Value(2));
    p.push_back(Status("FFC_Y_supported", "FFC_Y_Supported").Range(1, 16).Value(2));
    p.push_back(Command("LoadDefaultAFE", "LoadDefaultAFE"));
    for (const char* n : {"FrameTimeMax", "LineTimeMax", "ClckPerPix", "ExpDurMax", "ExpDurMin",
                          "Cam_Frm_Nmb", "CameraExposure"})
        p.push_back(Status(n, n));
    // Limits come from CurFrameTime/min and CurFrameTime/max under TopLevelRegs.
    p.push_back(Status("CameraFrameTime", "CurFrameTime").Lim(Limits::FromPath, "CurFrameTime"));
    p.push_back(Status("LVAL_MinMax", "LVAL_SIZE"));
    p.push_back(Status("FVAL_MinMax", "FVAL_SIZE"));
    p.push_back(Status("CurrentWidth", "CurWidth").Value(640));
    p.push_back(Status("CurrentHeight", "CurHeight").Value(480));
    p.push_back(Status("CurAGC_Lum", "AGC_LUM"));
    p.push_back(Status("CurAGC_Gain", "AGC_GAIN"));
    p.push_back(Status("AGC_MaxReached", "AGC_MAX_REACHED").Range(0, 1));
    p.push_back(Status("AEC_MaxReached", "AEC_MAX_REACHED").Range(0, 1));
    p.push_back(Status("AGC_MinReached", "AGC_MIN_REACHED").Range(0, 1));
    p.push_back(Status("AEC_MinReached", "AEC_MIN_REACHED").Range(0, 1));
    return p;
}

// Fourteen text fields, eight timing positions (four names for SLOW and for FAST), forty AFE
// fields (ten prefixes by four suffixes), and one more setting.
std::vector<ParamDef> mfgSpace() {
    std::vector<ParamDef> p;
    for (const char* n : {"ASS_PART_NUM1", "ASS_PART_NUM2", "ASS_PART_NUM3", "ASS_PART_NUM4", "ASS_SER_NUM1",
                          "ASS_SER_NUM2", "CCD_SER_NUM1", "CCD_SER_NUM2", "DATE_MANUF1", "DATE_MANUF2"})
        p.push_back(Text(n, n));
    // The four CameraType fields keep their names but sit one level down.
    for (const char* n : {"XXX", "YYY", "ZZZ", "ABC"}) p.push_back(Text(n, std::string("CameraType/") + n));
    for (const char* speed : {"SLOW", "FAST"})
        for (const char* n :
             {"TIMING_SHD_POS_A_", "TIMING_SHD_POS_B_", "TIMING_SHP_POS_A_", "TIMING_SHP_POS_B_"}) {
            // TIMING_SHD_POS_A_ plus SLOW gives TIMING_SHD_POS_A_SLOW as both name and element.
            std::string name = std::string(n) + speed;
            p.push_back(Setting(name, name).Range(0, 63));
        }
    // Parameter prefix and element prefix; the element suffix is "A_SLOW" for "SLOW_CHA" where they differ.
    struct Prefix {
        const char* param;
        const char* element;
    };
    const Prefix prefixes[] = {{"AFE_CDS_GAIN_", nullptr},    {"AFE_VGA_GAIN_", nullptr},
                               {"AFE_CLAMP_LEVEL_", nullptr}, {"H1_POSITION_", nullptr},
                               {"H2_POSITION_", nullptr},     {"HL_POSITION_", nullptr},
                               {"RG_POSITION_", nullptr},     {"H_DRV_", nullptr},
                               {"D_OUT_PHS_", "DOUT_PHS_"},   {"TCLK_DEL_", "TCLCK_DEL_"}};
    struct Suffix {
        const char* param;
        const char* element;
    };
    const Suffix suffixes[] = {
        {"SLOW_CHA", "A_SLOW"}, {"FAST_CHA", "A_FAST"}, {"SLOW_CHB", "B_SLOW"}, {"FAST_CHB", "B_FAST"}};
    for (const Prefix& pre : prefixes)
        for (const Suffix& suf : suffixes) {
            std::string name = std::string(pre.param) + suf.param;
            // D_OUT_PHS_ with FAST_CHB becomes parameter D_OUT_PHS_FAST_CHB bound to
            // DOUT_PHS_B_FAST. Without an element prefix, such as H_DRV_SLOW_CHA, the name is the
            // element.
            p.push_back(Setting(name, pre.element ? std::string(pre.element) + suf.element : name));
        }
    p.push_back(Setting("Vsub_Cmd_Write_Data", "Vsub_Cmd_Write_Data").Range(0, 65535));
    return p;
}

// Parameters under the document root. The built-in documents put Domain,
// LinkGain and LinkOffset directly under Camera, so these defaults read 0 and false.
std::vector<ParamDef> rootSettings() {
    std::vector<ParamDef> p;
    // Domain is a command limited to 0 .. 2.
    p.push_back(Command("VidAmp_Domain", "VidAmp/Domain").Range(0, 2));
    // LinkGain and LinkOffset are program-only switches whose defaults still come from the
    // document.
    p.push_back(Local("LinkGain").Type(KivParam_Bool).Default("VidAmp/LinkGain/@default"));
    p.push_back(Local("LinkOffset").Type(KivParam_Bool).Default("VidAmp/LinkOffset/@default"));
    return p;
}

std::vector<ParamDef> analog() {
    std::vector<ParamDef> p;
    p.push_back(Setting("PreAmpGain", "PreAmpGain"));
    // The default channel count comes from the camera limits, not from the document.
    p.push_back(Local("AnalogGainCnt").Lim(Limits::GainChannels));
    // Step, minimum and maximum come from GainLimits/fStep, fMin and fMax; each channel's gain
    // uses the same element's integer min and max.
    p.push_back(Local("FloatAnalogGain").Type(KivParam_Float).Lim(Limits::Float, "GainLimits"));
    p.push_back(Setting("AnalogGain_1", "GainChannel[@id=1]").Lim(Limits::FromPath, "GainLimits"));
    p.push_back(Setting("AnalogOffset_1", "OffsetChannel[@id=1]").Lim(Limits::FromPath, "OffsetLimits"));
    p.push_back(Setting("PreAmpGain2", "PreAmpGain2"));
    p.push_back(Setting("AnalogGain_2", "GainChannel[@id=2]").Lim(Limits::FromPath, "GainLimits"));
    p.push_back(Setting("AnalogOffset_2", "OffsetChannel[@id=2]").Lim(Limits::FromPath, "OffsetLimits"));
    return p;
}

std::vector<ParamDef> preProcessRegs() {
    std::vector<ParamDef> p;
    p.push_back(Setting("Depth", "Depth"));
    p.push_back(Setting("Shift", "DataShift"));
    p.push_back(Setting("TapMode", "Tap_Mode"));
    // Format's labels depend on TapMode; see LabelPath.
    p.push_back(Setting("Format", "DataFormat").Lim(Limits::FromPath, "DataFormat"));
    for (const char* taps : {"1", "2", "4"}) {
        // Three program-only parameters whose bindings carry only the node paths of the tap-mode
        // label lists. With BindingLabels::Only the element may lack an address, and without
        // callbacks no read or write runs through them.
        ParamDef f = Local(std::string("Format_") + taps + "_Tap")
                         .Lim(Limits::ValueList)
                         .WithoutCallbacks()
                         .WithLabels(BindingLabels::Only);
        f.element = std::string("DataFormat/Tap_") + taps; // bound only for the labels' node path
        p.push_back(std::move(f));
    }
    p.push_back(Setting("TapBalance", "TapBalance").Range(0, 7));
    p.push_back(Flag("EnableBlackLvl", "BlackLvl"));
    p.push_back(Setting("LUT", "LUT"));
    // The default is read from the LUT element, not from LUT_Enable.
    p.push_back(Setting("LUT_ENABLE", "LUT_Enable").Default("LUT/@default"));
    p.push_back(Setting("FFC", "FFC"));
    p.push_back(Setting("DPC", "DPC"));
    p.push_back(Setting("HPC", "HPC"));
    p.push_back(Setting("TestMode", "Test/TestMode").Lim(Limits::LastValId));
    p.push_back(Flag("EnableLines", "Test/HV_Lines/Lines"));
    p.push_back(Flag("EnableXHair", "XHair"));
    // Line positions run from 1 to the camera's maximum width or height.
    p.push_back(Setting("Adjust_1stLine_Hor", "Lines/Horizontal/Line1st").Lim(Limits::LineX));
    p.push_back(Setting("Adjust_2ndLine_Hor", "Lines/Horizontal/Line2nd").Lim(Limits::LineX));
    p.push_back(Setting("Adjust_1stLine_Vert", "Lines/Vertical/Line1st").Lim(Limits::LineY));
    p.push_back(Setting("Adjust_2ndLine_Vert", "Lines/Vertical/Line2nd").Lim(Limits::LineY));
    p.push_back(Setting("LineBrightness", "LineBrightness"));
    p.push_back(Flag("EnableIrisControl", "IrisControl"));
    p.push_back(Setting("AEC_CNTRL_EN", "AEC_Control").Range(0, 1));
    p.push_back(Setting("EnableAGC_Control", "AGC_Control").Range(0, 1));
    // The default is read from a Level element under PreProcessRegs.
    p.push_back(Setting("LumLevel", "LumLevel").Default("Level/@default"));
    p.push_back(Setting("ShutterLimit", "ShutterLimit"));
    p.push_back(Setting("GainLimit", "AGC_Limit"));
    // AGC area sizes run from the camera minimum to the maximum, and offsets from 0 up to the
    // maximum itself, one more than the AOI offsets allow.
    p.push_back(Setting("AGC_Area_Width", "AreaControl/Horizontal/Size").Lim(Limits::Width));
    p.push_back(Setting("AGC_Area_X", "AreaControl/Horizontal/Offset").Lim(Limits::WidthSpan));
    p.push_back(Setting("AGC_Area_Height", "AreaControl/Vertical/Size").Lim(Limits::Height));
    p.push_back(Setting("AGC_Area_Y", "AreaControl/Vertical/Offset").Lim(Limits::HeightSpan));
    p.push_back(Setting("AGC_CONV_SPEED", "AGC_ConvSpd").Range(0, 4095));
    p.push_back(Setting("AEC_CONV_SPEED", "AEC_ConvSpd").Range(0, 4095));
    p.push_back(Setting("AVG_PEAK_SEL", "AvgPeakSel").Range(0, 4095));
    p.push_back(Local("DigitalGainCnt").Lim(Limits::GainChannels));
    p.push_back(Local("FloatDigitalGain").Type(KivParam_Float).Lim(Limits::Float, "Digital/GainLimits"));
    p.push_back(
        Setting("DigitalGain_1", "Digital/GainChannel[@id=1]").Lim(Limits::FromPath, "Digital/GainLimits"));
    // The fStep, fMin and fMax of Digital/OffsetLimits become integers, so "-512." gives -512.
    p.push_back(Local("DigitalOffsetGUI").Lim(Limits::Scale, "Digital/OffsetLimits"));
    p.push_back(Setting("DigitalOffset_1", "Digital/OffsetChannel[@id=1]")
                    .Lim(Limits::FromPath, "Digital/OffsetLimits"));
    p.push_back(Setting("EnableNegative", "Negative").Range(0, 1));
    p.push_back(Flag("Keep_FPS", "KeepFPS"));
    p.push_back(Setting("HorizontalBinning", "HorBin"));
    return p; // AreasCnt and the areas follow (Loader::areas)
}

std::vector<ParamDef> dspRegs() {
    std::vector<ParamDef> p;
    p.push_back(Setting("WhiteBalance", "WhiteBalance"));
    // The upper limit comes from the element's own mask.
    p.push_back(Setting("WB_RED", "WB_Red").Lim(Limits::Mask));
    p.push_back(Setting("WB_GREEN", "WB_Green").Lim(Limits::Mask));
    p.push_back(Setting("WB_BLUE", "WB_Blue").Lim(Limits::Mask));
    for (const char* kind : {"_Gain_Manual", "_Offset_Manual"})
        for (const char* colour : {"WB_Red", "WB_Green", "WB_Blue"}) {
            std::string name = std::string(colour) + kind;
            p.push_back(Setting(name, name).Lim(Limits::Mask));
        }
    p.push_back(Setting("EnableH_Mirror", "H_Mirror").Range(0, 1));
    for (const char* n : {"Thresh", "Thresh_X1", "Thresh_X2", "Thresh_Y1", "Thresh_Y2"})
        p.push_back(Setting(n, n));
    return p;
}

std::vector<ParamDef> timingHead() {
    // CCD_TimingRegs appears twice in the catalogue: these two are created before the Trigger and
    // Pulse groups, and timingTail's parameters after them.
    return {Setting("VerticalBinning", "VerBin"), Setting("WindowMode", "WindowMode")};
}

std::vector<ParamDef> trigger() {
    std::vector<ParamDef> p;
    p.push_back(Setting("SoftwareTrig", "SoftwareTrig").Range(0, 1));
    for (const char* n : {"TriggerType", "TriggerEdge", "Debounce", "TriggerOver"})
        p.push_back(Setting(n, n));
    p.push_back(Setting("TriggerMode", "TriggerMode").Range(0, 15));
    p.push_back(Setting("FramesAccum", "FramesAccum"));
    p.push_back(Setting("PulseAccum", "PulseAccum"));
    // These carry `enable`, not `default`: their defaults read false.
    p.push_back(Flag("Trigger_EnableStrobeControl", "TrigStrobeControl"));
    p.push_back(Flag("Trigger_EnableStrobeControl2", "TrigStrobeControl2"));
    p.push_back(Setting("ExposureDelay", "TrigExpDelay"));
    p.push_back(Setting("Trigger_StrobeDelay", "TrigStrobeDelay"));
    p.push_back(Setting("Trigger_StrobeDuration", "TrigStrobeDuration"));
    return p;
}

// PulseWidth binds Width and PulseCounter binds PulseNum.
std::vector<ParamDef> pulse() {
    return {Setting("Granularity", "Granularity"), Setting("PulseWidth", "Width"),
            Setting("PulsePeriod", "Period"), Setting("PulseCounter", "PulseNum"),
            Flag("PulseStatus", "PulseGeneratorState")};
}

std::vector<ParamDef> timingTail() {
    std::vector<ParamDef> p;
    p.push_back(Setting("ExposureControlType", "Exposure/Control"));
    p.push_back(Setting("ExposureDuration", "Exposure/Duration"));
    p.push_back(Flag("EnableLineTime", "LineTimeEnable"));
    p.push_back(Flag("EnableFrameTime", "FrameTimeEnable"));
    p.push_back(Setting("LineTime", "LineTime"));
    p.push_back(Setting("FrameTime", "FrameTime"));
    p.push_back(Setting("IO_StrobePosEnable", "StrobeControl/Pos1Enable"));
    p.push_back(Setting("IO_StrobePosEnable_2", "StrobeControl/Pos2Enable"));
    // An integer scale view of StrobeControl/Duration, which StrobeDuration binds as a register.
    p.push_back(Local("StrobeDurationGUI").Lim(Limits::Scale, "StrobeControl/Duration"));
    p.push_back(Setting("StrobeDuration", "StrobeControl/Duration"));
    p.push_back(Setting("StrobeDuration_2", "StrobeControl/Duration2"));
    p.push_back(Setting("IO_StrobePosition", "StrobeControl/Position"));
    p.push_back(Setting("IO_StrobePosition_2", "StrobeControl/Position2"));
    for (const char* line :
         {"Input/CC1", "Input/CC2", "Input/In1", "Input/In2", "Output/Out1", "Output/Out2", "Output/CL"}) {
        // "Input/CC1" yields InputActiveCC1 bound to Input_Output/Input/CC1/Active and
        // InputOptionsCC1 bound to .../Options, both limited by their own mask.
        std::string dir = std::string(line).substr(0, std::string(line).find('/'));
        std::string id = std::string(line).substr(dir.size() + 1);
        for (const char* part : {"Active", "Options"})
            p.push_back(
                Setting(dir + part + id, std::string("Input_Output/") + line + "/" + part).Lim(Limits::Mask));
    }
    p.push_back(Setting("LVAL_SEL", "LVAL_Sel"));
    p.push_back(Setting("FVAL_SEL", "FVAL_Sel"));
    return p;
}

// A register of its own directly under the document root.
GroupDef single(std::string name, std::string element, int32_t type = KivParam_Int,
                int32_t access = KivAccess_ReadWrite) {
    // The group path is the element and the parameter's element is "", so add binds the group node
    // itself. ownElement keeps the parameter, unbound, when that element is missing.
    ParamDef p = Setting(std::move(name), "");
    p.type = type;
    p.access = access;
    return GroupDef{std::move(element), {std::move(p)}, false, true};
}

// The whole catalogue, in creation order.
const std::vector<GroupDef>& catalogue() {
    // Built once on first use. A function-local static is initialised thread-safely and is never
    // rebuilt, so the tables do not depend on any document.
    static const std::vector<GroupDef> groups = [] {
        std::vector<GroupDef> g;
        g.push_back({"TopLevelRegs", topLevelRegs()});
        g.push_back({"MFG_Space", mfgSpace()});
        // An empty path is the Camera element itself.
        g.push_back({"", rootSettings()});
        g.push_back({"AFE_Regs/Analog", analog()});
        // Only PreProcessRegs carries areas, added after its parameters.
        g.push_back({"PreProcessRegs", preProcessRegs(), true});
        g.push_back({"DSP_Regs", dspRegs()});
        g.push_back({"CCD_TimingRegs", timingHead()});
        g.push_back({"CCD_TimingRegs/Trigger", trigger()});
        g.push_back({"CCD_TimingRegs/Pulse", pulse()});
        g.push_back({"CCD_TimingRegs", timingTail()});
        g.push_back(single("BaudRate", "BaudRates"));
        g.push_back(single("Flash_img_val", "Flash_img_val"));
        g.push_back(single("CamNomSpeed", "Cam_Nom_Speed"));
        // Ping is a read-only boolean; the other single registers are read-write integers.
        g.push_back(single("Ping", "Ping", KivParam_Bool, KivAccess_ReadOnly));
        g.push_back(single("SDI_Format_Sel", "SDI_Format_Sel"));
        g.push_back(single("Overlay_Reg", "Overlay_Reg"));
        return g;
    }();
    return groups;
}

// Joins XPath pieces and drops empty ones: ("Camera", "") gives "Camera", and ("Camera",
// "DSP_Regs") gives "Camera/DSP_Regs".
std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "/" + b;
}

std::string childText(pugi::xml_node element, const char* child) {
    // The text of the first direct child so named; a missing child gives empty text.
    return NodeText(pugi::xpath_node(element.child(child)));
}

size_t countValues(pugi::xml_node element) {
    size_t n = 0;
    // Counts direct val children; a null element gives 0.
    for ([[maybe_unused]] pugi::xml_node v : element.children("val")) ++n;
    return n;
}

// An integer from a decimal number such as "1." or "-512." (scale parameters).
int64_t roundedInt(const std::string& text) {
    // Whole numbers parse exactly. Otherwise the decimal is rounded and clamped to -2^31 ..
    // 2^32-1, so "1." gives 1 and "2.5" gives 3. Text that parses neither way gives 0.
    if (auto v = ParseDocInt(text)) return *v;
    double d = std::round(ConvertDouble(text));
    return static_cast<int64_t>(std::clamp(d, -2147483648.0, 4294967295.0));
}

// The number of areas of interest the document describes, within 0 .. kMaxAreaCount.
int areaCount(pugi::xml_node camera) {
    // A document without PreProcessRegs/Areas has no areas.
    pugi::xml_node areas = camera.child("PreProcessRegs").child("Areas");
    if (!areas) return 0;
    int64_t n = ConvertInt(areas.attribute("count").value());
    // Out-of-range counts are clamped and logged: -3 becomes 0, and anything above kMaxAreaCount
    // becomes kMaxAreaCount.
    if (n < 0 || n > kMaxAreaCount) {
        int used = n < 0 ? 0 : kMaxAreaCount;
        KLOG(1, 0, "Catalogue: Areas count %lld is out of range; %d used", static_cast<long long>(n), used);
        return used;
    }
    return static_cast<int>(n);
}

// Dialogs in the order of the main window's option dialog table: listeners
// are added in this order.
constexpr DialogId kListenOrder[] = {DialogId::VidAmp,   DialogId::Trigger,    DialogId::Pulse,
                                     DialogId::Exposure, DialogId::Settings,   DialogId::Dsp,
                                     DialogId::Color,    DialogId::Test,       DialogId::IO,
                                     DialogId::Strobe,   DialogId::CameraInfo, DialogId::Aoi};

// ("AOI_Area_X", 2) gives "AOI_Area_X2"; area names count from 0.
std::string areaName(const char* prefix, int index) {
    return prefix + std::to_string(index);
}

// Creates parameters in the storage while walking the catalogue over one Camera element. It keeps
// the area count and a name-to-listeners map, both computed once in the constructor.
class Loader {
public:
    Loader(KivParamStorage& storage, const CamDefDocument& doc, pugi::xml_node camera,
           const CatalogueContext& context)
        : m_storage(storage), m_doc(doc), m_camera(camera), m_context(context),
          m_areaCount(areaCount(camera)) {
        // Listeners are gathered in kListenOrder, so each parameter's listeners are added in that
        // order. A dialog without a listener is skipped, and a name in several lists gets each of
        // those dialogs' listeners.
        for (DialogId d : kListenOrder) {
            if (!context.listeners[static_cast<size_t>(d)]) continue;
            for (const std::string& name : DialogListenNames(d, m_areaCount))
                m_listeners[name].push_back(context.listeners[static_cast<size_t>(d)]);
        }
    }

    void Group(const GroupDef& group) {
        // The group path is resolved by XPath under Camera; an empty path is Camera itself.
        pugi::xml_node node = group.path.empty() ? m_camera : m_doc.SelectNode(m_camera, group.path).node();
        // A missing group drops all of its parameters, except a single-register group, whose
        // parameter is still created unbound.
        if (!node && !group.ownElement) {
            KLOG(2, 0, "Catalogue: no group <%s>; its parameters are not created", group.path.c_str());
            return;
        }
        // Parameters in table order, then the areas when the group has them.
        for (const ParamDef& p : group.params) add(p, node, group.path);
        if (group.areas) areas(node, group.path);
    }

private:
    // Fills in type, access and callbacks, then the default and limits by type. It adds the
    // parameter with its listeners and finally binds it to its element's register. The parameter
    // exists even when binding fails.
    void add(const ParamDef& p, pugi::xml_node group, const std::string& groupPath) {
        pugi::xml_node element;
        // Without an element path `element` stays null, so the default attribute reads as empty
        // text, converting to 0 or false.
        if (p.element) element = p.element->empty() ? group : m_doc.SelectNode(group, *p.element).node();

        _KivStParam d{};
        d.type = p.type;
        d.access = p.access;
        d.name = p.name;
        if (p.callbacks) {
            d.pfnRead = m_context.callbacks.read;
            d.pfnReadEcho = m_context.callbacks.readEcho;
            d.pfnCheck = m_context.callbacks.check;
            d.pfnWrite = m_context.callbacks.write;
        }
        // A default path is XPath under the group; otherwise the element's own default attribute
        // is used.
        std::string defaultText = p.defaultPath ? m_doc.SelectText(group, *p.defaultPath)
                                                : std::string(element.attribute("default").value());
        switch (p.type) {
        case KivParam_Bool:
            d.defaultValue.b = ConvertBool(defaultText);
            d.nMax = 1;
            break;
        case KivParam_String:
            d.defaultValue.s = defaultText;
            break;
        case KivParam_Float:
            // Floats keep their step in the default and their range in fMin and fMax, all under
            // p.path; missing nodes read 0.0.
            d.defaultValue.f = m_doc.SelectDouble(group, p.path + "/fStep");
            d.fMin = m_doc.SelectDouble(group, p.path + "/fMin");
            d.fMax = m_doc.SelectDouble(group, p.path + "/fMax");
            break;
        default:
            // A fixed value beats the document default; limits then overwrites the default for
            // Scale and GainChannels.
            d.defaultValue.i = p.value ? *p.value : ConvertInt(defaultText);
            limits(p, group, element, d);
            break;
        }
        m_storage.AddParam(&d);
        // Listeners are attached by name right after the parameter is added.
        if (auto it = m_listeners.find(p.name); it != m_listeners.end())
            for (KivParamListener* l : it->second) m_storage.AddParamChangedListener(p.name, l);

        if (!p.element) return;
        // A path that selects nothing leaves the parameter usable but unbound, logged at level 3.
        if (!element) {
            KLOG(3, 0, "Catalogue: %s: no element <%s>; the parameter stays unbound", p.name.c_str(),
                 p.element->c_str());
            return;
        }
        // Group "CCD_TimingRegs/Trigger" with element "TrigExpDelay" gives
        // "Camera/CCD_TimingRegs/Trigger/TrigExpDelay". A single group, whose element is "", gives
        // for example "Camera/BaudRates".
        std::string nodePath = joinPath(joinPath("Camera", groupPath), *p.element);
        // Linked only when MakeRegisterBinding accepts the element; the storage receives the
        // binding's bytes and size.
        if (auto binding = MakeRegisterBinding(p.name, element, nodePath, p.labels))
            m_storage.LinkParamData(p.name, &*binding, sizeof *binding);
    }

    void limits(const ParamDef& p, pugi::xml_node group, pugi::xml_node element, _KivStParam& d) const {
        const CameraLimits& cam = m_context.limits;
        const int64_t maxWidth = cam.maxWidth, maxHeight = cam.maxHeight;
        // Rules that set only hi keep the minimum 0; a rule that sets neither gives 0 ..
        // kNoMaximum.
        int64_t lo = 0, hi = kNoMaximum;
        switch (p.limits) {
        case Limits::Auto:
            // Three val children give 0 .. 2 unless min or max children override it.
            if (size_t n = countValues(element)) hi = static_cast<int64_t>(n) - 1;
            if (pugi::xml_node min = element.child("min")) lo = ConvertInt(NodeText(pugi::xpath_node(min)));
            if (pugi::xml_node max = element.child("max")) hi = ConvertInt(NodeText(pugi::xpath_node(max)));
            break;
        case Limits::Fixed:
            lo = p.lo, hi = p.hi;
            break;
        case Limits::FromPath:
            lo = m_doc.SelectInt(group, p.path + "/min");
            hi = m_doc.SelectInt(group, p.path + "/max");
            break;
        case Limits::Mask:
            // The mask is cut to 32 bits, so a mask of 0xFFFF gives 0 .. 65535.
            hi = static_cast<uint32_t>(ConvertInt(childText(element, "mask")));
            break;
        case Limits::LastValId: {
            size_t n = countValues(element);
            // XPath positions start at 1, so val[n] is the last of n values; its id, not n-1, is
            // the maximum.
            hi = n ? m_doc.SelectInt(element, "val[" + std::to_string(n) + "]/@id") : 0;
            break;
        }
        case Limits::ValueList:
            // No values gives 0 .. 0 rather than -1.
            hi = std::max<int64_t>(static_cast<int64_t>(countValues(element)) - 1, 0);
            break;
        case Limits::Scale:
            // Like Float, but rounded to integers, with the step stored as the default.
            d.defaultValue.i = roundedInt(m_doc.SelectText(group, p.path + "/fStep"));
            lo = roundedInt(m_doc.SelectText(group, p.path + "/fMin"));
            hi = roundedInt(m_doc.SelectText(group, p.path + "/fMax"));
            break;
        case Limits::Width:
            lo = cam.minWidth, hi = maxWidth;
            break;
        case Limits::Height:
            lo = cam.minHeight, hi = maxHeight;
            break;
        case Limits::WidthOffset:
            // Offsets stop one short of the maximum; a maximum of 0 still gives 0 .. 0.
            hi = std::max<int64_t>(maxWidth - 1, 0);
            break;
        case Limits::HeightOffset:
            hi = std::max<int64_t>(maxHeight - 1, 0);
            break;
        case Limits::WidthSpan:
            hi = maxWidth;
            break;
        case Limits::HeightSpan:
            hi = maxHeight;
            break;
        case Limits::LineX:
            lo = 1, hi = maxWidth;
            break;
        case Limits::LineY:
            lo = 1, hi = maxHeight;
            break;
        case Limits::GainChannels:
            d.defaultValue.i = m_context.limits.gainChannelCount;
            lo = 1, hi = 4;
            break;
        case Limits::Float:
            // Reached only by an integer parameter given the Float rule; it keeps 0 .. kNoMaximum.
            break;
        }
        d.nMin = lo;
        d.nMax = hi;
    }

    // The size and offset parameters of one area. Every area's default is the
    // first area's (the X offset's reads "Offset/@default", 0 in the built-in documents).
    struct AreaPart {
        const char* prefix;
        const char* grouping;
        const char* element;
        Limits limits;
        const char* defaultPath;
    };
    // Each element path is grouping + "[@id=i]" + part, so area 2's X offset, named AOI_Area_X1,
    // binds Horizontal[@id=2]/Offset.
    static constexpr AreaPart kAreaParts[] = {
        {"AOI_Area_Width", "Horizontal", "/Size", Limits::Width, "Horizontal[@id=1]/Size/@default"},
        {"AOI_Area_X", "Horizontal", "/Offset", Limits::WidthOffset, "Offset/@default"},
        {"AOI_Area_Height", "Vertical", "/Size", Limits::Height, "Vertical[@id=1]/Size/@default"},
        {"AOI_Area_Y", "Vertical", "/Offset", Limits::HeightOffset, "Vertical[@id=1]/Offset/@default"},
    };

    // AreasCnt, then per area its enable, width, X offset, height and Y offset.
    void areas(pugi::xml_node preProcess, const std::string& groupPath) {
        // Program-only and fixed to the document's area count; it exists even when there are no
        // areas.
        add(Local("AreasCnt").Range(0, 5).Value(m_areaCount), preProcess, groupPath);
        pugi::xml_node node = preProcess.child("Areas");
        // Area element paths and default paths are relative to Areas.
        const std::string path = joinPath(groupPath, "Areas");
        for (int i = 1; i <= m_areaCount; ++i) {
            const std::string id = "[@id=" + std::to_string(i) + "]";
            // Area i is named with i-1: the first area's enable is EnableAreas_0.
            ParamDef enable = Setting(areaName("EnableAreas_", i - 1), "AreasEnable" + id);
            // With three areas: area 1 takes 0 .. 1, area 2 takes 0 .. 2, and area 3 takes 0 .. 6
            // with labels always kept. With a single area the first branch wins, giving 0 .. 1.
            if (i == 1)
                enable = std::move(enable).Range(0, 1);
            else if (i < m_areaCount)
                enable = std::move(enable).Range(0, 2);
            else
                enable = std::move(enable).Range(0, 6).WithLabels();
            add(enable, node, path);
            for (const AreaPart& part : kAreaParts)
                add(Setting(areaName(part.prefix, i - 1), part.grouping + id + part.element)
                        .Lim(part.limits)
                        .Default(part.defaultPath),
                    node, path);
        }
    }

    KivParamStorage& m_storage;
    const CamDefDocument& m_doc;
    pugi::xml_node m_camera;
    const CatalogueContext& m_context;
    int m_areaCount;
    // Parameter name to the listeners of every dialog that listens to it.
    std::unordered_map<std::string, std::vector<KivParamListener*>> m_listeners;
};

using Names = std::vector<std::string>;

// Names a dialog listens to. A name can be in several lists, such as TapBalance or Keep_FPS, and
// then gets each of those listeners.
const Names kCameraInfoNames = {"TemperatureStatus",
                                "CameraExposure",
                                "CameraFrameTime",
                                "ASS_PART_NUM1",
                                "ASS_PART_NUM2",
                                "ASS_PART_NUM3",
                                "ASS_PART_NUM4",
                                "ASS_SER_NUM1",
                                "ASS_SER_NUM2",
                                "CCD_SER_NUM1",
                                "CCD_SER_NUM2",
                                "DATE_MANUF1",
                                "DATE_MANUF2",
                                "XXX",
                                "YYY",
                                "ZZZ",
                                "ABC",
                                "TIMING_SHD_POS_A_SLOW",
                                "TIMING_SHD_POS_B_SLOW",
                                "TIMING_SHP_POS_A_SLOW",
                                "TIMING_SHP_POS_B_SLOW",
                                "TIMING_SHD_POS_A_FAST",
                                "TIMING_SHD_POS_B_FAST",
                                "TIMING_SHP_POS_A_FAST",
                                "TIMING_SHP_POS_B_FAST",
                                "Vsub_Cmd_Write_Data"};
const Names kVidAmpNames = {"LoadDefaultAFE", "PreAmpGain",        "PreAmpGain2",    "AnalogGain_1",
                            "AnalogGain_2",   "AnalogOffset_1",    "AnalogOffset_2", "TapBalance",
                            "EnableBlackLvl", "EnableAGC_Control", "DigitalGain_1",  "DigitalOffset_1",
                            "CamNomSpeed"};
const Names kExposureNames = {"FrameTimeMax",
                              "LineTimeMax",
                              "ClckPerPix",
                              "ExpDurMax",
                              "ExpDurMin",
                              "CurAGC_Lum",
                              "CurAGC_Gain",
                              "AGC_MaxReached",
                              "AEC_MaxReached",
                              "AGC_MinReached",
                              "AEC_MinReached",
                              "TapBalance",
                              "EnableIrisControl",
                              "AEC_CNTRL_EN",
                              "EnableAGC_Control",
                              "LumLevel",
                              "ShutterLimit",
                              "GainLimit",
                              "AGC_Area_Width",
                              "AGC_Area_X",
                              "AGC_Area_Height",
                              "AGC_Area_Y",
                              "AGC_CONV_SPEED",
                              "AEC_CONV_SPEED",
                              "AVG_PEAK_SEL",
                              "Keep_FPS",
                              "HorizontalBinning",
                              "WindowMode",
                              "ExposureControlType",
                              "ExposureDuration",
                              "EnableLineTime",
                              "EnableFrameTime",
                              "LineTime",
                              "FrameTime",
                              "IO_StrobePosEnable",
                              "IO_StrobePosEnable_2",
                              "IO_StrobePosition",
                              "IO_StrobePosition_2",
                              "StrobeDuration",
                              "StrobeDuration_2"};
const Names kSettingsNames = {"LVAL_MinMax",
                              "FVAL_MinMax",
                              "VidAmp_Domain",
                              "Depth",
                              "Shift",
                              "TapMode",
                              "Format",
                              "LUT",
                              "LUT_ENABLE",
                              "FFC",
                              "DPC",
                              "HPC",
                              "TestMode",
                              "Keep_FPS",
                              "HorizontalBinning",
                              "VerticalBinning",
                              "LVAL_SEL",
                              "FVAL_SEL",
                              "CamNomSpeed",
                              "SDI_Format_Sel"};
const Names kColorNames = {"Depth",
                           "WhiteBalance",
                           "WB_RED",
                           "WB_GREEN",
                           "WB_BLUE",
                           "WB_Red_Gain_Manual",
                           "WB_Green_Gain_Manual",
                           "WB_Blue_Gain_Manual",
                           "WB_Red_Offset_Manual",
                           "WB_Green_Offset_Manual",
                           "WB_Blue_Offset_Manual"};
const Names kTestNames = {"TestMode",
                          "EnableLines",
                          "EnableXHair",
                          "Adjust_1stLine_Hor",
                          "Adjust_2ndLine_Hor",
                          "Adjust_1stLine_Vert",
                          "Adjust_2ndLine_Vert",
                          "LineBrightness",
                          "Keep_FPS",
                          "BaudRate",
                          "Flash_img_val",
                          "Ping",
                          "Overlay_Reg"};
const Names kDspNames = {"EnableNegative", "EnableH_Mirror", "Thresh",   "Thresh_X1",
                         "Thresh_X2",      "Thresh_Y1",      "Thresh_Y2"};
const Names kAoiNames = {"HorizontalBinning", "VerticalBinning", "WindowMode", "LVAL_SEL", "FVAL_SEL"};
const Names kTriggerNames = {"SoftwareTrig",
                             "TriggerType",
                             "TriggerEdge",
                             "Debounce",
                             "TriggerOver",
                             "TriggerMode",
                             "FramesAccum",
                             "PulseAccum",
                             "Trigger_EnableStrobeControl",
                             "Trigger_EnableStrobeControl2",
                             "Trigger_StrobeDelay",
                             "Trigger_StrobeDuration",
                             "ExposureDelay",
                             "ExposureControlType",
                             "ExposureDuration",
                             "StrobeDuration"};
const Names kPulseNames = {"Granularity", "PulseWidth", "PulsePeriod", "PulseCounter", "PulseStatus"};
const Names kIONames = {"FrameTime",         "InputActiveCC1",   "InputOptionsCC1",   "InputActiveCC2",
                        "InputOptionsCC2",   "InputActiveIn1",   "InputOptionsIn1",   "InputActiveIn2",
                        "InputOptionsIn2",   "OutputActiveOut1", "OutputOptionsOut1", "OutputActiveOut2",
                        "OutputOptionsOut2", "OutputActiveCL",   "OutputOptionsCL"};
const Names kStrobeNames = {"CameraFrameTime"};

} // namespace

std::optional<RegisterBinding> MakeRegisterBinding(const std::string& name, pugi::xml_node element,
                                                   const std::string& nodePath, BindingLabels labels) {
    // Reads the address, mask, shift, poll, seq, page, cmd, ws and, when asked, the node path from
    // the element's children. There is no binding when the address or shift cannot be used.
    RegisterBinding b;
    // Without an address the element is no register: converted as 0 it would
    // alias register 0x0000. An address that is not a 16-bit number would alias
    // another register once cut.
    std::string address = childText(element, "address");
    // With BindingLabels::Only a missing address is taken as 0, since such a binding carries only
    // a node path.
    if (address.empty() && labels != BindingLabels::Only) {
        KLOG(1, 0, "Catalogue: %s: the element has no address; the parameter stays unbound", name.c_str());
        return std::nullopt;
    }
    // "0xA018" passes; "0x10000" or "-1" leave the parameter unbound.
    std::optional<int64_t> a = address.empty() ? int64_t{0} : ParseDocInt(address);
    if (!a || *a < 0 || *a > 0xFFFF) {
        KLOG(1, 0,
             "Catalogue: %s: address <%s> is not a 16-bit register address; the parameter stays unbound",
             name.c_str(), address.substr(0, 64).c_str());
        return std::nullopt;
    }
    b.address = static_cast<uint16_t>(*a);
    // A mask that does not parse reads 0, and the register comparison then leaves out a non-string
    // parameter with that mask.
    b.mask = static_cast<uint32_t>(ConvertInt(childText(element, "mask")));
    // A field must start inside the 32-bit register.
    int64_t shift = ConvertInt(childText(element, "shift"));
    if (shift < 0 || shift > 31) {
        KLOG(1, 0, "Catalogue: %s: shift %lld is outside 0..31; the parameter stays unbound", name.c_str(),
             static_cast<long long>(shift));
        return std::nullopt;
    }
    b.shift = static_cast<uint32_t>(shift);
    if (pugi::xml_node poll = element.child("poll")) {
        // The document counts poll from 1 and the binding one lower: poll 1 becomes 0, and 0
        // becomes -1. Without a poll child the binding keeps its own default.
        int64_t p = ConvertInt(NodeText(pugi::xpath_node(poll))) - 1;
        if (p < std::numeric_limits<int32_t>::min() || p > std::numeric_limits<int32_t>::max()) {
            KLOG(1, 0, "Catalogue: %s: poll %lld does not fit; -1 used", name.c_str(),
                 static_cast<long long>(p + 1));
            p = -1;
        }
        b.poll = static_cast<int32_t>(p);
    }
    b.seq = static_cast<uint32_t>(ConvertInt(childText(element, "seq")));
    b.page = static_cast<uint32_t>(ConvertInt(childText(element, "page")));
    // Away from kPagedAddress, a page of 0 becomes kNoPage when seq is also 0 and otherwise stays
    // 0.
    if (b.address != kPagedAddress && b.page == 0) b.page = b.seq == 0 ? RegisterBinding::kNoPage : 0;
    std::string cmd = childText(element, "cmd");
    // A command that is too long is kept cut and logged; the binding is still made.
    if (!b.SetCommand(cmd))
        KLOG(1, 0, "Catalogue: %s: command <%s> is longer than %zu characters; cut to <%s>", name.c_str(),
             cmd.substr(0, 64).c_str(), RegisterBinding::kCommandSize - 1, std::string(b.Command()).c_str());
    // IfValueList stores the node path only when the element has val children; Always and Only
    // always store it.
    if (labels != BindingLabels::IfValueList || element.child("val")) {
        // A cut path would name another element, or be no valid path at all: leave it empty.
        if (!b.SetNodePath(nodePath)) {
            b.SetNodePath("");
            KLOG(1, 0, "Catalogue: %s: node path <%s> is longer than %zu characters; its labels are not used",
                 name.c_str(), nodePath.c_str(), RegisterBinding::kNodePathSize - 1);
        }
    }
    // ws marks a workspace register, which the register comparison favours over other parameters
    // at the same address.
    b.workspace = ConvertBool(childText(element, "ws"));
    return b;
}

// Copies the dialog's fixed list and adds area names when there are areas. Exposure adds area 0's
// enable, Dsp the last area's, and Aoi all five parameters of every area: with 3 areas Dsp adds
// EnableAreas_2 and Aoi adds 15 names.
std::vector<std::string> DialogListenNames(DialogId dialog, int areaCount) {
    static const Names kNone;
    auto fixed = [&]() -> const Names& {
        switch (dialog) {
        case DialogId::CameraInfo:
            return kCameraInfoNames;
        case DialogId::VidAmp:
            return kVidAmpNames;
        case DialogId::Exposure:
            return kExposureNames;
        case DialogId::Settings:
            return kSettingsNames;
        case DialogId::Color:
            return kColorNames;
        case DialogId::Test:
            return kTestNames;
        case DialogId::Dsp:
            return kDspNames;
        case DialogId::Aoi:
            return kAoiNames;
        case DialogId::Trigger:
            return kTriggerNames;
        case DialogId::Pulse:
            return kPulseNames;
        case DialogId::IO:
            return kIONames;
        case DialogId::Strobe:
            return kStrobeNames;
        // Count is no dialog; it gets the empty list.
        case DialogId::Count:
            break;
        }
        return kNone;
    };
    Names names = fixed();
    if (areaCount < 1) return names;
    if (dialog == DialogId::Exposure) names.push_back(areaName("EnableAreas_", 0)); // the master area
    if (dialog == DialogId::Dsp)
        names.push_back(areaName("EnableAreas_", areaCount - 1)); // the processing area
    if (dialog == DialogId::Aoi)
        for (int i = 0; i < areaCount; ++i)
            for (const char* prefix :
                 {"EnableAreas_", "AOI_Area_Width", "AOI_Area_X", "AOI_Area_Height", "AOI_Area_Y"})
                names.push_back(areaName(prefix, i));
    return names;
}

int LoadCatalogue(KivParamStorage& storage, const CamDefDocument& doc, const CatalogueContext& context) {
    // Uses the document's own root Camera element.
    return LoadCatalogue(storage, doc, doc.Camera(), context);
}

int LoadCatalogue(KivParamStorage& storage, const CamDefDocument& doc, pugi::xml_node camera,
                  const CatalogueContext& context) {
    // Cleared first, so a failed load leaves no parameters from an earlier document.
    storage.ClearStorage();
    // The node must be an element named Camera; anything else creates nothing and returns
    // kCatalogueNoCamera.
    if (!camera || std::string_view(camera.name()) != "Camera") {
        KLOG(1, 0, "Catalogue: %s has no Camera element; no parameters are created", doc.Name().c_str());
        return kCatalogueNoCamera;
    }
    Loader loader(storage, doc, camera, context);
    // Groups load in catalogue order, which becomes the parameters' creation order.
    for (const GroupDef& group : catalogue()) loader.Group(group);
    return 0;
}

} // namespace tessel
