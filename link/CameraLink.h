// The camera link: the one serial channel between the program and the camera,
// and at the same time the parameter storage of the whole program. Setting a
// parameter writes its register field to the camera, getting it reads the
// register back; both run one register transaction (a command frame and the
// camera's answer) over a Camera Link serial library (clser*.so) or a tty.
#pragma once

#include "link/ClSerial.h"
#include "link/ComPort.h"
#include "link/LinkClock.h"
#include "link/SharedLibrary.h"
#include "link/WaitIndicator.h"
#include "model/Catalogue.h"
#include "model/ParamStorage.h"
#include "model/RegisterBinding.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessel {
class CamDefDocument;
class Operator;
struct WorkspaceLine;

// Result codes of the link (0 is success).
namespace link {
inline constexpr int32_t kLibraryNotLoadable = -51;
inline constexpr int32_t kNoInitEntry = -52;
inline constexpr int32_t kNoReadEntry = -53;
inline constexpr int32_t kNoWriteEntry = -54;
inline constexpr int32_t kNoCloseEntry = -55;
inline constexpr int32_t kComOpenFailed = -61;
inline constexpr int32_t kComGetTimeoutsFailed = -62;
inline constexpr int32_t kComSetTimeoutsFailed = -63;
inline constexpr int32_t kComGetStateFailed = -64;
inline constexpr int32_t kBaudRateNotDetected = 70;
inline constexpr int32_t kNoLibrary = -510;
inline constexpr int32_t kNoReadFunction = -530;
inline constexpr int32_t kNoWriteFunction = -540;
inline constexpr int32_t kNoCloseFunction = -550;
inline constexpr int32_t kNoPortOpen = -555;
inline constexpr int32_t kFailed = -1;     // COM write, SetBaudRate, bad raw command
inline constexpr int32_t kNoAnswer = -5;   // fewer bytes arrived than were asked for
inline constexpr int32_t kRefused = 15;    // the camera refused the command
inline constexpr int32_t kNotHeld = 17;    // a register file's values did not read back from the camera
inline constexpr int32_t kNotSendable = 7; // value has no register form; flash status bit 0
inline constexpr int32_t kFlashStatusBit2 = 4;
inline constexpr int32_t kFlashStatusBit1 = 2;
inline constexpr int32_t kBoolUnchanged = 7001;
inline constexpr int32_t kBusy = -600; // catalogue reload asked for during a camera exchange

// Frame bytes.
inline constexpr uint8_t kReadCode = 0x52;
inline constexpr uint8_t kWriteCode = 0x57;
inline constexpr uint8_t kAck = 0x06;

// Register addresses the protocol itself treats specially.
inline constexpr uint16_t kParamFlashStatus = 0x6048;
inline constexpr uint16_t kEpcsFlashStatus = 0x6058;
inline constexpr uint16_t kCameraSpeed = 0x0608;
inline constexpr uint32_t kPingAnswer = 0x76543210;
} // namespace link

// The camera's text for the error code that follows a refusal.
const char* CameraErrorText(int code);
// Milliseconds to wait between writing a command and reading its answer.
uint32_t PostWriteDelay(std::span<const uint8_t> command);

// Traffic counters (for tests and the benchmark).
struct LinkCounters {
    uint64_t transactions = 0;
    uint64_t bytesWritten = 0;
    uint64_t bytesRead = 0;
};

class CCameraLink : public KivParamStorage {
public:
    static constexpr size_t kResponseSize = 20;
    using Response = std::array<uint8_t, kResponseSize>;
    // Receives echo and trace lines; set only while the terminal window exists.
    using TerminalSink = std::function<void(const std::string&)>;

    // Creates the per-user folder, makes its Tessel.ini the profile and reads
    // "Timeout", "CheckErrorDisabled" and the debug level from it.
    CCameraLink();
    ~CCameraLink() override;

    // --- hooks -----------------------------------------------------------
    void SetOperator(Operator& op) { m_operator = &op; }
    Operator& GetOperator() const { return *m_operator; }
    void SetWaitIndicator(WaitIndicator& indicator) { m_wait = &indicator; }
    void SetClock(LinkClock& clock) { m_clock = &clock; }
    void SetTerminalSink(TerminalSink sink) { m_terminal = std::move(sink); }
    bool HasTerminal() const { return static_cast<bool>(m_terminal); }
    // Told when the operator switches error checking off in the error dialog
    // (the terminal window ticks its "Disable ErrorChecking" box).
    void SetErrorCheckingListener(std::function<void(bool disabled)> listener) {
        m_errorCheckingListener = std::move(listener);
    }

    // --- serial transport --------------------------------------------------
    // Opens the transport named: a name containing "clser" (any case) is a
    // serial library path, anything else a tty path ("ttyUSB0" means
    // "/dev/ttyUSB0").
    int Init(const std::string& portName);
    // The library branch with entry points given directly instead of loaded
    // (the simulated camera's in-process front).
    int InitWithApi(const std::string& name, const ClSerialApi& api);
    int CheckPort(int portNumber);
    int Close();
    // Tries the rates of DetectionRates() in turn until the camera answers.
    bool DetectBaudRate();
    // One rate of that search: true when the camera answers at `rate` (the
    // port stays at it either way).
    bool ProbeBaudRate(uint32_t rate);
    static std::span<const uint32_t> DetectionRates();
    int SetBaudRate(uint32_t rate);
    int WriteCL(const uint8_t* buffer, uint32_t& length);
    int ReadCL(uint8_t* buffer, uint32_t& length);
    int WriteCL2(const uint8_t* buffer, uint32_t& length);
    int ReadCL2(uint8_t* buffer, uint32_t& length);
    // The library's port count (clGetNumSerialPorts); -1 when it has no such entry.
    int GetNumSerialPorts(uint32_t& count) const;

    // --- register command protocol ------------------------------------------
    int SendByteCommand(const std::string& hexText, Response& response, uint32_t& length);
    int SendRawCommand(std::span<const uint8_t> command, std::span<uint8_t> response = {},
                       uint32_t* responseLength = nullptr, uint32_t delayMs = 0);
    int SendRawCommand2(std::span<const uint8_t> command);

    // --- parameters ------------------------------------------------------------
    int SetParamToCamera(const _KivStParam& param);
    int GetParamFromCamera(_KivStParam& param);
    int CheckParam(const _KivStParam& param, const void* newValue, size_t size);
    int WriteRegistersToCamera();
    bool ReportWriteError(const Response& response, const std::string& paramName, uint8_t firstByte);
    // The console echo of parameter traffic: "<" for a value about to be
    // written (from pfnCheck), ">" for the value just read (from pfnReadEcho);
    // see CameraLinkConsole.cpp. Virtual so that a link can echo elsewhere.
    virtual int ParamToConsole(const _KivStParam& param, const void* newValue, size_t size);
    virtual int ParamToConsole(const _KivStParam& param);

    // The callbacks every bound parameter gets; they find the link by storage id.
    static ParamCallbacks Callbacks();
    // Fills the storage from a definition document with the link's callbacks
    // and keeps the document (the console looks labels up in it). Refused with
    // link::kBusy while a camera exchange is in progress: the exchange's
    // reports run the event loop, and a reload there would free the
    // parameters the exchange works on.
    int LoadCatalogue(std::shared_ptr<CamDefDocument> doc, const CameraLimits& limits,
                      const DialogListeners& listeners = {});
    // The same with the limits found at identification.
    int LoadCatalogue(std::shared_ptr<CamDefDocument> doc, const DialogListeners& listeners = {});
    void SetDocument(std::shared_ptr<CamDefDocument> doc) { m_doc = std::move(doc); }
    const std::shared_ptr<CamDefDocument>& Document() const { return m_doc; }

    // --- identification -----------------------------------------------------------
    int CheckConnectedCamera();

    // --- register files -------------------------------------------------------
    int SaveWorkspaceToFile(const std::string& path);
    int WriteRegisterDump(const std::string& path);
    int LoadWorkspaceFromFile(const std::string& path);

    // --- state -----------------------------------------------------------
    const std::string& PortName() const { return m_strPortName; }
    int PortNumber() const { return m_nPortNum; }
    bool IsOpened() const { return m_bOpened; }
    bool HasComHandle() const { return m_com.IsOpen(); }
    bool IsLibraryLoaded() const { return m_bLibrary; }
    uint32_t Timeout() const { return m_nTimeout; }
    uint32_t CurrentBaudRate() const { return m_nBaudRate; }
    bool IsConnected() const { return m_bConnected; }
    bool TraceFlag() const { return m_bTrace; }
    void SetTraceFlag(bool on) { m_bTrace = on; }
    int DebugLevel() const { return m_nDebug; }
    // Also switches the scope timers' lines: they belong to the debug levels.
    void SetDebugLevel(int level);
    bool IsErrorCheckingDisabled() const { return m_bErrorCheckDisabled; }
    void SetErrorCheckingDisabled(bool disabled) { m_bErrorCheckDisabled = disabled; }
    bool IsIdentified() const { return m_bIdentified; }
    // Whether the stored values are what the camera holds (whoever read them
    // all says so; a new port, identification or catalogue forgets it). A
    // write of a field that shares its register with other fields takes the
    // others' bits from the stored values when they are current, else from
    // the camera, reading the register first.
    bool StoredValuesCurrent() const { return m_bStoredValuesCurrent; }
    void SetStoredValuesCurrent(bool current) { m_bStoredValuesCurrent = current; }
    uint8_t LastAck() const { return m_nLastAck; }

    const std::string& ModelName() const { return m_strModelName; }
    const std::string& SerialNumber() const { return m_strSerialNumber; }
    int ModelIndex() const { return m_nModelIndx; }
    const std::string& SeriesTag() const { return m_strSeries; }
    bool IsColor() const { return m_bColor; }
    uint32_t LineSizeLimit() const { return m_nMaxLineSize; }
    uint32_t FrameSizeLimit() const { return m_nMaxFrameSize; }
    uint32_t HorizontalLimit() const { return m_nHorLimit; }
    uint32_t VerticalLimit() const { return m_nVertLimit; }
    int AreaFeature() const { return m_nAreaFeature; }

    // The image limits the AOI dialog keeps here for the other dialogs.
    struct ImageLimits {
        uint32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
        uint32_t curWidth = 0, curHeight = 0;
    };
    const ImageLimits& GetImageLimits() const { return m_imageLimits; }
    void SetImageLimits(const ImageLimits& limits) { m_imageLimits = limits; }
    // What the catalogue needs of the camera: the size limits found at identification.
    CameraLimits CatalogueLimits() const;

    // True while a parameter write or read, or a register transaction, is under
    // way (its reports may run the event loop). Whoever owns the catalogue and
    // the dialogs defers reloading or destroying them until it is false.
    bool ExchangeInProgress() const { return m_exchanges > 0; }

    const LinkCounters& Counters() const { return m_counters; }
    uint64_t TransactionCount() const { return m_counters.transactions; }
    void ResetCounters() { m_counters = {}; }

protected:
    // Sends a text to the terminal window when it exists.
    void ToTerminal(const std::string& text) const;
    // Protocol traces: at debug level 2 and more, or 1 with the trace flag set.
    bool Tracing() const { return m_nDebug >= 2 || (m_nDebug == 1 && m_bTrace); }

private:
    enum class Channel { Normal, Bulk };
    // Counts one exchange for its lifetime (exchanges nest: a write may read first).
    class ExchangeScope {
    public:
        explicit ExchangeScope(int& depth) : m_depth(depth) { ++m_depth; }
        ~ExchangeScope() { --m_depth; }
        ExchangeScope(const ExchangeScope&) = delete;
        ExchangeScope& operator=(const ExchangeScope&) = delete;

    private:
        int& m_depth;
    };
    // The one register transaction every sender runs.
    int Transact(std::span<const uint8_t> command, Response& response, uint32_t& responseLength,
                 uint32_t delayMs, Channel channel);
    int deriveFlashStatus(std::span<const uint8_t> command, const Response& response, int result) const;
    void sleepMs(uint32_t ms);
    void keepAlive();

    void beginInit(const std::string& portName); // what every Init does first
    int initLibrary(const ClSerialApi& api);     // Init's library branch once the entries are known
    void resetEntries();
    void unloadTransport();
    bool libraryReady(int32_t missingEntryCode, bool hasEntry, int32_t& code) const;
    int readLibrary(uint8_t* buffer, uint32_t& length, uint32_t timeoutMs, bool scaleTimeout);
    void logRead(const uint8_t* buffer, uint32_t length) const;
    void logWrite(const uint8_t* buffer, uint32_t length, int result) const;
    int pingCamera(bool& answered); // reads "Ping" (or the ping register without a catalogue)
    bool probeRate(uint32_t rate);  // sets the rate and pings (twice when the first read fails)
    int setComState(uint32_t rate, bool& changed);

    bool binding(const std::string& name, RegisterBinding& b) const;
    int writeFile(const std::string& path, const std::string& text);
    // Sends the commands of a register file; the first failure's result (every command is sent).
    int sendWorkspaceCommands(const std::vector<WorkspaceLine>& commands);
    // The bits of the register outside `ownBits`, as the other parameters bound
    // to it hold them; nothing when no other parameter shares the register.
    std::optional<uint32_t> sharedRegisterData(const std::string& name, const RegisterBinding& own,
                                               uint32_t ownBits);

    static int cbRead(int storageId, _KivStParam* param);
    static int cbReadEcho(int storageId, _KivStParam* param, const void* value, size_t size);
    static int cbCheck(int storageId, _KivStParam* param, const void* value, size_t size);
    static int cbWrite(int storageId, _KivStParam* param);

    // hooks
    Operator* m_operator;
    WaitIndicator* m_wait;
    LinkClock* m_clock;
    TerminalSink m_terminal;
    std::function<void(bool)> m_errorCheckingListener;

    // transport
    std::string m_strPortName;
    std::unique_ptr<SharedLibrary> m_library;
    bool m_bLibrary = false; // library entries are known (loaded or given)
    clSerialInit_t m_pfInit = nullptr;
    clSerialRead_t m_pfRead = nullptr;
    clSerialWrite_t m_pfWrite = nullptr;
    clSerialClose_t m_pfClose = nullptr;
    clGetSupportedBaudRates_t m_pfGetBaudRates = nullptr;
    clSetBaudRate_t m_pSetBaudRate = nullptr;
    clGetNumBytesAvail_t m_pfGetNumBytesAvail = nullptr;
    clFlushPort_t m_pfFlushPort = nullptr;
    clGetNumSerialPorts_t m_pfGetNumSerialPorts = nullptr;
    void* m_pInstance = nullptr;
    int m_nPortNum = -1;
    bool m_bOpened = false;
    ComPort m_com;
    uint32_t m_nTimeout = 50;
    uint32_t m_nBaudRate = 0;

    // protocol and parameters
    bool m_bConnected = false;
    bool m_bTrace = true;
    int m_nDebug = 0;
    bool m_bErrorCheckDisabled = false;
    bool m_bIdentified = false;
    bool m_bStoredValuesCurrent = false;
    uint8_t m_nLastAck = link::kAck;
    int m_exchanges = 0; // open ExchangeScopes
    LinkCounters m_counters;
    std::shared_ptr<CamDefDocument> m_doc;

    // identification
    std::string m_strModelName;
    std::string m_strSerialNumber;
    int m_nModelIndx = -1;
    std::string m_strSeries = "_QP_";
    bool m_bColor = false;
    uint32_t m_nMaxLineSize = 648;
    uint32_t m_nMaxFrameSize = 488;
    uint32_t m_nHorLimit = 4095;
    uint32_t m_nVertLimit = 4095;
    int m_nAreaFeature = -1;
    ImageLimits m_imageLimits;
};

} // namespace tessel
