/*
 * Simulates one camera's register protocol: bytes come in through Receive, gather into read, write
 * or bulk frames, and Execute answers each frame with an acknowledge or a refusal code. The live
 * registers sit in m_regs, which Restart rebuilds from the register map's defaults, the
 * manufacturing values in m_mfg and the boot space's saved workspace in m_spaces. Refresh
 * recomputes live status (frame counter, temperature, current size, baud index) before every read
 * and write. Behaviours from MakeBehaviours get the first say on writes and refresh after the
 * built-in status. The constructor finds every field before Init runs, and Init ends in Restart.
 */
#include "sim/SimCamera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace tessel::sim {

namespace embedded {
// The two built-in camera documents, as raw bytes with their sizes; BuiltInCamDef hands them out
// by document number.
extern const unsigned char kCamDef170[];
extern const size_t kCamDef170Size;
extern const unsigned char kCamDef171[];
extern const size_t kCamDef171Size;
} // namespace embedded

namespace {

// Status and identity registers, by element name: the host reads them, a
// write is refused with "Mode not supported".
constexpr std::string_view kReadOnlyNames[] = {"Ping",
                                               "FW_MajorVer",
                                               "FW_MinorVer",
                                               "TemperatureStatus",
                                               "Width_Min",
                                               "Width_Max",
                                               "Height_Min",
                                               "Height_Max",
                                               "FrameTimeMax",
                                               "LineTimeMax",
                                               "ClckPerPix",
                                               "ExpDurMax",
                                               "ExpDurMin",
                                               "Cam_Frm_Nmb",
                                               "CameraExposure",
                                               "CurFrameTime",
                                               "LVAL_SIZE",
                                               "FVAL_SIZE",
                                               "Taps",
                                               "TapsAllowed",
                                               "FFC_X_Supported",
                                               "FFC_Y_Supported",
                                               "CurWidth",
                                               "CurHeight",
                                               "AGC_GAIN",
                                               "AGC_MAX_REACHED",
                                               "AGC_MIN_REACHED",
                                               "AEC_MAX_REACHED",
                                               "AEC_MIN_REACHED",
                                               "AGC_LUM",
                                               "ParamFlashData",
                                               "ParamFlashStatus",
                                               "EPCS_FlashData",
                                               "EPCS_FlashStatus"};

// Registers whose writes need supervisor mode (besides the manufacturing space).
constexpr std::array<uint16_t, 6> kSupervisorOnly = {reg::kRegisterFileMarker, reg::kParamFlashControl,
                                                     reg::kConfigFlashControl, reg::kRuConfig,
                                                     reg::kSaveToFactory,      reg::kSaveToMfg};

// Used when the document's BaudRates field has no labels: the field value is then an index into
// this list, so index 3 means 57600.
constexpr std::array<uint32_t, 5> kStandardRates = {9600, 19200, 38400, 57600, 115200};

// Keeps only the last path element and drops any index suffix, so "Areas/AreasEnable[1]" gives
// "AreasEnable"; kReadOnlyNames is matched against this.
std::string_view ElementName(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path.substr(0, path.find('['));
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The full length of a frame, chosen by its first byte; 0 marks a byte that cannot start a frame,
// and Receive refuses such a byte at once.
size_t FrameLength(uint8_t first) {
    switch (first) {
    case kReadFrame:
        return 3;
    case kWriteFrame:
        return 7;
    case kBulkFrame:
        return kBulkFrameSize;
    default:
        return 0;
    }
}

} // namespace

// Any document number other than 170 or 171 gives an empty view.
std::string_view BuiltInCamDef(int document) {
    switch (document) {
    case 170:
        return {reinterpret_cast<const char*>(embedded::kCamDef170), embedded::kCamDef170Size};
    case 171:
        return {reinterpret_cast<const char*>(embedded::kCamDef171), embedded::kCamDef171Size};
    default:
        return {};
    }
}

// Parses one fault such as "drop=5" into f: the text before '=' is the kind, and the text after
// it, if any, is a number read by ParseDocInt. Returns an error text when the kind is unknown or
// its number is missing or out of range.
std::optional<std::string> ApplyFault(std::string_view fault, Faults& f) {
    std::string_view kind = fault.substr(0, fault.find('='));
    std::optional<int64_t> n;
    // With no '=' n stays empty, so every kind that needs a number reports its error.
    if (kind.size() < fault.size()) n = ParseDocInt(fault.substr(kind.size() + 1));
    // Shared check for the counting faults: the count must be 1 or more, and it is cast to the
    // field's own type.
    auto count = [&](auto& field) -> std::optional<std::string> {
        if (!n || *n < 1) return "fault " + std::string(kind) + " needs a count of 1 or more";
        field = static_cast<std::remove_reference_t<decltype(field)>>(*n);
        return std::nullopt;
    };
    // Every fault statement zeroes the bytesIn and bytesOut counters, even one that then fails to
    // parse.
    f.bytesIn = f.bytesOut = 0;
    if (kind == "none") {
        f = Faults{};
        return std::nullopt;
    }
    // The comma operator sets the flag and then returns nullopt.
    if (kind == "silent") return f.silent = true, std::nullopt;
    if (kind == "flash-busy") return f.flashBusy = true, std::nullopt;
    if (kind == "drop") return count(f.dropOut);
    if (kind == "drop-in") return count(f.dropIn);
    if (kind == "corrupt") return count(f.corruptOut);
    if (kind == "corrupt-in") return count(f.corruptIn);
    if (kind == "refuse-pages") return count(f.refusePages);
    if (kind == "flash-error") return count(f.flashErrors);
    if (kind == "refuse") {
        // The refuse code goes out as a single byte, hence 0..255; Execute and Receive answer
        // every frame with it while it is set.
        if (!n || *n < 0 || *n > 255) return std::string("fault refuse needs an error code 0..255");
        f.refuseCode = static_cast<int>(*n);
        return std::nullopt;
    }
    // Both kinds take a 16-bit register address, which Execute compares with the address of each
    // write frame.
    if (kind == "read-only" || kind == "lose-write") {
        if (!n || *n < 0 || *n > 0xFFFF) return "fault " + std::string(kind) + " needs a register address";
        (kind == "read-only" ? f.readOnlyAddress : f.loseWriteAddress) = static_cast<int>(*n);
        return std::nullopt;
    }
    if (kind == "disconnect") {
        if (!n || *n < 0) return std::string("fault disconnect needs a byte count");
        f.disconnectAfter = *n;
        return std::nullopt;
    }
    // Only the five standard rates are accepted, whatever rates the document lists.
    if (kind == "only-baud") {
        if (!n || std::find(kStandardRates.begin(), kStandardRates.end(), *n) == kStandardRates.end())
            return std::string("fault only-baud needs 9600, 19200, 38400, 57600 or 115200");
        f.onlyBaud = static_cast<uint32_t>(*n);
        return std::nullopt;
    }
    if (kind == "delay") {
        if (!n || *n < 0) return std::string("fault delay needs milliseconds");
        f.answerDelay = std::chrono::milliseconds(*n);
        return std::nullopt;
    }
    return "unknown fault <" + std::string(fault) + ">";
}

// Delegates with the built-in document for the model's number.
SimCamera::SimCamera(SimModel model, SimTime powerOn, CameraOptions options)
    : SimCamera(model, BuiltInCamDef(model.document), powerOn, options) {}

// Builds the register map from the document and looks up, by path, each field the simulation
// drives. A path that is not found leaves a null pointer, which SetField ignores and GetField
// reads as 0. Ping and RegisterFileMarker are added as implicit registers. MakeBehaviours and Init
// run only after every field pointer is set.
SimCamera::SimCamera(SimModel model, std::string_view camDefXml, SimTime powerOn, CameraOptions options)
    : m_model(std::move(model)), m_map(RegisterMap::FromXml(camDefXml)), m_options(options) {
    m_map.AddImplicit(reg::kPing, "Ping");
    m_map.AddImplicit(reg::kRegisterFileMarker, "RegisterFileMarker");
    auto f = [this](std::string_view path) { return m_map.FindField(path); };
    m_f.exposure = f("CCD_TimingRegs/Exposure/Duration");
    m_f.frameTimeEnable = f("CCD_TimingRegs/FrameTimeEnable");
    m_f.frameTime = f("CCD_TimingRegs/FrameTime");
    m_f.frameCounter = f("Cam_Frm_Nmb");
    m_f.temperature = f("TemperatureStatus");
    m_f.cameraExposure = f("CameraExposure");
    m_f.curFrameTime = f("CurFrameTime");
    m_f.curWidth = f("CurWidth");
    m_f.curHeight = f("CurHeight");
    m_f.widthMin = f("Resolution/Width_Min");
    m_f.widthMax = f("Resolution/Width_Max");
    m_f.heightMin = f("Resolution/Height_Min");
    m_f.heightMax = f("Resolution/Height_Max");
    m_f.frameTimeMax = f("FrameTimeMax");
    m_f.expDurMax = f("ExpDurMax");
    m_f.taps = f("Taps");
    m_f.ffcX = f("FFC_X_Supported");
    m_f.ffcY = f("FFC_Y_Supported");
    m_f.areaEnable = f("Areas/AreasEnable[1]");
    m_f.areaWidth = f("Areas/Horizontal[1]/Size");
    m_f.areaHeight = f("Areas/Vertical[1]/Size");
    m_f.horBin = f("HorBin");
    m_f.verBin = f("VerBin");
    m_f.agcControl = f("AGC_Control");
    m_f.aecControl = f("AEC_Control");
    m_f.lumLevel = f("LumLevel");
    m_f.agcLum = f("AGC_LUM");
    m_f.agcGain = f("AGC_GAIN");
    m_f.baudRates = f("BaudRates");
    // The model's name is spread over these four registers, four characters each (see Init).
    const char* names[] = {"CameraType/XXX", "CameraType/YYY", "CameraType/ZZZ", "CameraType/ABC"};
    for (int i = 0; i < 4; ++i) m_f.name[i] = f(names[i]);
    m_f.serial[0] = f("ASS_SER_NUM1");
    m_f.serial[1] = f("ASS_SER_NUM2");
    m_behaviours = MakeBehaviours(*this);
    Init(powerOn);
}

// Sets up what lasts across restarts: the manufacturing values, the three saved spaces and the
// boot space. Restart then builds the live registers from them.
void SimCamera::Init(SimTime powerOn) {
    m_powerOn = powerOn;
    m_fwMajor = m_model.fwMajor;
    m_runningImage = ImageHash();
    // Every register with a field under MFG_Space/ starts from its document default in m_mfg.
    for (const auto& [address, r] : m_map.Registers())
        for (size_t i : r.fields)
            if (StartsWith(m_map.Fields()[i].path, "MFG_Space/")) m_mfg[address] = r.defaultValue;
    // Packs characters 4*i to 4*i+3 of s into one register, with empty text past the end. A name
    // of 6 characters puts 4 of them in name[0], 2 in name[1], and empty text in name[2] and
    // name[3].
    auto text = [](const std::string& s, size_t i) { return PackText(i < s.size() ? s.substr(i, 4) : ""); };
    for (int i = 0; i < 4; ++i)
        if (m_f.name[i]) m_mfg[m_f.name[i]->address] = text(m_model.name, 4 * i);
    for (int i = 0; i < 2; ++i)
        if (m_f.serial[i]) m_mfg[m_f.serial[i]->address] = text(m_model.serial, 4 * i);
    // The factory, user 1 and user 2 spaces all start as copies of the workspace defaults.
    for (uint16_t a : WorkspaceAddresses()) m_spaces[0][a] = m_map.Find(a)->defaultValue;
    m_spaces[1] = m_spaces[2] = m_spaces[0];
    // The boot space is the low nibble of BootFrom's default, clamped to 0..2; without that
    // register m_bootFrom keeps its current value.
    if (const RegisterDef* boot = m_map.Find(reg::kBootFrom))
        m_bootFrom = static_cast<int>(std::clamp<uint32_t>(boot->defaultValue & 0xF, 0, 2));
    m_baud = InitialBaud();
    Restart(powerOn);
}

// Order of choice: the option when it is nonzero, else the rate of the BaudRates default, else
// 9600 when that gives 0 or the field is absent.
uint32_t SimCamera::InitialBaud() const {
    if (m_options.initialBaud) return m_options.initialBaud;
    uint32_t rate = m_f.baudRates
                        ? RateOfIndex(m_f.baudRates->Decode(m_map.Find(m_f.baudRates->address)->defaultValue))
                        : 0;
    return rate ? rate : 9600;
}

// Unlike a plain Restart, the baud goes back to the only-baud rate or the initial rate, both flash
// operations are aborted, any offline time ends, and a changed configuration image is taken up
// before the restart.
void SimCamera::PowerCycle(SimTime t) {
    m_powerOn = t;
    m_baud = m_faults.onlyBaud ? m_faults.onlyBaud : InitialBaud();
    m_paramFlash.Abort();
    m_configFlash.Abort();
    m_offlineUntil = SimTime(0);
    LoadFirmwareImage();
    Restart(t);
}

// Rebuilds the registers in layers, each later one overriding the earlier: document defaults,
// manufacturing values, firmware and boot registers, model limits, then the boot space's
// workspace. Frame assembly and frame counting start over at t, the behaviours reset, and Refresh
// fills in live status.
void SimCamera::Restart(SimTime t) {
    m_regs.clear();
    for (const auto& [address, r] : m_map.Registers()) m_regs[address] = r.defaultValue;
    for (const auto& [address, v] : m_mfg) m_regs[address] = v;
    m_regs[reg::kFwMajor] = m_fwMajor;
    m_regs[reg::kFwMinor] = m_model.fwMinor;
    m_regs[reg::kBootFrom] = static_cast<uint32_t>(m_bootFrom);
    SetField(m_f.widthMin, m_model.minWidth);
    SetField(m_f.widthMax, m_model.imageWidth);
    SetField(m_f.heightMin, m_model.minHeight);
    SetField(m_f.heightMax, m_model.imageHeight);
    SetField(m_f.frameTimeMax, m_model.readoutUs);
    // ExpDurMax is 10 us below the readout time, so readoutUs 20000 gives 19990.
    SetField(m_f.expDurMax, m_model.readoutUs - 10);
    SetField(m_f.taps, m_model.taps);
    SetField(m_f.ffcX, m_model.ffcSupported);
    SetField(m_f.ffcY, m_model.ffcSupported);
    for (const auto& [address, v] : m_spaces[m_bootFrom]) m_regs[address] = v;
    m_frame.clear();
    m_frames = 0;
    m_counterTime = t;
    m_counterRest = SimTime(0);
    for (auto& b : m_behaviours) b->Reset(*this, t);
    Refresh(t);
}

// Replaces only the field's bits and keeps the rest of the register; a register not yet present is
// created at 0 first.
void SimCamera::SetField(const FieldDef* f, int64_t value) {
    if (!f) return;
    uint32_t& r = m_regs[f->address];
    r = (r & ~f->RegisterBits()) | f->Encode(value);
}

uint32_t SimCamera::RawRegister(uint16_t address) const {
    auto it = m_regs.find(address);
    return it == m_regs.end() ? 0 : it->second;
}

int64_t SimCamera::GetField(const FieldDef* f) const {
    if (!f) return 0;
    auto it = m_regs.find(f->address);
    return it == m_regs.end() ? 0 : f->Decode(it->second);
}

// Refreshes before reading, so live fields are current at t; an unknown path gives nullopt.
std::optional<int64_t> SimCamera::Field(std::string_view path, SimTime t) {
    const FieldDef* f = m_map.FindField(path);
    if (!f) return std::nullopt;
    Refresh(t);
    return GetField(f);
}

// Example: width 2048 with a HorBin label of "2" gives 1024; with the area enabled, a size of 1500
// is clamped to 1024 and a size of 0 to 1.
std::pair<int64_t, int64_t> SimCamera::CurrentSize() const {
    // Binning divides the image; the master area, in pixels of the binned
    // image, then cuts a window out of it.
    int64_t w = std::max<int64_t>(m_model.imageWidth / BinningFactor(m_f.horBin), 1);
    int64_t h = std::max<int64_t>(m_model.imageHeight / BinningFactor(m_f.verBin), 1);
    if (m_f.areaEnable && GetField(m_f.areaEnable) != 0) {
        if (m_f.areaWidth) w = std::clamp<int64_t>(GetField(m_f.areaWidth), 1, w);
        if (m_f.areaHeight) h = std::clamp<int64_t>(GetField(m_f.areaHeight), 1, h);
    }
    return {w, h};
}

// Takes the factor from the leading number of the value's label when there is a label, otherwise
// the raw value plus one, so value 0 means 1. A result below 1, such as a label without a number,
// gives 1.
int64_t SimCamera::BinningFactor(const FieldDef* binning) const {
    if (!binning) return 1;
    int64_t v = GetField(binning);
    std::optional<std::string> label = binning->Label(v);
    int64_t n = label ? std::atoi(label->c_str()) : v + 1;
    return n > 0 ? n : 1;
}

// The readout time, scaled by current height over full height and at least 100 us, is raised to
// the exposure and then to FrameTime when enabled, and capped at 0xFFFFFF. Example: readoutUs
// 20000, imageHeight 1000 and current height 500 give 10000; an exposure of 15000 raises it to
// 15000.
uint32_t SimCamera::FrameTimeUs() {
    auto [w, h] = CurrentSize();
    (void)w;
    int64_t readout =
        std::max<int64_t>(100, int64_t{m_model.readoutUs} * h / std::max<int>(m_model.imageHeight, 1));
    int64_t ft = std::max(readout, m_f.exposure ? GetField(m_f.exposure) : readout);
    if (m_f.frameTimeEnable && m_f.frameTime && GetField(m_f.frameTimeEnable))
        ft = std::max(ft, GetField(m_f.frameTime));
    return static_cast<uint32_t>(std::min<int64_t>(ft, 0xFFFFFF));
}

double SimCamera::Temperature(SimTime t) const {
    // Warms from 30 degrees towards 42 over some ten minutes, with a slow
    // wobble of half a degree.
    double s = std::chrono::duration<double>(t - m_powerOn).count();
    // After 600 s: 30 + 12 * (1 - e^-1) is about 37.6, and the wobble at 6.67 periods is about
    // -0.43, giving about 37.2.
    return 30.0 + 12.0 * (1.0 - std::exp(-s / 600.0)) + 0.5 * std::sin(2.0 * std::numbers::pi * s / 90.0);
}

uint64_t SimCamera::FrameCount(SimTime t) {
    Refresh(t);
    return m_frames;
}

// Counts the whole frames since the last refresh and carries the remainder in m_counterRest, so no
// time is lost between calls; FrameTimeUs is at least 100, so frame is never zero. Example: frame
// 10 ms and 25 ms elapsed give 2 frames and carry 5 ms.
void SimCamera::Refresh(SimTime t) {
    const SimTime frame = std::chrono::microseconds(FrameTimeUs());
    SimTime elapsed = t - m_counterTime + m_counterRest;
    if (elapsed > SimTime(0)) {
        m_frames += static_cast<uint64_t>(elapsed / frame);
        m_counterRest = elapsed % frame;
        m_counterTime = t;
    }
    SetField(m_f.frameCounter, static_cast<int64_t>(m_frames));
    if (m_f.temperature) {
        double step = m_f.temperature->fStep > 0 ? m_f.temperature->fStep : 0.25;
        // The field holds steps above fMin, so fMin 0, step 0.25 and 37.2 degrees give 149.
        SetField(m_f.temperature, std::llround((Temperature(t) - m_f.temperature->fMin) / step));
    }
    SetField(m_f.cameraExposure, m_f.exposure ? GetField(m_f.exposure) : FrameTimeUs());
    SetField(m_f.curFrameTime, FrameTimeUs());
    auto [w, h] = CurrentSize();
    SetField(m_f.curWidth, w);
    SetField(m_f.curHeight, h);
    const bool agc = GetField(m_f.agcControl) != 0, aec = GetField(m_f.aecControl) != 0;
    // With AGC or AEC on, the luminance reads back the LumLevel target, otherwise a fixed 1800;
    // the gain reads 256 with AGC on and 0 with it off.
    SetField(m_f.agcLum, agc || aec ? GetField(m_f.lumLevel) : 1800);
    SetField(m_f.agcGain, agc ? 256 : 0);
    m_regs[reg::kPing] = kPingValue;
    // Shows the current rate's index; a rate the field cannot express leaves the field unchanged.
    if (int64_t index = IndexOfRate(m_baud); index >= 0) SetField(m_f.baudRates, index);
    // Behaviours refresh last, so they see the built-in status already updated.
    for (auto& b : m_behaviours) b->Refresh(*this, t);
}

// With labels, the rate is the label's number, or 0 when the index has no label; without labels,
// the index picks from kStandardRates, or 0 out of range.
uint32_t SimCamera::RateOfIndex(int64_t index) const {
    if (m_f.baudRates && !m_f.baudRates->labels.empty()) {
        std::optional<std::string> label = m_f.baudRates->Label(index);
        return label ? static_cast<uint32_t>(std::strtoul(label->c_str(), nullptr, 10)) : 0;
    }
    return index >= 0 && index < static_cast<int64_t>(kStandardRates.size()) ? kStandardRates[index] : 0;
}

// The inverse of RateOfIndex; -1 when no label or standard rate matches.
int64_t SimCamera::IndexOfRate(uint32_t rate) const {
    if (m_f.baudRates && !m_f.baudRates->labels.empty()) {
        for (const auto& [id, text] : m_f.baudRates->labels)
            if (std::strtoul(text.c_str(), nullptr, 10) == rate) return id;
        return -1;
    }
    auto it = std::find(kStandardRates.begin(), kStandardRates.end(), rate);
    return it == kStandardRates.end() ? -1 : it - kStandardRates.begin();
}

// Read-only only when the register has fields and each one is named in kReadOnlyNames; a register
// without fields counts as writable.
bool SimCamera::IsReadOnly(uint16_t address) const {
    std::vector<const FieldDef*> fields = m_map.FieldsOf(address);
    if (fields.empty()) return false;
    return std::all_of(fields.begin(), fields.end(), [](const FieldDef* f) {
        return std::find(std::begin(kReadOnlyNames), std::end(kReadOnlyNames), ElementName(f->path)) !=
               std::end(kReadOnlyNames);
    });
}

bool SimCamera::NeedsSupervisor(uint16_t address) const {
    if (std::find(kSupervisorOnly.begin(), kSupervisorOnly.end(), address) != kSupervisorOnly.end())
        return true;
    for (const FieldDef* f : m_map.FieldsOf(address))
        if (StartsWith(f->path, "MFG_Space/")) return true;
    return false;
}

// Supervisor mode means the Supervisor register holds kSupervisorCode; any other value, or no such
// register, means normal mode.
bool SimCamera::Supervisor() const {
    auto it = m_regs.find(reg::kSupervisor);
    return it != m_regs.end() && it->second == kSupervisorCode;
}

// The registers a space saves: those the document marks ws, less read-only ones, the
// 0x6000..0x60FF block and the baud register, so loading a space never touches these.
std::vector<uint16_t> SimCamera::WorkspaceAddresses() const {
    std::vector<uint16_t> out;
    for (const auto& [address, r] : m_map.Registers())
        if (r.ws && !IsReadOnly(address) && !(address >= 0x6000 && address <= 0x60FF) &&
            address != reg::kBaudRates)
            out.push_back(address);
    return out;
}

// Copies only workspace addresses present in from; all other entries of to stay as they are.
void SimCamera::CopyWorkspace(const std::map<uint16_t, uint32_t>& from,
                              std::map<uint16_t, uint32_t>& to) const {
    for (uint16_t a : WorkspaceAddresses()) {
        auto it = from.find(a);
        if (it != from.end()) to[a] = it->second;
    }
}

SimFlash* SimCamera::FlashOfControl(uint16_t address) {
    if (address == reg::kParamFlashControl) return &m_paramFlash;
    if (address == reg::kConfigFlashControl) return &m_configFlash;
    return nullptr;
}

// Flash status and data come from the flash models rather than m_regs; Read passes pollFlash true
// so that PollStatus is used, while Peek only looks through StatusNow.
uint32_t SimCamera::ValueAt(uint16_t address, SimTime t, bool pollFlash) {
    switch (address) {
    case reg::kParamFlashStatus:
        return pollFlash ? m_paramFlash.PollStatus(t, m_faults.flashBusy)
                         : m_paramFlash.StatusNow(t, m_faults.flashBusy);
    case reg::kConfigFlashStatus:
        return pollFlash ? m_configFlash.PollStatus(t, m_faults.flashBusy)
                         : m_configFlash.StatusNow(t, m_faults.flashBusy);
    case reg::kParamFlashData:
        return m_paramFlash.Data();
    case reg::kConfigFlashData:
        return m_configFlash.Data();
    default: {
        auto it = m_regs.find(address);
        return it == m_regs.end() ? 0 : it->second;
    }
    }
}

// An address the map does not know is refused as an invalid command.
SimCamera::ReadResult SimCamera::Read(uint16_t address, SimTime t) {
    if (!m_map.Find(address)) return {kErrInvalidCommand, 0};
    Refresh(t);
    return {kErrNone, ValueAt(address, t, true)};
}

// Unlike Read, there is no address check (an unknown address gives 0) and the flash status is not
// polled.
uint32_t SimCamera::Peek(uint16_t address, SimTime t) {
    Refresh(t);
    return ValueAt(address, t, false);
}

// Sets the raw value with no checks and no refresh.
void SimCamera::Poke(uint16_t address, uint32_t value) {
    m_regs[address] = value;
}

// Checks in this order: known register, soft reset, read-only, supervisor, stray bits, then each
// field's limits; behaviours then get the first say, then the built-in cases. The soft reset must
// be caught before the stray-bits check, which would refuse its code.
uint8_t SimCamera::Write(uint16_t address, uint32_t value, SimTime t) {
    const RegisterDef* r = m_map.Find(address);
    if (!r) return kErrInvalidCommand;
    Refresh(t);
    // The soft reset code lies outside the register's one-bit field on purpose.
    if (address == reg::kSoftReset && value == kSoftResetCode) {
        Restart(t);
        return kErrNone;
    }
    if (IsReadOnly(address)) return kErrNotSupported;
    if (NeedsSupervisor(address) && !Supervisor()) return kErrSupervisor;
    // Bits that belong to no field: the value does not fit the register.
    if (value & ~r->bits) return kErrAboveMaximum;
    // Limits apply to each decoded field: a field of 0..100 written with 150 gives
    // kErrAboveMaximum.
    for (const FieldDef* f : m_map.FieldsOf(address)) {
        int64_t v = f->Decode(value);
        if (v < f->min) return kErrBelowMinimum;
        if (v > f->max) return kErrAboveMaximum;
    }
    // The first behaviour that answers ends the write; only a success is followed by a refresh.
    for (auto& b : m_behaviours)
        if (std::optional<uint8_t> e = b->Write(*this, address, value, t)) {
            if (*e == kErrNone) Refresh(t);
            return *e;
        }
    switch (address) {
    case reg::kBootFrom: {
        uint32_t space = value & 0xF;
        if (space > 2) return kErrAboveMaximum; // three spaces: factory, user 1, user 2
        m_bootFrom = static_cast<int>(space);
        m_regs[address] = space;
        return kErrNone;
    }
    case reg::kBaudRates: {
        // The value is decoded to an index and then to a rate; an index without a rate is refused.
        uint32_t rate = RateOfIndex(m_f.baudRates ? m_f.baudRates->Decode(value) : value);
        if (!rate) return kErrAboveMaximum;
        if (m_faults.onlyBaud && rate != m_faults.onlyBaud) return kErrNotSupported;
        m_baud = rate; // the acknowledge still goes out at the old rate (SimPort)
        Refresh(t);
        return kErrNone;
    }
    case reg::kLoadFromFactory:
    case reg::kLoadFromU1:
    case reg::kLoadFromU2:
        // The space is (address - kLoadFromFactory) / 4, so the three load commands are taken to
        // lie four addresses apart: factory 0, user 1 1, user 2 2.
        for (const auto& [a, v] : m_spaces[(address - reg::kLoadFromFactory) / 4]) m_regs[a] = v;
        Refresh(t);
        return kErrNone;
    case reg::kSaveToFactory:
    case reg::kSaveToU1:
    case reg::kSaveToU2:
        // Same indexing as the load commands; CopyWorkspace leaves the non-workspace entries of
        // the space alone.
        CopyWorkspace(m_regs, m_spaces[(address - reg::kSaveToFactory) / 4]);
        return kErrNone;
    case reg::kSaveToMfg:
        // Stores the current values of the manufacturing registers, which each later Restart lays
        // over the defaults.
        for (auto& [a, v] : m_mfg) v = m_regs[a];
        return kErrNone;
    case reg::kLoadDefaultAfe:
        // Resets every register that has a field under AFE_Regs/ to its document default.
        for (const auto& [a, def] : m_map.Registers())
            for (size_t i : def.fields)
                if (StartsWith(m_map.Fields()[i].path, "AFE_Regs/")) m_regs[a] = def.defaultValue;
        return kErrNone;
    case reg::kParamFlashControl:
    case reg::kConfigFlashControl: {
        // The command is the top byte. While flash errors are pending, erase and program are told
        // to fail, and the count drops only when Command then returns no error.
        const uint8_t command = static_cast<uint8_t>(value >> 24);
        const bool fail = m_faults.flashErrors > 0 && (command == kFlashErase || command == kFlashProgram);
        if (uint8_t e = FlashOfControl(address)->Command(value, t, m_options.flash, fail)) return e;
        if (fail) --m_faults.flashErrors;
        m_regs[address] = value;
        return kErrNone;
    }
    case reg::kRuConfig:
        m_regs[address] = value & r->bits;
        // A low byte equal to kRuReloadCode reloads the firmware, and the camera stays offline for
        // reloadTime.
        if ((value & 0xFF) == kRuReloadCode) ReloadFirmware(t);
        return kErrNone;
    case reg::kSoftReset:
    case reg::kSoftwareTrigger:
        return kErrNone; // commands: nothing to keep
    default:
        m_regs[address] = value & r->bits;
        return kErrNone;
    }
}

// Needs supervisor mode; byte 1 must be 0 and byte 2 chooses the flash (0 parameter, 1
// configuration). Bytes 3 to the end must sum to 0 modulo 256. While refuse-pages is above zero, a
// valid page is refused with a checksum error and the count drops by one.
uint8_t SimCamera::Bulk(const uint8_t* frame, SimTime) {
    if (!Supervisor()) return kErrSupervisor;
    if (frame[1] != 0 || frame[2] > 1) return kErrNotSupported;
    uint8_t sum = 0;
    for (size_t i = 3; i < kBulkFrameSize; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    if (sum != 0) return kErrChecksum;
    if (m_faults.refusePages > 0) {
        --m_faults.refusePages;
        return kErrChecksum;
    }
    (frame[2] == 0 ? m_paramFlash : m_configFlash).LoadPage(frame + 3);
    return kErrNone;
}

// Hashes the whole configuration flash; Init stores it as the running image, and LoadFirmwareImage
// compares against it to notice a change.
uint32_t SimCamera::ImageHash() const {
    uint32_t h = 2166136261u; // FNV-1a
    for (uint8_t b : m_configFlash.Bytes()) h = (h ^ b) * 16777619u;
    return h;
}

// Only an image whose hash differs from the running one changes the firmware version; the new hash
// is recorded even when the flash is blank.
void SimCamera::LoadFirmwareImage() {
    const std::vector<uint8_t>& image = m_configFlash.Bytes();
    uint32_t h = ImageHash();
    if (h == m_runningImage) return;
    m_runningImage = h;
    // A blank configuration flash leaves the camera on its factory image.
    if (std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xFF; })) return;
    // An application image: kind nibble 0xA, the sensor nibble kept, the
    // version bytes taken from the image's hash.
    uint32_t v = 0xA0000000u | (m_fwMajor & 0x0F000000u) | (h & 0x00FFFFFFu);
    // When the derived version equals the old one its lowest bit is flipped, so a changed image
    // always changes the version.
    m_fwMajor = v == m_fwMajor ? v ^ 1u : v;
}

void SimCamera::ReloadFirmware(SimTime t) {
    LoadFirmwareImage();
    Restart(t);
    m_offlineUntil = t + m_options.reloadTime;
}

// While the refuse fault is set, every frame gets its code. A read answers with an acknowledge and
// four value bytes, most significant first; a write takes its value from bytes 3 to 6 the same
// way; any other frame goes to Bulk. The read-only and lose-write faults act by frame address
// before Write is reached.
void SimCamera::Execute(const std::vector<uint8_t>& frame, SimTime t, std::vector<uint8_t>& out) {
    auto refuse = [&out](uint8_t code) {
        out.push_back(kRefusal);
        out.push_back(code);
    };
    if (m_faults.refuseCode >= 0) return refuse(static_cast<uint8_t>(m_faults.refuseCode));
    // Bytes 1 and 2 hold the register address, high byte first.
    const uint16_t address = static_cast<uint16_t>(frame[1] << 8 | frame[2]);
    uint8_t error = kErrNone;
    if (frame[0] == kReadFrame) {
        ReadResult r = Read(address, t);
        if (r.error) return refuse(r.error);
        out.push_back(kAck);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(r.value >> shift));
        return;
    }
    if (frame[0] == kWriteFrame) {
        uint32_t value =
            uint32_t{frame[3]} << 24 | uint32_t{frame[4]} << 16 | uint32_t{frame[5]} << 8 | frame[6];
        if (address == m_faults.readOnlyAddress) {
            error = kErrNotSupported;
        } else if (address == m_faults.loseWriteAddress) {
            // A faulty camera: the write is acknowledged and forgotten.
            if (m_faults.loseWrites > 0 && --m_faults.loseWrites == 0) m_faults.loseWriteAddress = -1;
        } else {
            error = Write(address, value, t);
        }
    } else {
        error = Bulk(frame.data(), t);
    }
    if (error) return refuse(error);
    out.push_back(kAck);
}

// Idle first drops a stale partial frame; a silent or offline camera swallows the byte. A byte
// that cannot start a frame is refused at once, with the refuse fault's code when set. When the
// frame is complete, swap leaves m_frame empty for the next frame before Execute runs.
void SimCamera::Receive(uint8_t byte, SimTime t, std::vector<uint8_t>& out) {
    Idle(t, out);
    if (m_faults.silent || Offline(t)) return;
    if (m_frame.empty() && FrameLength(byte) == 0) {
        out.push_back(kRefusal);
        out.push_back(m_faults.refuseCode >= 0 ? static_cast<uint8_t>(m_faults.refuseCode)
                                               : uint8_t{kErrInvalidCommand});
        return;
    }
    m_frame.push_back(byte);
    m_lastByte = t;
    if (m_frame.size() < FrameLength(m_frame.front())) return;
    std::vector<uint8_t> frame;
    frame.swap(m_frame);
    Execute(frame, t, out);
}

// Drops a partial frame once frameTimeout has passed since its last byte; with answerTimeout set,
// a timeout refusal goes out too, unless the camera is silent.
void SimCamera::Idle(SimTime t, std::vector<uint8_t>& out) {
    if (m_frame.empty() || t < m_lastByte + m_options.frameTimeout) return;
    m_frame.clear();
    if (m_options.answerTimeout && !m_faults.silent) {
        out.push_back(kRefusal);
        out.push_back(kErrTimeout);
    }
}

// The time at which Idle will drop the pending partial frame; nullopt when no frame is pending.
std::optional<SimTime> SimCamera::NextDeadline() const {
    if (m_frame.empty()) return std::nullopt;
    return m_lastByte + m_options.frameTimeout;
}

} // namespace tessel::sim
