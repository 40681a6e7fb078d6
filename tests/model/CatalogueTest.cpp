// The parameter catalogue built from the built-in definition documents and
// from small fixtures: creation order, limits, defaults, register bindings,
// listeners, and documents with missing or absurd parts.
#include "model/Catalogue.h"
#include "base/Banner.h"
#include "base/Log.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace tessel;

namespace {

// Splits on any whitespace, so the long name lists below can wrap freely across string literals.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Uses EXPECT because the helper returns a value; callers assert on the pointer again before using
// it.
std::shared_ptr<CamDefDocument> builtIn(int id) {
    test::ScriptedOperator op;
    auto doc = CamDefDocument::LoadResource(id, op);
    EXPECT_TRUE(doc) << id;
    return doc;
}

// Wraps the body in a Camera root, since a document without it is not loaded at all.
std::shared_ptr<CamDefDocument> fixture(const std::string& body) {
    test::ScriptedOperator op;
    auto doc = CamDefDocument::LoadText("<Camera>" + body + "</Camera>", "fixture.xml", op);
    EXPECT_TRUE(doc) << body;
    return doc;
}

// A camera whose limits differ from every number in the documents.
CatalogueContext context() {
    // The gain channel count 3 matches the default 3 that the built-in tests expect for
    // AnalogGainCnt and DigitalGainCnt.
    CatalogueContext c;
    c.limits = CameraLimits{
        .minWidth = 16, .maxWidth = 1000, .minHeight = 8, .maxHeight = 700, .gainChannelCount = 3};
    return c;
}

struct Loaded {
    // Each Loaded takes a fresh storage id, so catalogues kept side by side in one test do not
    // share it.
    KivParamStorage storage{KivParamStorage::NextStorageId()};
    // Stays -1 only if LoadCatalogue never ran; the tests expect 0 for a successful load.
    int result = -1;
    Loaded(const CamDefDocument& doc, const CatalogueContext& c = context()) {
        result = LoadCatalogue(storage, doc, c);
    }
    // A two-call pattern: the first call, with no buffer, only reports the count, and the second
    // fills a vector of exactly that size.
    std::vector<_KivStParam> Params() const {
        uint32_t n = 0;
        storage.GetParametersList(nullptr, &n);
        std::vector<_KivStParam> all(n);
        storage.GetParametersList(all.data(), &n);
        return all;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& p : Params()) names.push_back(p.name);
        return names;
    }
    // The linked data is copied into a RegisterBinding of its full size. A parameter without
    // linked data, or a missing name, gives nullopt.
    std::optional<RegisterBinding> Binding(const std::string& name) const {
        RegisterBinding b;
        if (storage.GetLinkedData(name, &b, sizeof b) != KivOk) return std::nullopt;
        return b;
    }
    // The names, in creation order, of parameters that have no register binding.
    std::vector<std::string> Unbound() const {
        std::vector<std::string> names;
        for (const auto& p : Params())
            if (!storage.HasLinkedData(p.name)) names.push_back(p.name);
        return names;
    }
    // "Int <access> <default> <min>..<max>", "Bool <access> <default>",
    // "Float <access> <step> <min>..<max>", "String <access> <default>".
    std::string Describe(const std::string& name) const {
        _KivStParam p;
        // Reports "missing" rather than failing, so a wrong name shows up in the compared text.
        // Types outside the four listed give "other".
        if (storage.GetParamData(name, &p) != KivOk) return "missing";
        char text[160];
        const int a = p.access;
        switch (p.type) {
        case KivParam_Int:
            // For example, Depth in document 170 prints "Int 3 1 0..4": access 3, default 1, range
            // 0 to 4.
            std::snprintf(text, sizeof text, "Int %d %lld %lld..%lld", a, static_cast<long long>(p.value.i),
                          static_cast<long long>(p.nMin), static_cast<long long>(p.nMax));
            break;
        case KivParam_Bool:
            std::snprintf(text, sizeof text, "Bool %d %s", a, p.value.b ? "true" : "false");
            break;
        case KivParam_Float:
            std::snprintf(text, sizeof text, "Float %d %g %g..%g", a, p.defaultValue.f, p.fMin, p.fMax);
            break;
        case KivParam_String:
            std::snprintf(text, sizeof text, "String %d %s", a, p.value.s.c_str());
            break;
        default:
            return "other";
        }
        return text;
    }
};

// The catalogue, group by group, in creation order.
const char* kTopLevel =
    "BootFrom FW_MAJOR_REV FW_MINOR_REV TemperatureStatus SUPERVISOR_MODE DPC_Test PARAM_FLASH_CONTROL "
    "PARAM_FLASH_DATA PARAM_FLASH_STATUS EPCS_FLASH_CONTROL EPCS_FLASH_DATA EPCS_FLASH_STATUS RU_CONFIG "
    "LoadFromFactory LoadFromU1 LoadFromU2 SaveToFactory SaveToU1 SaveToU2 SaveToMFG Width_min Width_max "
    "Height_min Height_max NumTapMax TapAllowed FFC_X_supported FFC_Y_supported LoadDefaultAFE FrameTimeMax "
    "LineTimeMax ClckPerPix ExpDurMax ExpDurMin Cam_Frm_Nmb CameraExposure CameraFrameTime LVAL_MinMax "
    "FVAL_MinMax CurrentWidth CurrentHeight CurAGC_Lum CurAGC_Gain AGC_MaxReached AEC_MaxReached "
    "AGC_MinReached "
    "AEC_MinReached";
// Manufacturing identity and timing registers, created right after the top-level group.
const char* kMfgIdentity =
    "ASS_PART_NUM1 ASS_PART_NUM2 ASS_PART_NUM3 ASS_PART_NUM4 ASS_SER_NUM1 ASS_SER_NUM2 "
    "CCD_SER_NUM1 CCD_SER_NUM2 DATE_MANUF1 DATE_MANUF2 XXX YYY ZZZ ABC "
    "TIMING_SHD_POS_A_SLOW TIMING_SHD_POS_B_SLOW TIMING_SHP_POS_A_SLOW TIMING_SHP_POS_B_SLOW "
    "TIMING_SHD_POS_A_FAST TIMING_SHD_POS_B_FAST TIMING_SHP_POS_A_FAST TIMING_SHP_POS_B_FAST";
// Each prefix expands to four names, one for each of the suffixes SLOW_CHA, FAST_CHA, SLOW_CHB and
// FAST_CHB, giving 40 parameters.
const char* kMfgPrefixes =
    "AFE_CDS_GAIN_ AFE_VGA_GAIN_ AFE_CLAMP_LEVEL_ H1_POSITION_ H2_POSITION_ HL_POSITION_ "
    "RG_POSITION_ H_DRV_ D_OUT_PHS_ TCLK_DEL_";
// Parameters read from directly below Camera; they stay unbound in both documents.
const char* kRoot = "VidAmp_Domain LinkGain LinkOffset";
const char* kAnalog =
    "PreAmpGain AnalogGainCnt FloatAnalogGain AnalogGain_1 AnalogOffset_1 PreAmpGain2 AnalogGain_2 "
    "AnalogOffset_2";
const char* kPreProcess =
    "Depth Shift TapMode Format Format_1_Tap Format_2_Tap Format_4_Tap TapBalance EnableBlackLvl LUT "
    "LUT_ENABLE FFC "
    "DPC HPC TestMode EnableLines EnableXHair Adjust_1stLine_Hor Adjust_2ndLine_Hor Adjust_1stLine_Vert "
    "Adjust_2ndLine_Vert LineBrightness EnableIrisControl AEC_CNTRL_EN EnableAGC_Control LumLevel "
    "ShutterLimit "
    "GainLimit AGC_Area_Width AGC_Area_X AGC_Area_Height AGC_Area_Y AGC_CONV_SPEED AEC_CONV_SPEED "
    "AVG_PEAK_SEL "
    "DigitalGainCnt FloatDigitalGain DigitalGain_1 DigitalOffsetGUI DigitalOffset_1 EnableNegative Keep_FPS "
    "HorizontalBinning AreasCnt";
const char* kDsp =
    "WhiteBalance WB_RED WB_GREEN WB_BLUE WB_Red_Gain_Manual WB_Green_Gain_Manual WB_Blue_Gain_Manual "
    "WB_Red_Offset_Manual WB_Green_Offset_Manual WB_Blue_Offset_Manual EnableH_Mirror Thresh "
    "Thresh_X1 Thresh_X2 Thresh_Y1 Thresh_Y2";
const char* kTimingHead = "VerticalBinning WindowMode";
const char* kTrigger =
    "SoftwareTrig TriggerType TriggerEdge Debounce TriggerOver TriggerMode FramesAccum PulseAccum "
    "Trigger_EnableStrobeControl Trigger_EnableStrobeControl2 ExposureDelay Trigger_StrobeDelay "
    "Trigger_StrobeDuration";
const char* kPulse = "Granularity PulseWidth PulsePeriod PulseCounter PulseStatus";
const char* kTimingTail =
    "ExposureControlType ExposureDuration EnableLineTime EnableFrameTime LineTime FrameTime "
    "IO_StrobePosEnable "
    "IO_StrobePosEnable_2 StrobeDurationGUI StrobeDuration StrobeDuration_2 IO_StrobePosition "
    "IO_StrobePosition_2 "
    "InputActiveCC1 InputOptionsCC1 InputActiveCC2 InputOptionsCC2 InputActiveIn1 InputOptionsIn1 "
    "InputActiveIn2 "
    "InputOptionsIn2 OutputActiveOut1 OutputOptionsOut1 OutputActiveOut2 OutputOptionsOut2 OutputActiveCL "
    "OutputOptionsCL LVAL_SEL FVAL_SEL";
// Single registers under the root, created after every group.
const char* kSingles = "BaudRate Flash_img_val CamNomSpeed Ping";

// The full catalogue as document 170 creates it when sdi is false. With sdi true, the Trigger and
// Pulse groups are left out and everything else keeps its place.
std::vector<std::string> expectedOrder(bool sdi) {
    std::vector<std::string> all;
    auto append = [&](const std::string& text) {
        for (auto& w : words(text)) all.push_back(w);
    };
    append(kTopLevel);
    append(kMfgIdentity);
    // The expansion is prefix by prefix: AFE_CDS_GAIN_ gives AFE_CDS_GAIN_SLOW_CHA through
    // AFE_CDS_GAIN_FAST_CHB before AFE_VGA_GAIN_ starts.
    for (const auto& prefix : words(kMfgPrefixes))
        for (const char* suffix : {"SLOW_CHA", "FAST_CHA", "SLOW_CHB", "FAST_CHB"})
            all.push_back(prefix + suffix);
    append("Vsub_Cmd_Write_Data");
    append(kRoot);
    append(kAnalog);
    append(kPreProcess);
    // The areas are interleaved by index: EnableAreas_0, AOI_Area_Width0, AOI_Area_X0,
    // AOI_Area_Height0 and AOI_Area_Y0, then the same five for area 1, and so on through area 7,
    // for 40 names.
    for (int i = 0; i < 8; ++i)
        for (const char* prefix :
             {"EnableAreas_", "AOI_Area_Width", "AOI_Area_X", "AOI_Area_Height", "AOI_Area_Y"})
            all.push_back(prefix + std::to_string(i));
    append(kDsp);
    append(kTimingHead);
    if (!sdi) {
        append(kTrigger);
        append(kPulse);
    }
    append(kTimingTail);
    append(kSingles);
    // Created in both: document 170 lacks their elements, so they stay unbound there.
    append("SDI_Format_Sel Overlay_Reg");
    return all;
}

} // namespace

TEST(CatalogueBuiltIn, ParametersInCreationOrder) {
    // Comparing whole vectors checks both which names exist and their order, so an inserted,
    // missing or swapped parameter fails the test.
    for (int id : {kCamDefStandard, kCamDefSdi}) {
        auto doc = builtIn(id);
        ASSERT_TRUE(doc);
        Loaded cat(*doc);
        EXPECT_EQ(cat.result, 0);
        // Document 171 has no Trigger and Pulse groups: their parameters are not created.
        EXPECT_EQ(cat.Names(), expectedOrder(id == kCamDefSdi)) << id;
    }
}

TEST(CatalogueBuiltIn, NamedRegisters) {
    // Expected binding fields; the command text is compared through Command().
    struct Reg {
        const char* name;
        uint16_t address;
        uint32_t mask, shift;
        const char* cmd;
    } regs[] = {
        {"BootFrom", 0x6000, 0x0F, 0, "boot"},
        {"FW_MAJOR_REV", 0x6004, 0xFFFFFFFF, 0, "fwMj"},
        {"FW_MINOR_REV", 0x6008, 0xFFFFFFFF, 0, "fwMn"},
        {"Ping", 0x600C, 0xFFFFFFFF, 0, "ping"},
        {"TemperatureStatus", 0x6010, 0x3FF, 0, "gts"},
        {"SUPERVISOR_MODE", 0x6014, 0xFFFFFFFF, 0, "SUP_VIS"},
        {"DPC_Test", 0x6018, 0x1, 0, "dpm"},
        {"PARAM_FLASH_CONTROL", 0x6040, 0xFFFFFFFF, 0, "ParamFC"},
        {"PARAM_FLASH_DATA", 0x6044, 0xFFFFFFFF, 0, "ParamFD"},
        {"PARAM_FLASH_STATUS", 0x6048, 0xFFFFFFFF, 0, "Param_Status"},
        {"EPCS_FLASH_CONTROL", 0x6050, 0xFFFFFFFF, 0, "FW_FC"},
        {"EPCS_FLASH_DATA", 0x6054, 0xFFFFFFFF, 0, "FW_FD"},
        {"EPCS_FLASH_STATUS", 0x6058, 0xFFFFFFFF, 0, "FW_Status"},
        {"RU_CONFIG", 0x605C, 0xFF, 0, "ParamFD"},
        {"LoadFromFactory", 0x6060, 0xFF, 0, "lff"},
        {"LoadFromU1", 0x6064, 0xFF, 0, "lfu 1"},
        {"LoadFromU2", 0x6068, 0xFF, 0, "lfu 2"},
        {"LoadDefaultAFE", 0x606C, 0xFF, 0, "LdDefVA"},
        {"SaveToFactory", 0x6070, 0xFF, 0, "stf"},
        {"SaveToU1", 0x6074, 0xFF, 0, "stu 1"},
        {"SaveToU2", 0x6078, 0xFF, 0, "stu 2"},
        {"SaveToMFG", 0x607C, 0xFF, 0, "smd"},
        {"Width_min", 0x6080, 0xFFFF, 0, "gWN"},
        {"Width_max", 0x6080, 0xFFFF, 16, "gWM"},
        {"Height_min", 0x6084, 0xFFFF, 0, "gHN"},
        {"Height_max", 0x6084, 0xFFFF, 16, "gHM"},
        {"CameraExposure", 0x609C, 0xFFFFFF, 0, "gce"},
        {"CameraFrameTime", 0x60A0, 0xFFFFFF, 0, "gcft"},
        {"LVAL_MinMax", 0x60A4, 0xFFFFFFFF, 0, "LVAL"},
        {"FVAL_MinMax", 0x60A8, 0xFFFFFFFF, 0, "FVAL"},
        {"CurrentWidth", 0x60B0, 0xFFFF, 0, "CISW"},
        {"CurrentHeight", 0x60B0, 0xFFFF, 16, "CISH"},
        {"XXX", 0x702C, 0xFFFFFFFF, 0, "name1"},
        {"YYY", 0x7030, 0xFFFFFFFF, 0, "name2"},
        {"ZZZ", 0x7034, 0xFFFFFFFF, 0, "name3"},
        {"ABC", 0x7038, 0xFFFFFFFF, 0, "name4"},
        {"SoftwareTrig", 0x6030, 0x01, 0, "SoftTrig"}, // document 170 only
    };
    // Both built-in documents must bind these names to the same registers, except SoftwareTrig,
    // which only document 170 creates.
    for (int id : {kCamDefStandard, kCamDefSdi}) {
        auto doc = builtIn(id);
        ASSERT_TRUE(doc);
        Loaded cat(*doc);
        for (const Reg& r : regs) {
            auto b = cat.Binding(r.name);
            // In document 171 the parameter must not exist at all, not merely be unbound.
            if (id == kCamDefSdi && std::string(r.name) == "SoftwareTrig") {
                EXPECT_FALSE(cat.storage.HasParam(r.name));
                continue;
            }
            ASSERT_TRUE(b) << id << " " << r.name;
            EXPECT_EQ(b->address, r.address) << r.name;
            EXPECT_EQ(b->mask, r.mask) << r.name;
            EXPECT_EQ(b->shift, r.shift) << r.name;
            EXPECT_EQ(b->Command(), r.cmd) << r.name;
        }
        // The built-in documents set no poll, page or seq.
        for (const auto& name : cat.Names()) {
            // Every bound parameter in either document keeps the defaults for poll, page and seq.
            if (auto b = cat.Binding(name)) {
                EXPECT_EQ(b->poll, -1) << name;
                EXPECT_EQ(b->page, RegisterBinding::kNoPage) << name;
                EXPECT_EQ(b->seq, 0u) << name;
            }
        }
    }
}

TEST(CatalogueBuiltIn, NodePathsWorkspaceAndMnemonics) {
    struct Case {
        int doc;
        const char* name;
        const char* nodePath;
        bool workspace;
        const char* cmd;
    } cases[] = {
        {170, "Depth", "Camera/PreProcessRegs/Depth", true, "sbd"},
        {170, "TestMode", "Camera/PreProcessRegs/Test/TestMode", true, "stp"},
        {170, "TapBalance", "", true, "stb"}, // no value list, no node path
        {170, "AnalogGain_1", "", true, "ag 1"},
        {170, "BaudRate", "Camera/BaudRates", false, "sbr"},
        {170, "Format_2_Tap", "Camera/PreProcessRegs/DataFormat/Tap_2", false, ""},
        {170, "EnableAreas_7", "Camera/PreProcessRegs/Areas/AreasEnable[@id=8]", true, "aoi en 8"},
        // Exactly 54 characters: the longest path the field holds.
        {170, "OutputOptionsOut1", "Camera/CCD_TimingRegs/Input_Output/Output/Out1/Options", true,
         "som Out1 Opt"},
        {170, "IO_StrobePosEnable", "Camera/CCD_TimingRegs/StrobeControl/Pos1Enable", true, "sspe 1"},
        {171, "IO_StrobePosEnable_2", "Camera/CCD_TimingRegs/StrobeControl/Pos2Enable", true, "ssp_en2"},
        {171, "EnableAreas_0", "Camera/PreProcessRegs/Areas/AreasEnable[@id=1]", false, "aoi en 1"},
        {171, "AOI_Area_Width0", "", false, "aoi w 1"},
        {171, "AOI_Area_Y0", "", false, "aoi y 1"},
        {171, "AOI_Area_Width1", "", true, "aoi w 2"},
        {171, "Overlay_Reg", "Camera/Overlay_Reg", false, "ovl"},
        {171, "SDI_Format_Sel", "Camera/SDI_Format_Sel", true, "sdi"},
    };
    // The catalogue for each document is built once and kept for all the cases that name it.
    std::map<int, std::unique_ptr<Loaded>> cats;
    std::map<int, std::shared_ptr<CamDefDocument>> docs;
    for (int id : {kCamDefStandard, kCamDefSdi}) {
        docs[id] = builtIn(id);
        ASSERT_TRUE(docs[id]);
        cats[id] = std::make_unique<Loaded>(*docs[id]);
    }
    for (const Case& c : cases) {
        // Each case must find a binding, so an unbound name fails here rather than in the field
        // checks.
        auto b = cats[c.doc]->Binding(c.name);
        ASSERT_TRUE(b) << c.doc << " " << c.name;
        EXPECT_EQ(b->NodePath(), c.nodePath) << c.name;
        EXPECT_EQ(b->workspace, c.workspace) << c.name;
        EXPECT_EQ(b->Command(), c.cmd) << c.name;
        // Every recorded node path selects its element in the document.
        if (*c.nodePath) {
            // The stored path is absolute from the document root, so it is queried without a start
            // node.
            EXPECT_TRUE(docs[c.doc]->SelectNode(std::string(b->NodePath())).node()) << c.name;
        }
    }
}

// Expected texts follow Describe's format, so one string checks type, access, default and limits
// together.
TEST(CatalogueBuiltIn, TypesDefaultsAndLimits) {
    struct Case {
        int doc;
        const char* name;
        const char* expected;
    } cases[] = {
        // Domain, LinkGain and LinkOffset sit directly under Camera, the loader reads VidAmp/...: 0 and
        // false.
        {170, "VidAmp_Domain", "Int 2 0 0..2"},
        {170, "LinkGain", "Bool 0 false"},
        {170, "LinkOffset", "Bool 0 false"},
        // These carry `enable` instead of `default`.
        {170, "Trigger_EnableStrobeControl", "Bool 3 false"},
        {170, "Trigger_EnableStrobeControl2", "Bool 3 false"},
        // LumLevel's default is read from "Level/@default", which no document has.
        {170, "LumLevel", "Int 3 0 0..4095"},
        {170, "EnableBlackLvl", "Bool 3 true"},
        {170, "EnableLineTime", "Bool 3 false"},
        {170, "Ping", "Bool 1 false"},
        {170, "XXX", "String 3 TKA-"},
        {171, "ABC", "String 3 0000"},
        // Maximum: the id of the last val.
        {170, "TestMode", "Int 3 0 0..9"},
        {171, "TestMode", "Int 3 0 0..9"},
        // Value lists: the number of val children minus one, whatever the ids.
        {170, "Depth", "Int 3 1 0..4"},
        {170, "Shift", "Int 3 0 0..14"},
        {170, "Debounce", "Int 3 0 0..7"},
        {170, "WhiteBalance", "Int 3 0 0..7"}, // 7 runs one analysis
        {170, "Thresh", "Int 3 0 0..6"},
        {170, "DPC", "Int 3 0 0..3"},
        {171, "DPC", "Int 3 0 0..1"},
        {170, "BaudRate", "Int 3 0 0..4"},
        {171, "SDI_Format_Sel", "Int 3 0 0..7"},
        // Listed maxima win over value lists.
        {170, "TriggerMode", "Int 3 0 0..15"},
        {170, "TapBalance", "Int 3 0 0..7"},
        {170, "AGC_CONV_SPEED", "Int 3 2 0..4095"},
        {170, "AVG_PEAK_SEL", "Int 3 0 0..4095"},
        {170, "BootFrom", "Int 3 0 0..15"},
        {170, "TIMING_SHD_POS_A_SLOW", "Int 3 40 0..63"},
        {170, "Vsub_Cmd_Write_Data", "Int 3 32768 0..65535"},
        {170, "AGC_MaxReached", "Int 1 0 0..1"},
        {170, "EnableH_Mirror", "Int 3 0 0..1"},
        // Masks as maxima.
        {170, "WB_RED", "Int 3 255 0..4095"},
        {170, "WB_Blue_Offset_Manual", "Int 3 512 0..1023"},
        {170, "InputOptionsCC1", "Int 3 1 0..7"},
        {170, "OutputOptionsOut1", "Int 3 0 0..15"},
        {171, "OutputActiveOut2", "Int 3 1 0..1"},
        // Limits from other elements.
        {170, "Format", "Int 3 0 0..3"},
        {170, "CameraFrameTime", "Int 1 9760 100..16777215"},
        {170, "AnalogGain_1", "Int 3 0 0..1023"},
        {170, "AnalogOffset_2", "Int 3 64 0..1023"},
        {170, "DigitalGain_1", "Int 3 0 0..20"},
        {170, "DigitalOffset_1", "Int 3 512 0..1023"},
        // The element's own min and max.
        {170, "FramesAccum", "Int 3 1 1..65535"},
        {170, "PulseCounter", "Int 3 65537 1..131071"},
        {171, "Overlay_Reg", "Int 3 0 0..31"},
        // Without anything listed.
        {170, "LoadFromU1", "Int 2 0 0..4294967295"},
        {170, "NumTapMax", "Int 1 2 0..4294967295"},
        // Fixed values.
        {170, "Width_min", "Int 1 0 0..65535"},
        {170, "Width_max", "Int 1 640 0..65535"},
        {170, "Height_min", "Int 1 0 0..65535"},
        {170, "Height_max", "Int 1 480 0..65535"},
        {170, "FFC_X_supported", "Int 1 2 1..16"},
        {170, "FFC_Y_supported", "Int 1 2 1..16"},
        {170, "CurrentWidth", "Int 1 640 0..4294967295"},
        {170, "CurrentHeight", "Int 1 480 0..4294967295"},
        // Program-side parameters.
        {170, "AnalogGainCnt", "Int 0 3 1..4"},
        {171, "DigitalGainCnt", "Int 0 3 1..4"},
        {170, "FloatAnalogGain", "Float 0 0.0351906 0..36"},
        {170, "FloatDigitalGain", "Float 0 0.1 1..3"},
        {170, "TemperatureStatus", "Float 1 0.25 0..128"},
        {170, "DigitalOffsetGUI", "Int 0 1 -512..511"},
        {170, "StrobeDurationGUI", "Int 0 1 1..16777215"},
        {170, "Format_1_Tap", "Int 0 0 0..0"},
        {170, "Format_2_Tap", "Int 0 0 0..2"},
        {170, "Format_4_Tap", "Int 0 0 0..2"},
        {170, "AreasCnt", "Int 0 8 0..5"},
        // Camera limits: width 16..1000, height 8..700.
        {170, "Adjust_1stLine_Hor", "Int 3 120 1..1000"},
        {170, "Adjust_2ndLine_Vert", "Int 3 320 1..700"},
        {170, "AGC_Area_Width", "Int 3 640 16..1000"},
        {170, "AGC_Area_X", "Int 3 0 0..1000"},
        {170, "AGC_Area_Height", "Int 3 480 8..700"},
        {170, "AGC_Area_Y", "Int 3 0 0..700"},
        {170, "EnableAreas_0", "Int 3 0 0..1"},
        {170, "EnableAreas_3", "Int 3 0 0..2"},
        {170, "EnableAreas_7", "Int 3 0 0..6"},
        {171, "AOI_Area_Width5", "Int 3 640 16..1000"},
        {171, "AOI_Area_X5", "Int 3 0 0..999"},
        {171, "AOI_Area_Height5", "Int 3 480 8..700"},
        {171, "AOI_Area_Y5", "Int 3 0 0..699"},
    };
    // Both catalogues stay loaded while the cases, mixed between documents, are checked.
    std::map<int, std::unique_ptr<Loaded>> cats;
    for (int id : {kCamDefStandard, kCamDefSdi}) {
        auto doc = builtIn(id);
        ASSERT_TRUE(doc);
        cats[id] = std::make_unique<Loaded>(*doc);
    }
    for (const Case& c : cases)
        EXPECT_EQ(cats[c.doc]->Describe(c.name), c.expected) << c.doc << " " << c.name;
}

TEST(CatalogueBuiltIn, UnboundParameters) {
    // Only what exists in the program alone, and the registers of the other
    // series, stay unbound with document 170.
    const std::string programOnly =
        "VidAmp_Domain LinkGain LinkOffset AnalogGainCnt FloatAnalogGain DigitalGainCnt "
        "FloatDigitalGain DigitalOffsetGUI AreasCnt StrobeDurationGUI SDI_Format_Sel Overlay_Reg";
    // Document 171 leaves the SLOW channels bound but the FAST ones unbound: 10 prefixes times 2
    // suffixes gives 20 names, plus the four FAST timing positions.
    std::string sdi = "VidAmp_Domain LinkGain LinkOffset";
    for (const auto& prefix : words(kMfgPrefixes))
        for (const char* suffix : {"FAST_CHA", "FAST_CHB"}) sdi += " " + prefix + suffix;
    sdi +=
        " TIMING_SHD_POS_A_FAST TIMING_SHD_POS_B_FAST TIMING_SHP_POS_A_FAST TIMING_SHP_POS_B_FAST"
        " AnalogGainCnt FloatAnalogGain DigitalGainCnt FloatDigitalGain DigitalOffsetGUI EnableNegative "
        "Keep_FPS"
        " HorizontalBinning AreasCnt EnableH_Mirror VerticalBinning WindowMode EnableLineTime LineTime"
        " StrobeDurationGUI InputActiveCC1 InputOptionsCC1 InputActiveCC2 InputOptionsCC2 InputActiveIn1"
        " InputOptionsIn1 InputActiveIn2 InputOptionsIn2 OutputOptionsOut1 OutputOptionsOut2 OutputActiveCL"
        " OutputOptionsCL LVAL_SEL FVAL_SEL";
    // Both lists are sorted before comparing, so only the set of unbound names matters, not their
    // creation order.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (auto [id, expected] : {std::pair{kCamDefStandard, programOnly}, std::pair{kCamDefSdi, sdi}}) {
        auto doc = builtIn(id);
        ASSERT_TRUE(doc);
        Loaded cat(*doc);
        EXPECT_EQ(sorted(cat.Unbound()), sorted(words(expected))) << id;
    }
}

namespace {
// The bodies do nothing; the test compares these function addresses with the pointers the
// catalogue stores.
int readCb(int, _KivStParam*) {
    return 0;
}
int echoCb(int, _KivStParam*, const void*, size_t) {
    return 0;
}
int checkCb(int, _KivStParam*, const void*, size_t) {
    return 0;
}
int writeCb(int, _KivStParam*) {
    return 0;
}
} // namespace

TEST(CatalogueBuiltIn, CallbacksOnEveryParameterButTheTapFormats) {
    auto doc = builtIn(kCamDefStandard);
    ASSERT_TRUE(doc);
    CatalogueContext c = context();
    // The order read, echo, check, write matches pfnRead, pfnReadEcho, pfnCheck and pfnWrite.
    c.callbacks = {readCb, echoCb, checkCb, writeCb};
    Loaded cat(*doc, c);
    const std::set<std::string> without = {"Format_1_Tap", "Format_2_Tap", "Format_4_Tap"};
    for (const auto& p : cat.Params()) {
        // True for every parameter except the three tap formats, which must carry none of the four
        // callbacks.
        bool expected = !without.count(p.name);
        EXPECT_EQ(p.pfnRead == readCb, expected) << p.name;
        EXPECT_EQ(p.pfnReadEcho == echoCb, expected) << p.name;
        EXPECT_EQ(p.pfnCheck == checkCb, expected) << p.name;
        EXPECT_EQ(p.pfnWrite == writeCb, expected) << p.name;
    }
}

namespace {
// Records which dialog heard which parameter, in order.
struct Journal {
    // One entry per notification: the dialog that heard it and the parameter's name.
    std::vector<std::pair<DialogId, std::string>> heard;
};
class DialogListener : public KivParamListener {
public:
    DialogListener(DialogId id, Journal& journal) : m_id(id), m_journal(journal) {}
    void OnParamChanged(const _KivStParam& p) override { m_journal.heard.emplace_back(m_id, p.name); }

private:
    DialogId m_id;
    // Held by reference, so the journal must outlive every listener that writes to it.
    Journal& m_journal;
};

// Changes the parameter to a value different from its current one, so that setting it counts as a
// change: a Bool is flipped, a Float or Int raised by 1, and a String set to "abcd".
void touch(KivParamStorage& s, const _KivStParam& p) {
    switch (p.type) {
    case KivParam_Bool:
        s.SetParamBool(p.name, !p.value.b, true);
        break;
    case KivParam_Float:
        s.SetParamFloat(p.name, p.value.f + 1, true);
        break;
    case KivParam_String:
        s.SetParamString(p.name, "abcd", true);
        break;
    default:
        s.SetParamInt(p.name, p.value.i + 1, true);
        break;
    }
}
} // namespace

TEST(CatalogueListeners, EachDialogHearsExactlyItsNames) {
    auto doc = builtIn(kCamDefStandard);
    ASSERT_TRUE(doc);
    Journal journal;
    std::vector<std::unique_ptr<DialogListener>> dialogs;
    CatalogueContext c = context();
    // Each dialog's listener sits at its own index in the context, so the catalogue can attach it
    // to that dialog's names.
    for (size_t d = 0; d < kDialogCount; ++d) {
        dialogs.push_back(std::make_unique<DialogListener>(static_cast<DialogId>(d), journal));
        c.listeners[d] = dialogs.back().get();
    }
    Loaded cat(*doc, c);
    const auto names = cat.Names();
    const std::set<std::string> existing(names.begin(), names.end());
    std::map<std::string, std::set<DialogId>> expected;
    // The expected listeners per name come from the same name lists the catalogue uses, and each
    // listed name must exist in the catalogue.
    for (size_t d = 0; d < kDialogCount; ++d)
        for (const auto& name : DialogListenNames(static_cast<DialogId>(d))) {
            // A misspelt name would never be heard.
            EXPECT_TRUE(existing.count(name)) << name;
            expected[name].insert(static_cast<DialogId>(d));
        }
    for (const auto& p : cat.Params()) {
        // Cleared before each parameter, so each check covers only the notifications that
        // parameter caused.
        journal.heard.clear();
        touch(cat.storage, p);
        // A set, so a dialog notified twice for one change still counts once; the name check above
        // catches notifications about other parameters.
        std::set<DialogId> heardBy;
        for (const auto& [d, name] : journal.heard) {
            EXPECT_EQ(name, p.name);
            heardBy.insert(d);
        }
        // For a name no dialog lists, operator[] yields an empty set, so that parameter must
        // notify nobody.
        EXPECT_EQ(heardBy, expected[p.name]) << p.name;
    }
    // Listeners are told in the order of the main window's dialog table.
    journal.heard.clear();
    cat.storage.SetParamBool("Keep_FPS", true, true);
    std::vector<DialogId> order;
    for (const auto& h : journal.heard) order.push_back(h.first);
    // Keep_FPS is heard by three dialogs, in the order Exposure, Settings, Test.
    EXPECT_EQ(order, (std::vector<DialogId>{DialogId::Exposure, DialogId::Settings, DialogId::Test}));
}

TEST(CatalogueListeners, AreaListenersFollowTheAreaCount) {
    struct Case {
        DialogId dialog;
        int areas;
        const char* name;
        bool listens;
    } cases[] = {
        {DialogId::Exposure, 8, "EnableAreas_0", true}, {DialogId::Exposure, 8, "EnableAreas_1", false},
        {DialogId::Dsp, 8, "EnableAreas_7", true},      {DialogId::Dsp, 8, "EnableAreas_6", false},
        {DialogId::Dsp, 4, "EnableAreas_3", true},      {DialogId::Dsp, 4, "EnableAreas_7", false},
        {DialogId::Aoi, 8, "AOI_Area_Y7", true},        {DialogId::Aoi, 8, "EnableAreas_4", true},
        {DialogId::Aoi, 0, "EnableAreas_0", false},     {DialogId::Exposure, 0, "EnableAreas_0", false},
    };
    for (const Case& c : cases) {
        auto names = DialogListenNames(c.dialog, c.areas);
        // Requiring a count of exactly 1 also rules out a name listed twice.
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name) == 1, c.listens) << c.name << " " << c.areas;
    }
    // Without an area count, Aoi lists 45 names: five of its own plus five for each of 8 areas.
    EXPECT_EQ(DialogListenNames(DialogId::Aoi).size(), 5u + 8 * 5);
}

TEST(CatalogueListeners, MissingDialogsAreSkipped) {
    auto doc = builtIn(kCamDefStandard);
    ASSERT_TRUE(doc);
    Journal journal;
    DialogListener test(DialogId::Test, journal);
    CatalogueContext c = context();
    // The other slots stay null, and loading and notifying must skip them.
    c.listeners[static_cast<size_t>(DialogId::Test)] = &test; // every other dialog is null
    Loaded cat(*doc, c);
    cat.storage.SetParamBool("Keep_FPS", true, true);
    cat.storage.SetParamInt("ExposureDuration", 100, true);
    // Test hears Keep_FPS but not ExposureDuration, so one entry is the whole log.
    ASSERT_EQ(journal.heard.size(), 1u);
    EXPECT_EQ(journal.heard[0].first, DialogId::Test);
}

namespace {
std::string withBootFrom(const std::string& inner) {
    // The default is fixed at 1, so the tests can see that it survives whatever the inner elements
    // hold.
    return "<TopLevelRegs><BootFrom default=\"1\">" + inner + "</BootFrom></TopLevelRegs>";
}
} // namespace

TEST(CatalogueBinding, FieldRules) {
    const std::string cmd19 = "abcdefghijklmnopqrs";
    struct Case {
        const char* what;
        std::string inner;
        uint16_t address;
        uint32_t mask, shift;
        int32_t poll;
        uint32_t page, seq;
        std::string cmd;
    } cases[] = {
        {"plain", "<address>0x6000</address><mask>0x0F</mask><cmd>boot</cmd>", 0x6000, 0xF, 0, -1,
         RegisterBinding::kNoPage, 0, "boot"},
        {"octal", "<address>010</address>", 8, 0, 0, -1, RegisterBinding::kNoPage, 0, ""},
        {"hexadecimal", "<address>0x010</address>", 16, 0, 0, -1, RegisterBinding::kNoPage, 0, ""},
        {"upper field", "<address>0x6080</address><mask>0x0FFFF</mask><shift>16</shift>", 0x6080, 0xFFFF, 16,
         -1, RegisterBinding::kNoPage, 0, ""},
        {"poll", "<address>1</address><poll>3</poll>", 1, 0, 0, 2, RegisterBinding::kNoPage, 0, ""},
        {"poll 0", "<address>1</address><poll>0</poll>", 1, 0, 0, -1, RegisterBinding::kNoPage, 0, ""},
        {"paged address keeps page 0", "<address>0xA018</address>", 0xA018, 0, 0, -1, 0, 0, ""},
        {"seq without page", "<address>0x100</address><seq>316</seq>", 0x100, 0, 0, -1, 0, 316, ""},
        {"page and seq", "<address>0x100</address><page>5</page><seq>2</seq>", 0x100, 0, 0, -1, 5, 2, ""},
        {"19-character command", "<address>2</address><cmd>" + cmd19 + "</cmd>", 2, 0, 0, -1,
         RegisterBinding::kNoPage, 0, cmd19},
        {"long command is cut", "<address>2</address><cmd>" + cmd19 + "tuvwxyz</cmd>", 2, 0, 0, -1,
         RegisterBinding::kNoPage, 0, cmd19},
        // Numbers that are not 32-bit convert to 0; negative ones keep their 32 bits.
        {"absurd mask", "<address>3</address><mask>0xFFFFFFFFFF</mask><page>-1</page>", 3, 0, 0, -1,
         0xFFFFFFFF, 0, ""},
        {"negative mask", "<address>3</address><mask>-1</mask>", 3, 0xFFFFFFFF, 0, -1,
         RegisterBinding::kNoPage, 0, ""},
        {"empty numbers", "<address>4</address><mask/><shift/><page/><seq/>", 4, 0, 0, -1,
         RegisterBinding::kNoPage, 0, ""},
        {"poll beyond 32 bits", "<address>5</address><poll>-2147483648</poll>", 5, 0, 0, -1,
         RegisterBinding::kNoPage, 0, ""},
    };
    for (const Case& c : cases) {
        auto doc = fixture(withBootFrom(c.inner));
        ASSERT_TRUE(doc);
        Loaded cat(*doc);
        auto b = cat.Binding("BootFrom");
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->address, c.address) << c.what;
        EXPECT_EQ(b->mask, c.mask) << c.what;
        EXPECT_EQ(b->shift, c.shift) << c.what;
        EXPECT_EQ(b->poll, c.poll) << c.what;
        EXPECT_EQ(b->page, c.page) << c.what;
        EXPECT_EQ(b->seq, c.seq) << c.what;
        EXPECT_EQ(b->Command(), c.cmd) << c.what;
        // None of the fixtures has a ws element, so no binding joins the workspace.
        EXPECT_FALSE(b->workspace) << c.what;
    }
}

TEST(CatalogueBinding, RegistersThatCannotBeAddressedStayUnbound) {
    test::TempDataHome home;
    // The log is only read back after KLCloseOwnLog, once all cases have run.
    std::string folder = StartLogging();
    ASSERT_FALSE(folder.empty());
    struct Case {
        const char* what;
        const char* inner;
    } cases[] = {
        {"address beyond 16 bits", "<address>0x10000</address><mask>1</mask>"},
        {"negative address", "<address>-1</address>"},
        {"address beyond 32 bits", "<address>0xFFFFFFFFFF</address>"},
        {"address not a number", "<address>0x60zz</address>"},
        {"no address", "<mask>1</mask><cmd>boot</cmd>"},
        {"empty address", "<address></address>"},
        {"shift beyond the register", "<address>0x6000</address><shift>32</shift>"},
        {"negative shift", "<address>0x6000</address><shift>-1</shift>"},
    };
    for (const Case& c : cases) {
        auto doc = fixture(withBootFrom(c.inner));
        ASSERT_TRUE(doc);
        Loaded cat(*doc);
        // The parameter is still there, with its default, but nothing binds it to a register.
        EXPECT_EQ(cat.Describe("BootFrom"), "Int 3 1 0..15") << c.what;
        EXPECT_FALSE(cat.storage.HasLinkedData("BootFrom")) << c.what;
    }
    kl::KLCloseOwnLog();
    std::ifstream in(folder + "Tessel.log");
    std::stringstream log;
    log << in.rdbuf();
    // Only the high address and the shift of 32 have their messages checked; the other cases only
    // have to leave the parameter unbound.
    EXPECT_NE(log.str().find("BootFrom: address <0x10000> is not a 16-bit register address"),
              std::string::npos);
    EXPECT_NE(log.str().find("BootFrom: shift 32 is outside 0..31"), std::string::npos);
}

TEST(CatalogueBinding, NodePathTooLongForTheFieldIsLeftOut) {
    auto doc = fixture("<X><address>7</address><cmd>x</cmd><val id=\"0\">a</val></X>");
    ASSERT_TRUE(doc);
    pugi::xml_node x = doc->Camera().child("X");
    // The longest path the binding keeps: one character short of kNodePathSize.
    const std::string fits(RegisterBinding::kNodePathSize - 1, 'p');
    auto b = MakeRegisterBinding("X", x, fits, BindingLabels::IfValueList);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->NodePath(), fits);
    // A cut path would name another element: the binding keeps no path, the register stays bound.
    b = MakeRegisterBinding("X", x, fits + "/val", BindingLabels::IfValueList);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->NodePath(), "");
    EXPECT_EQ(b->address, 7);
    EXPECT_EQ(b->Command(), "x");
}

TEST(CatalogueDocument, MissingGroupsAndElements) {
    // Only BootFrom of TopLevelRegs, an Analog group without channels, a Digital
    // group missing from PreProcessRegs, no other group and no single registers.
    auto doc = fixture(withBootFrom("<address>0x6000</address>") +
                       "<AFE_Regs><Analog><PreAmpGain><address>0</address></PreAmpGain></Analog></AFE_Regs>"
                       "<PreProcessRegs><Depth><address>0x100</address></Depth></PreProcessRegs>");
    ASSERT_TRUE(doc);
    Loaded cat(*doc);
    // A document with most groups missing still loads with result 0.
    EXPECT_EQ(cat.result, 0);
    const auto names = cat.Names();
    const std::set<std::string> created(names.begin(), names.end());
    // Groups that exist: all their parameters, bound or not.
    for (const char* name : {"BootFrom", "AEC_MinReached", "VidAmp_Domain", "LinkOffset", "PreAmpGain",
                             "AnalogGain_2", "Depth", "DigitalOffset_1", "AreasCnt"})
        EXPECT_TRUE(created.count(name)) << name;
    // Registers of their own under the root: created, unbound.
    for (const char* name : {"BaudRate", "Ping", "SDI_Format_Sel", "Overlay_Reg"})
        EXPECT_TRUE(created.count(name)) << name;
    // Missing groups: nothing; no Areas element: no areas.
    for (const char* name : {"ASS_PART_NUM1", "WhiteBalance", "VerticalBinning", "SoftwareTrig",
                             "Granularity", "ExposureDuration", "EnableAreas_0"})
        EXPECT_FALSE(created.count(name)) << name;
    std::vector<std::string> bound;
    for (const auto& n : names)
        if (cat.storage.HasLinkedData(n)) bound.push_back(n);
    // Only elements with an address bind, and the three appear in creation order.
    EXPECT_EQ(bound, (std::vector<std::string>{"BootFrom", "PreAmpGain", "Depth"}));
    // Missing nodes convert to 0 and false.
    EXPECT_EQ(cat.Describe("AnalogGain_1"), "Int 3 0 0..0");
    EXPECT_EQ(cat.Describe("FloatAnalogGain"), "Float 0 0 0..0");
    // The count defaults to 0 without an Areas element, while the range 0..5 stays fixed.
    EXPECT_EQ(cat.Describe("AreasCnt"), "Int 0 0 0..5");
}

TEST(CatalogueDocument, WithoutCameraNothingIsCreated) {
    auto doc = builtIn(kCamDefStandard);
    ASSERT_TRUE(doc);
    Loaded cat(*doc);
    // More than 200 parameters, so the emptying below is visible.
    ASSERT_GT(cat.storage.ParamCount(), 200u);
    CatalogueContext c = context();
    // Both a null root and an element other than Camera count as no Camera.
    for (pugi::xml_node root : {pugi::xml_node(), doc->Camera().child("TopLevelRegs")}) {
        EXPECT_EQ(LoadCatalogue(cat.storage, *doc, root, c), kCatalogueNoCamera);
        // The failed load still clears the storage, so no parameters from the earlier load
        // survive.
        EXPECT_EQ(cat.storage.ParamCount(), 0u); // nothing of the earlier catalogue is left
    }
}

TEST(CatalogueDocument, ReloadReplacesTheCatalogue) {
    auto standard = builtIn(kCamDefStandard);
    auto sdi = builtIn(kCamDefSdi);
    ASSERT_TRUE(standard && sdi);
    Loaded cat(*standard);
    ASSERT_TRUE(cat.storage.HasParam("SoftwareTrig"));
    // Loading document 171 into the same storage replaces the catalogue: the order matches a fresh
    // 171 load, and IO_StrobePosEnable takes 171's command "ssp_en1" instead of 170's "sspe 1".
    EXPECT_EQ(LoadCatalogue(cat.storage, *sdi, context()), 0);
    EXPECT_EQ(cat.Names(), expectedOrder(true));
    EXPECT_EQ(cat.Binding("IO_StrobePosEnable")->Command(), "ssp_en1");
}

TEST(CatalogueDocument, AreaCounts) {
    struct Case {
        const char* count;
        size_t areas;
    } cases[] = {{"2", 2}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"100000", kMaxAreaCount}, {"0xFFFFFFFFFF", 0}};
    for (const Case& c : cases) {
        auto doc = fixture(
            std::string("<PreProcessRegs><Areas count=\"") + c.count +
            "\"><AreasEnable id=\"2\"><address>0x204</address></AreasEnable></Areas></PreProcessRegs>");
        ASSERT_TRUE(doc);
        Loaded cat(*doc);
        size_t enables = 0;
        // rfind with position 0 only matches at the start, so this counts names that begin with
        // EnableAreas_.
        for (const auto& n : cat.Names()) enables += n.rfind("EnableAreas_", 0) == 0;
        EXPECT_EQ(enables, c.areas) << c.count;
        // AreasCnt's default follows the count, while its range stays 0..5.
        EXPECT_EQ(cat.Describe("AreasCnt"), "Int 0 " + std::to_string(c.areas) + " 0..5") << c.count;
    }
    // With two areas the second is the last one: maximum 6, node path with its own id.
    auto doc = fixture("<PreProcessRegs><Areas count=\"2\"><AreasEnable id=\"2\"><address>0x204</address>"
                       "</AreasEnable></Areas></PreProcessRegs>");
    Loaded cat(*doc);
    // Maximum 6 here, as in the built-in document, where EnableAreas_3 of 8 has maximum 2 and
    // EnableAreas_7 has 6.
    EXPECT_EQ(cat.Describe("EnableAreas_1"), "Int 3 0 0..6");
    EXPECT_EQ(cat.Binding("EnableAreas_1")->NodePath(), "Camera/PreProcessRegs/Areas/AreasEnable[@id=2]");
    // No AreasEnable has id 1, so the first area exists but is not bound.
    EXPECT_FALSE(cat.storage.HasLinkedData("EnableAreas_0"));
}

TEST(CatalogueDocument, JunkTextIsConvertedNotTrusted) {
    // Control characters and bytes of no encoding where numbers and texts belong.
    std::string junk = "\x01\x02\x7f\xc3\x28\xff";
    auto doc = fixture("<TopLevelRegs><BootFrom default=\"" + junk + "\"><address>0x6000</address><mask>" +
                       junk + "</mask><cmd>" + junk + junk + junk + junk + "</cmd><ws>" + junk +
                       "</ws></BootFrom>"
                       "<TemperatureStatus><address>0x6010</address><fStep>" +
                       junk +
                       "</fStep><fMax>1e999</fMax>"
                       "</TemperatureStatus></TopLevelRegs>"
                       "<MFG_Space><ASS_PART_NUM1 default=\"" +
                       junk +
                       "\"><address>0x7004</address></ASS_PART_NUM1>"
                       "</MFG_Space>");
    ASSERT_TRUE(doc);
    Loaded cat(*doc);
    // The junk default converts to 0, so the default 1 from withBootFrom does not apply here.
    EXPECT_EQ(cat.Describe("BootFrom"), "Int 3 0 0..15");
    auto b = cat.Binding("BootFrom");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mask, 0u);
    // Four copies of 6 junk bytes make 24, cut to the field's length like any long command.
    EXPECT_EQ(b->Command().size(), RegisterBinding::kCommandSize - 1);
    EXPECT_FALSE(b->workspace);
    // The 1e999 maximum overflows a double and, like the junk step, converts to 0.
    EXPECT_EQ(cat.Describe("TemperatureStatus"), "Float 1 0 0..0");
    std::string text;
    ASSERT_EQ(cat.storage.GetParamString("ASS_PART_NUM1", text), KivOk);
    // A string default is stored byte for byte, junk included.
    EXPECT_EQ(text, junk);
}

TEST(CatalogueDocument, BadCamDefFilesAreReported) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/CamDef.xml";
    // Two bad files: one malformed, one binary. The binary text is given its length because it
    // holds a NUL byte.
    for (const std::string& content :
         {std::string("<Camera><TopLevelRegs></Camera>"), std::string("\x7f"
                                                                      "ELF\x02\x01\x01\x00\x00\xff\xfe",
                                                                      12)}) {
        // Written in binary mode so the bytes land unchanged.
        std::ofstream(path, std::ios::binary) << content;
        test::ScriptedOperator op;
        auto source = ChooseCamDef(dir.path().toStdString(), "_QP_");
        // The bad file beside the program is still chosen over the built-in documents.
        ASSERT_EQ(source.filePath, path);
        // Loading then fails and reports the path once, with no fallback to a built-in document.
        EXPECT_FALSE(LoadCamDef(source, op));
        EXPECT_EQ(op.Count("Cannot open XML file \"" + path + "\""), 1u);
    }
}
