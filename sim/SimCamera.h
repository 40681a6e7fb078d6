// One simulated camera of the family: its register map (from the camera
// definition document), settings spaces, flash memories, live status and the
// byte-level command protocol, answering exactly as a camera on the wire.
//
// The camera is single-threaded and never looks at a clock itself: every call
// carries the camera time `t` at which it happens (SimPort supplies it).
#pragma once

#include "sim/RegisterMap.h"
#include "sim/SimBehaviour.h"
#include "sim/SimClock.h"
#include "sim/SimFlash.h"
#include "sim/SimModels.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::sim {

// Register addresses that the camera family fixes in every definition document.
namespace reg {
inline constexpr uint16_t kBootFrom = 0x6000;
inline constexpr uint16_t kFwMajor = 0x6004;
inline constexpr uint16_t kFwMinor = 0x6008;
inline constexpr uint16_t kPing = 0x600C;
inline constexpr uint16_t kTemperature = 0x6010;
inline constexpr uint16_t kSupervisor = 0x6014;
inline constexpr uint16_t kSoftReset = 0x601C;
inline constexpr uint16_t kSoftwareTrigger = 0x6030;
inline constexpr uint16_t kRegisterFileMarker = 0x6034;
inline constexpr uint16_t kParamFlashControl = 0x6040;
inline constexpr uint16_t kParamFlashData = 0x6044;
inline constexpr uint16_t kParamFlashStatus = 0x6048;
inline constexpr uint16_t kConfigFlashControl = 0x6050;
inline constexpr uint16_t kConfigFlashData = 0x6054;
inline constexpr uint16_t kConfigFlashStatus = 0x6058;
inline constexpr uint16_t kRuConfig = 0x605C;
inline constexpr uint16_t kLoadFromFactory = 0x6060;
inline constexpr uint16_t kLoadFromU1 = 0x6064;
inline constexpr uint16_t kLoadFromU2 = 0x6068;
inline constexpr uint16_t kLoadDefaultAfe = 0x606C;
inline constexpr uint16_t kSaveToFactory = 0x6070;
inline constexpr uint16_t kSaveToU1 = 0x6074;
inline constexpr uint16_t kSaveToU2 = 0x6078;
inline constexpr uint16_t kSaveToMfg = 0x607C;
inline constexpr uint16_t kBaudRates = 0x0604;
} // namespace reg

inline constexpr uint32_t kPingValue = 0x76543210;
inline constexpr uint32_t kSupervisorCode = 0x5C3E91D7;
inline constexpr uint32_t kSoftResetCode = 0xDEADBEEF;
inline constexpr uint32_t kRuReloadCode = 0xA5;

// Frame and answer bytes.
inline constexpr uint8_t kReadFrame = 0x52;
inline constexpr uint8_t kWriteFrame = 0x57;
inline constexpr uint8_t kBulkFrame = 0x59;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kRefusal = 0x15;
inline constexpr size_t kBulkFrameSize = 260;

// The camera's error codes (the byte after a refusal).
enum CameraError : uint8_t {
    kErrNone = 0,
    kErrInvalidCommand = 1,
    kErrTimeout = 2,
    kErrChecksum = 3,
    kErrBelowMinimum = 4,
    kErrAboveMaximum = 5,
    kErrAgc = 6,
    kErrSupervisor = 7,
    kErrNotSupported = 8,
};

// Faults a test can inject into one camera and its cable. Counting faults
// ("every Nth byte") start counting when set.
struct Faults {
    bool silent = false;          // the camera hears and answers nothing
    int refuseCode = -1;          // every complete frame is refused with this code
    uint32_t onlyBaud = 0;        // the camera runs at this rate and refuses to change it
    bool flashBusy = false;       // both flash status registers stay busy
    int refusePages = 0;          // the next N bulk page frames are refused (checksum error)
    int flashErrors = 0;          // the next N erase/program operations end with an error bit
    uint32_t dropOut = 0;         // every Nth byte the camera sends is lost
    uint32_t dropIn = 0;          // every Nth byte the host sends is lost
    uint32_t corruptOut = 0;      // every Nth byte the camera sends arrives inverted
    uint32_t corruptIn = 0;       // every Nth byte the host sends arrives inverted
    int64_t disconnectAfter = -1; // after N bytes from the host the cable is pulled
    SimTime answerDelay{0};       // the camera thinks this long before it answers
    int readOnlyAddress = -1;     // writes to this register are refused (8); reads answer
    int loseWriteAddress = -1;    // writes to this register are acknowledged but not kept
    int loseWrites = 0;           // ... that many of them (0: every one)
    // Bytes counted for the counting faults since they were set.
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

// Parses one fault as written in configurations and on command lines:
// "none", "silent", "drop=N", "drop-in=N", "corrupt=N", "corrupt-in=N",
// "refuse=CODE", "disconnect=N", "only-baud=RATE", "flash-busy",
// "refuse-pages=N", "flash-error=N", "delay=MS", "read-only=ADDRESS", "lose-write=ADDRESS". Returns an error text, or
// nothing when applied.
std::optional<std::string> ApplyFault(std::string_view fault, Faults& faults);

struct CameraOptions {
    SimTime frameTimeout = std::chrono::milliseconds(100); // silence that ends a partial frame
    bool answerTimeout = true;                             // answer it with 0x15 0x02
    SimTime reloadTime = std::chrono::milliseconds(200);   // deaf after a firmware reload
    FlashBusy flash;
    uint32_t initialBaud = 0; // 0: the default of the BaudRates register
};

enum class Space { Factory = 0, User1 = 1, User2 = 2 };

// The built-in definition document 170 or 171 (empty for other numbers).
std::string_view BuiltInCamDef(int document);

class SimCamera {
public:
    // Throws CamDefError when the document cannot be used.
    SimCamera(SimModel model, SimTime powerOn, CameraOptions options = {});
    SimCamera(SimModel model, std::string_view camDefXml, SimTime powerOn, CameraOptions options = {});
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    // ---- The wire ----
    // One byte that reached the camera at `t`; the answer, if this byte
    // completed a frame, is appended to `out`.
    void Receive(uint8_t byte, SimTime t, std::vector<uint8_t>& out);
    // Time passes without input: a partial frame older than the frame time-out
    // is dropped (and answered with 0x15 0x02 when the options say so).
    void Idle(SimTime t, std::vector<uint8_t>& out);
    // When Idle() next has something to do.
    std::optional<SimTime> NextDeadline() const;
    uint32_t Baud() const { return m_baud; }
    void SetBaud(uint32_t rate) { m_baud = rate; }
    // Reloading its firmware: deaf until then.
    bool Offline(SimTime t) const { return t < m_offlineUntil; }

    // ---- Registers, as a frame would see them ----
    struct ReadResult {
        uint8_t error = 0;
        uint32_t value = 0;
    };
    ReadResult Read(uint16_t address, SimTime t);
    // 0, or the error code of the refusal.
    uint8_t Write(uint16_t address, uint32_t value, SimTime t);
    // A bulk page frame (260 bytes from the 0x59); 0 or the error code.
    uint8_t Bulk(const uint8_t* frame, SimTime t);

    // ---- Inspection and set-up (no checks, no side effects; live status
    // fields are computed anew at every read, so a Poke there does not last) ----
    uint32_t Peek(uint16_t address, SimTime t);
    void Poke(uint16_t address, uint32_t value);
    // The value of a named field (path or path suffix), if the document has it.
    std::optional<int64_t> Field(std::string_view path, SimTime t);
    // For the camera's functions (SimBehaviour): a field by path or path
    // suffix (null when absent), and its stored value without a refresh.
    const FieldDef* FindField(std::string_view path) const { return m_map.FindField(path); }
    int64_t GetField(const FieldDef* f) const;
    void SetField(const FieldDef* f, int64_t value);
    uint32_t RawRegister(uint16_t address) const;
    void SetRawRegister(uint16_t address, uint32_t value) { m_regs[address] = value; }
    bool IsReadOnly(uint16_t address) const;
    // The divisor a binning field selects: its label "1x" .. "8x", or the
    // value n + 1 without one; 1 without the field.
    int64_t BinningFactor(const FieldDef* binning) const;
    bool NeedsSupervisor(uint16_t address) const;
    bool Supervisor() const;
    int BootFrom() const { return m_bootFrom; }
    const std::map<uint16_t, uint32_t>& SpaceValues(Space s) const { return m_spaces[static_cast<int>(s)]; }
    std::vector<uint16_t> WorkspaceAddresses() const;
    SimFlash& ParamFlash() { return m_paramFlash; }
    SimFlash& ConfigFlash() { return m_configFlash; }
    uint64_t FrameCount(SimTime t);
    double Temperature(SimTime t) const;
    uint32_t FrameTimeUs();
    // The rate that a BaudRates value selects (0 when it names none).
    uint32_t RateOfIndex(int64_t index) const;
    int64_t IndexOfRate(uint32_t rate) const;

    const SimModel& Model() const { return m_model; }
    const RegisterMap& Map() const { return m_map; }
    Faults& GetFaults() { return m_faults; }
    CameraOptions& Options() { return m_options; }

    // Power off and on: everything volatile is lost, the rate returns to the
    // initial one; flash, spaces and the boot choice stay.
    void PowerCycle(SimTime t);

private:
    // Fields the camera gives a meaning to (null when the document lacks one).
    struct Named {
        const FieldDef *exposure, *frameTimeEnable, *frameTime, *frameCounter, *temperature;
        const FieldDef *cameraExposure, *curFrameTime, *curWidth, *curHeight;
        const FieldDef *widthMin, *widthMax, *heightMin, *heightMax, *frameTimeMax, *expDurMax;
        const FieldDef *taps, *ffcX, *ffcY, *areaEnable, *areaWidth, *areaHeight, *horBin, *verBin;
        const FieldDef *agcControl, *aecControl, *lumLevel, *agcLum, *agcGain, *baudRates;
        const FieldDef* name[4];
        const FieldDef* serial[2];
    };

    void Init(SimTime powerOn);
    void Restart(SimTime t); // registers from defaults and the boot space
    void Execute(const std::vector<uint8_t>& frame, SimTime t, std::vector<uint8_t>& out);
    void Refresh(SimTime t); // live status fields
    void ReloadFirmware(SimTime t);
    void LoadFirmwareImage();
    uint32_t InitialBaud() const;
    std::pair<int64_t, int64_t> CurrentSize() const;
    void CopyWorkspace(const std::map<uint16_t, uint32_t>& from, std::map<uint16_t, uint32_t>& to) const;
    SimFlash* FlashOfControl(uint16_t address);
    uint32_t ValueAt(uint16_t address, SimTime t, bool pollFlash);
    uint32_t ImageHash() const;

    SimModel m_model;
    RegisterMap m_map;
    CameraOptions m_options;
    Faults m_faults;
    Named m_f{};

    std::map<uint16_t, uint32_t> m_regs;
    std::map<uint16_t, uint32_t> m_spaces[3];
    std::map<uint16_t, uint32_t> m_mfg; // the manufacturing space as last saved
    int m_bootFrom = 0;
    uint32_t m_baud = 9600;
    uint32_t m_fwMajor = 0;
    uint32_t m_runningImage = 0;

    SimFlash m_paramFlash{0, 6};
    SimFlash m_configFlash{16, 16};

    std::vector<uint8_t> m_frame;
    SimTime m_lastByte{0};
    SimTime m_offlineUntil{0};
    SimTime m_powerOn{0};
    SimTime m_counterTime{0};
    SimTime m_counterRest{0};
    uint64_t m_frames = 0;
    std::vector<std::unique_ptr<SimBehaviour>> m_behaviours;
};

} // namespace tessel::sim
