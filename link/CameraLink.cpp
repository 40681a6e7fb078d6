// The camera link: construction, the two serial transports and the register
// transaction. The parameter paths are in CameraLinkParams.cpp, the register
// files in CameraLinkFiles.cpp.
#include "link/CameraLink.h"

#include "base/Operator.h"
#include "base/PerfCounter.h"
#include "base/Profile.h"
#include "link/LinkInternal.h"
#include "model/CamDefDocument.h"
#include "model/RegisterFiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace tessel {

using detail::Format;
using detail::HexBytes;

namespace {

// The bulk channel gives a whole-frame write one call of 2000 ms. Each one-byte bulk read gets
// 1000 ms, not scaled by the length as on the normal channel.
constexpr uint32_t kBulkWriteTimeoutMs = 2000;
constexpr uint32_t kBulkReadTimeoutMs = 1000;
// Bytes read after a refusal: the camera's error code is the last of them.
constexpr int kRefusalDrain = 16;
// The bulk channel drains until the camera is quiet, but never more than this
// (a babbling line must not hold the program).
constexpr int kBulkRefusalDrain = 256;
// Tried in this order, fastest first; detection stops at the first rate that answers.
constexpr uint32_t kDetectRates[] = {115200, 57600, 38400, 19200, 9600};
constexpr uint16_t kPingRegister = 0x600C;

// A port name containing "clser" in any case is a serial library to load; any other name is a tty
// device.
bool isLibraryName(const std::string& name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("clser") != std::string::npos;
}

// Bytes 1 and 2 as a big-endian address, e.g. {code, 0x60, 0x0C} gives 0x600C. Frames shorter than
// 3 bytes give 0.
uint16_t addressOf(std::span<const uint8_t> command) {
    return command.size() >= 3 ? static_cast<uint16_t>(command[1] << 8 | command[2]) : 0;
}

// Whether a line state is the one the link runs: 8N1, no flow control.
bool isWanted(const CommState& s, uint32_t rate) {
    // Stop bits are not compared: a matching state is set again unchanged, whatever its stop bits.
    return s.baudRate == rate && s.byteSize == 8 && s.parity == 0 && !s.outxCtsFlow && !s.outxDsrFlow &&
           !s.outX && !s.inX;
}

} // namespace

// Indexed by the camera's error code. Negative codes and codes past the table get the fallback
// text.
const char* CameraErrorText(int code) {
    static const char* const texts[] = {
        "no error",
        "Invalid command. An invalid command (not 52 or 57) has   been send to the camera",
        "Time-out.",
        "Checksum error",
        "Value less then minimum",
        "Value higher than maximum",
        "AGC error",
        "Supervisor mode error",
        "Mode not supported",
    };
    if (code >= 0 && code < int(std::size(texts))) return texts[code];
    return "Undef. Error"; // 9 to 12 in the camera's table; the same for anything beyond
}

// Milliseconds to wait between sending and reading; Transact uses it only when the caller passes
// 0. Writes to the five listed addresses wait 1000 ms. Any command on the speed register, read or
// write, waits 500 ms, e.g. a write to 0x6070 gives 1000 and a read of 0x6070 gives 0.
uint32_t PostWriteDelay(std::span<const uint8_t> command) {
    if (command.size() < 3) return 0;
    const uint16_t address = addressOf(command);
    if (command[0] == link::kWriteCode && (address == 0x6000 || address == 0x6070 || address == 0x6074 ||
                                           address == 0x6078 || address == 0x607C))
        return 1000;
    if (address == link::kCameraSpeed) return 500;
    return 0;
}

// ---------------------------------------------------------------------------
// construction

CCameraLink::CCameraLink()
    : KivParamStorage(NextStorageId()), m_operator(&DefaultOperator()), m_wait(&NullWaitIndicatorInstance()),
      m_clock(&DefaultLinkClock()) {
    // The profile path is set before the reads below, so they come from Tessel.ini in the user
    // folder. With no folder, Profile keeps its current path.
    const std::string folder = CreateUserFolder();
    if (!folder.empty()) Profile::SetPath(folder + "Tessel.ini");
    // A negative profile value becomes 0.
    m_nTimeout = static_cast<uint32_t>(std::max(0, Profile::GetInt(ini::Communications, "Timeout")));
    // Only the value 1 turns error checking off.
    m_bErrorCheckDisabled = Profile::GetInt(ini::Communications, "CheckErrorDisabled") == 1;
    SetDebugLevel(Profile::GetInt(ini::LastConfig, "Debug"));
}

void CCameraLink::SetDebugLevel(int level) {
    m_nDebug = level;
    // Performance lines are enabled from debug level 1 up.
    PerfCounter::SetLinesEnabled(level >= 1);
}

CCameraLink::~CCameraLink() {
    // The transport goes first, so a library port still open is closed while its library is
    // loaded.
    unloadTransport();
    m_doc.reset();
}

// Nulling every entry lets libraryReady and Close see an unloaded library as having no entries.
void CCameraLink::resetEntries() {
    m_pfInit = nullptr;
    m_pfRead = nullptr;
    m_pfWrite = nullptr;
    m_pfClose = nullptr;
    m_pfGetBaudRates = nullptr;
    m_pSetBaudRate = nullptr;
    m_pfGetNumBytesAvail = nullptr;
    m_pfFlushPort = nullptr;
    m_pfGetNumSerialPorts = nullptr;
}

void CCameraLink::unloadTransport() {
    // A library port still open is closed before its library goes away.
    if (m_bLibrary && m_bOpened && m_pfClose) m_pfClose(m_pInstance);
    m_pInstance = nullptr;
    m_bOpened = false;
    resetEntries();
    m_library.reset();
    m_bLibrary = false;
    // Closing the tty as well means both beginInit and the destructor leave neither transport
    // open.
    m_com.Close();
}

// ---------------------------------------------------------------------------
// opening and closing

void CCameraLink::beginInit(const std::string& portName) {
    // Every Init path starts without a transport, model or identification; -1 means no model
    // index.
    m_nModelIndx = -1;
    unloadTransport();
    m_strPortName = portName;
    m_strModelName.clear();
    m_bConnected = false;
    m_bIdentified = false;
    m_bStoredValuesCurrent = false;
}

// Returns 0 or a link:: code. For a library the result is initLibrary's. For a tty it is 0 only
// when rate detection finds an answering rate.
int CCameraLink::Init(const std::string& portName) {
    beginInit(portName);
    if (isLibraryName(portName)) {
        std::string error;
        // Each entry is looked up by its CL serial name; initLibrary checks the four mandatory
        // ones in order.
        m_library = SharedLibrary::Open(portName, error);
        if (!m_library) {
            KLOG(1, 2, "Cannot load <%s>: %s", portName.c_str(), error.c_str());
            m_operator->Inform(error, "Error", Icon::Information);
            return link::kLibraryNotLoadable;
        }
        ClSerialApi api;
        api.init = m_library->Entry<clSerialInit_t>("clSerialInit");
        api.read = m_library->Entry<clSerialRead_t>("clSerialRead");
        api.write = m_library->Entry<clSerialWrite_t>("clSerialWrite");
        api.close = m_library->Entry<clSerialClose_t>("clSerialClose");
        api.getSupportedBaudRates = m_library->Entry<clGetSupportedBaudRates_t>("clGetSupportedBaudRates");
        api.setBaudRate = m_library->Entry<clSetBaudRate_t>("clSetBaudRate");
        api.getNumBytesAvail = m_library->Entry<clGetNumBytesAvail_t>("clGetNumBytesAvail");
        api.flushPort = m_library->Entry<clFlushPort_t>("clFlushPort");
        api.getNumSerialPorts = m_library->Entry<clGetNumSerialPorts_t>("clGetNumSerialPorts");
        return initLibrary(api);
    }

    // COM branch: a tty device.
    KLOG(1, 2, "---%s---", portName.c_str());
    // A bare name such as "ttyS0" becomes "/dev/ttyS0"; absolute paths stay as given.
    const std::string path = portName.starts_with('/') ? portName : "/dev/" + portName;
    if (int e = m_com.Open(path); e != 0) {
        KLOG(1, 2, "Cannot open <%s>: %s", path.c_str(), std::strerror(e));
        return link::kComOpenFailed;
    }
    // Long port waits call keepAlive, which forwards to the wait indicator.
    m_com.SetKeepAlive([this] { keepAlive(); });

    // Each failure below closes the port again, so a failed Init leaves no tty open.
    CommTimeouts timeouts;
    if (!m_com.GetTimeouts(timeouts)) {
        KLOG(1, 2, "GetCommTimeouts returns: %s", std::strerror(m_com.LastError()));
        m_com.Close();
        return link::kComGetTimeoutsFailed;
    }
    auto logTimeouts = [this](const CommTimeouts& t) {
        LINK_LOG(m_nDebug >= 1, "RIT = %u; RTTC = %u; RTTM= %u; WTTC = %u; WTTM= %u ", t.readInterval,
                 t.readTotalConstant, t.readTotalMultiplier, t.writeTotalConstant, t.writeTotalMultiplier);
    };
    auto logState = [this](const CommState& s) {
        LINK_LOG(
            m_nDebug >= 1,
            "BaudRate = %u; ByteSize = %d; Parity= %d; StopBits = %d; fOutxCtsFlow= %d, fOutxDsrFlow = %d ",
            s.baudRate, s.byteSize, s.parity, s.stopBits, s.outxCtsFlow, s.outxDsrFlow);
    };
    logTimeouts(timeouts);

    auto key = [](const char* name) {
        return static_cast<uint32_t>(std::max(0, Profile::GetInt(ini::Communications, name)));
    };
    timeouts.readInterval = key("RIT");
    timeouts.readTotalMultiplier = key("RTTM");
    timeouts.readTotalConstant = key("RTTC");
    timeouts.writeTotalMultiplier = key("WTTM");
    timeouts.writeTotalConstant = key("WTTC");
    if (!m_com.SetTimeouts(timeouts)) {
        KLOG(1, 2, "SetCommTimeouts returns: %s", std::strerror(m_com.LastError()));
        m_com.Close();
        return link::kComSetTimeoutsFailed;
    }

    CommState state;
    if (!m_com.GetState(state)) {
        KLOG(1, 2, "GetCommState returns: %s", std::strerror(m_com.LastError()));
        m_com.Close();
        return link::kComGetStateFailed;
    }
    logState(state);
    bool changed = false;
    // The profile's rate is set first with 8N1 and no flow control. DetectBaudRate then walks its
    // own list and leaves the port at the first rate that answers.
    setComState(key("BaudRate"), changed); // its result is not examined: detection tells

    const int result = DetectBaudRate() ? 0 : link::kBaudRateNotDetected;
    // Logged only at debug level 1 and up, and only when both reads succeed.
    if (m_nDebug >= 1 && m_com.GetTimeouts(timeouts) && m_com.GetState(state)) {
        logTimeouts(timeouts);
        logState(state);
    }
    return result;
}

// The library path of Init with entries the caller supplies instead of ones looked up in a loaded
// file.
int CCameraLink::InitWithApi(const std::string& name, const ClSerialApi& api) {
    beginInit(name);
    return initLibrary(api);
}

int CCameraLink::initLibrary(const ClSerialApi& api) {
    // Set before the checks, so Close and unloadTransport treat even an incomplete entry set as a
    // library.
    m_bLibrary = true;
    // The four mandatory entries in order; the first missing one ends here and
    // leaves the library loaded.
    if (!(m_pfInit = api.init)) return link::kNoInitEntry;
    if (!(m_pfRead = api.read)) return link::kNoReadEntry;
    if (!(m_pfWrite = api.write)) return link::kNoWriteEntry;
    if (!(m_pfClose = api.close)) return link::kNoCloseEntry;
    m_pfGetBaudRates = api.getSupportedBaudRates;
    m_pSetBaudRate = api.setBaudRate;
    LINK_LOG(m_nDebug >= 1, "m_pfGetBaudRates = %p m_pSetBaudRate = %p",
             reinterpret_cast<void*>(m_pfGetBaudRates), reinterpret_cast<void*>(m_pSetBaudRate));
    m_pfGetNumBytesAvail = api.getNumBytesAvail;
    m_pfFlushPort = api.flushPort;
    m_pfGetNumSerialPorts = api.getNumSerialPorts;

    // Close sets m_nPortNum to -1 and beginInit leaves it alone. A port number kept from an
    // earlier CheckPort therefore makes the new library open that port here.
    if (m_nPortNum == -1) return 0; // ready, no port open

    // Only a negative result is an error. A positive one still counts as opened, and it is
    // returned as-is when there is no rate entry.
    int result = m_pfInit(static_cast<uint32_t>(m_nPortNum), &m_pInstance);
    LINK_LOG(m_nDebug >= 1, "nRet = %d PortNum = %d m_pInstance = %p", result, m_nPortNum, m_pInstance);
    if (result < 0) {
        m_pInstance = nullptr;
        return result;
    }
    // The port is open before the detection, which needs it.
    m_bOpened = true;
    // Without setBaudRate there is no detection, and init's result stands.
    if (m_pSetBaudRate) result = DetectBaudRate() ? 0 : link::kBaudRateNotDetected;
    return result;
}

// Returns the port number on success, e.g. 0 for port 0. A nonzero init result is returned as-is;
// when it is positive, the port stays open. The detection outcome does not change the result.
int CCameraLink::CheckPort(int portNumber) {
    Close();
    LINK_LOG(m_nDebug >= 1, "file = %s ;portN= %d", m_strPortName.c_str(), portNumber);
    // Close runs first, so an earlier port is released even when there is no init entry.
    if (!m_pfInit) return link::kNoInitEntry;
    m_nPortNum = portNumber;
    int result = m_pfInit(static_cast<uint32_t>(portNumber), &m_pInstance);
    LINK_LOG(m_nDebug >= 1, "init port %d with ret = %d", portNumber, result);
    if (result >= 0)
        m_bOpened = true;
    else
        m_pInstance = nullptr;
    if (result != 0) return result;
    DetectBaudRate(); // its outcome is not part of the result
    return portNumber;
}

// Returns 0 when a tty or library port was closed; otherwise the code says why nothing was. The
// connection and model are cleared in every case. Identification is cleared only when a port
// really closed. The tty path leaves m_nPortNum as it was.
int CCameraLink::Close() {
    m_nModelIndx = -1;
    LINK_LOG(m_nDebug >= 2, "Close CameraLink Port");
    m_strModelName.clear();
    m_bConnected = false;
    if (m_com.IsOpen()) {
        m_com.Close();
        m_bIdentified = false;
        m_bStoredValuesCurrent = false;
        LINK_LOG(m_nDebug >= 2, "CameraLink Port: <%s> closed", m_strPortName.c_str());
        return 0;
    }
    if (m_bLibrary && m_pfClose && m_bOpened) {
        LINK_LOG(m_nDebug >= 2, "before m_pfClose: m_pInstance = %p", m_pInstance);
        // clSerialClose has no result in the interface: the close counts as done.
        m_pfClose(m_pInstance);
        LINK_LOG(m_nDebug >= 2, "after m_pfClose: m_pInstance = %p -> will be NULL", m_pInstance);
        m_pInstance = nullptr;
        m_bOpened = false;
        LINK_LOG(m_nDebug >= 2, "CameraLink Port: <%s:%d> closed", m_strPortName.c_str(), m_nPortNum);
        m_nPortNum = -1;
        m_bIdentified = false;
        m_bStoredValuesCurrent = false;
        return 0;
    }
    if (m_bLibrary && m_pfClose) return link::kNoPortOpen;
    if (m_bLibrary) return link::kNoCloseFunction;
    return link::kNoLibrary;
}

int CCameraLink::GetNumSerialPorts(uint32_t& count) const {
    // On failure, count is left untouched.
    if (!m_pfGetNumSerialPorts) return link::kFailed;
    return m_pfGetNumSerialPorts(&count);
}

// ---------------------------------------------------------------------------
// baud rates

int CCameraLink::pingCamera(bool& answered) {
    answered = false;
    // A "Ping" parameter bound in the catalogue takes precedence, and its boolean value is the
    // answer.
    if (HasLinkedData("Ping")) return GetParamBool("Ping", answered);
    // Without a bound "Ping" the ping register is read directly.
    const uint8_t command[3] = {link::kReadCode, kPingRegister >> 8, kPingRegister & 0xFF};
    Response response{};
    uint32_t length = 0;
    // Delay 0 defers to PostWriteDelay, which gives 0 for this register.
    int result = Transact(command, response, length, 0, Channel::Normal);
    if (result == 0) {
        // After the ACK, bytes 1..4 are the value in big-endian order.
        const uint32_t data = uint32_t(response[1]) << 24 | uint32_t(response[2]) << 16 |
                              uint32_t(response[3]) << 8 | response[4];
        answered = data == link::kPingAnswer;
    }
    return result;
}

// The same list detection walks, for callers that probe one rate at a time through ProbeBaudRate.
std::span<const uint32_t> CCameraLink::DetectionRates() {
    return kDetectRates;
}

bool CCameraLink::probeRate(uint32_t rate) {
    // Recorded even when the probe fails, so after a failed detection it holds the last candidate,
    // 9600.
    m_nBaudRate = rate;
    bool value = false;
    // A full success needs the rate set and the ping answer matched. Otherwise a second ping whose
    // transaction completes still counts, e.g. a library that refuses the rate change while the
    // camera answers at its current rate.
    if (SetBaudRate(rate) == 0 && pingCamera(value) == 0 && value) return true;
    return pingCamera(value) == 0; // an answer counts, whatever it holds
}

bool CCameraLink::ProbeBaudRate(uint32_t rate) {
    // Trace output follows the debug level during probes and is switched back on afterwards.
    m_bTrace = m_nDebug >= 1;
    const bool answered = probeRate(rate);
    m_bTrace = true;
    return answered;
}

bool CCameraLink::DetectBaudRate() {
    m_bTrace = m_nDebug >= 1;
    bool detected = false;
    for (uint32_t candidate : kDetectRates)
        if ((detected = probeRate(candidate))) break;
    if (HasParam("BaudRate")) {
        int64_t cameraRate = 0;
        GetParamInt("BaudRate", cameraRate);
    }
    m_bTrace = true;
    return detected;
}

// changed tells whether the line state had to change; a state that already matches is written back
// unchanged. Returns 0 or kFailed.
int CCameraLink::setComState(uint32_t rate, bool& changed) {
    changed = false;
    CommState state;
    if (!m_com.GetState(state)) return link::kFailed;
    if (isWanted(state, rate)) return m_com.SetState(state) ? 0 : link::kFailed;
    state.baudRate = rate;
    state.byteSize = 8;
    state.parity = 0;
    state.stopBits = 0;
    state.outxCtsFlow = state.outxDsrFlow = state.outX = state.inX = false;
    changed = true;
    return m_com.SetState(state) ? 0 : link::kFailed;
}

// On a tty the line state is set to 8N1 at the rate. For a library, the rate must map to a CL rate
// bit, and that bit must be in the library's supported mask. A rate with no bit (BitOfRate gives
// 0) fails without calling the library.
int CCameraLink::SetBaudRate(uint32_t rate) {
    if (m_com.IsOpen()) {
        LINK_LOG(m_nDebug >= 3, "COM port handle = 0x%08X", static_cast<unsigned>(m_com.Handle()));
        CommState state;
        // This read serves only to report an error early; setComState reads the state again.
        if (!m_com.GetState(state)) {
            const int e = m_com.LastError();
            KLOG(1, 2, "SetBaudRate:GetCommState with error ->GetLastError = %d <0x%08X>", e,
                 static_cast<unsigned>(e));
            return link::kFailed;
        }
        bool changed = false;
        if (setComState(rate, changed) == 0) {
            LINK_LOG(m_nDebug >= 3,
                     "SetBaudRate:SetCommState BaudRate=%u,ByteSize=%d,Parity=%d,StopBits = %d", rate, 8, 0,
                     0);
            return 0;
        }
        const int e = m_com.LastError();
        LINK_LOG(m_nDebug >= 3, "SetBaudRate:SetCommState with error ->GetLastError = %d <0x%08X>,\r\n %s", e,
                 static_cast<unsigned>(e), std::strerror(e));
        return link::kFailed;
    }

    // Library transport (an open port is needed: the library gets its reference).
    if (!m_bLibrary || !m_bOpened || !m_pfGetBaudRates || !m_pSetBaudRate) return link::kFailed;
    uint32_t rates = 0;
    const int err = m_pfGetBaudRates(m_pInstance, &rates);
    LINK_LOG(m_nDebug >= 1,
             "GetSupportedBaudRates(m_pInstance=<%p>, &nBdRates)nBdRates = %u <%08x> with errCode=%d",
             m_pInstance, rates, rates, err);
    const uint32_t bit = cl::BitOfRate(rate);
    if (bit == 0) {
        KLOG(1, 2, "BaudRate=%u does not supported by camera", rate);
        return link::kFailed;
    }
    // The library gets the rate's bit code, not the rate number.
    const int result = (rates & bit) ? m_pSetBaudRate(m_pInstance, bit) : cl::ERR_BAUD_RATE_NOT_SUPPORTED;
    if (result == 0) {
        LINK_LOG(m_nDebug >= 1, "SetBaudRate:m_pSetBaudRate BaudRate=%u, %u", rate, bit);
        return 0;
    }
    KLOG(1, 2, "SetBaudRate:m_pSetBaudRate err = %d, <0x%08X>", result, static_cast<unsigned>(result));
    return link::kFailed;
}

// ---------------------------------------------------------------------------
// bytes

bool CCameraLink::libraryReady(int32_t missingEntryCode, bool hasEntry, int32_t& code) const {
    // Checked in order: a library, the entry, an open port. The first that fails sets code; on
    // success code is left as it was.
    if (!m_bLibrary)
        code = link::kNoLibrary;
    else if (!hasEntry)
        code = missingEntryCode;
    else if (!m_bOpened)
        code = link::kNoPortOpen;
    else
        return true;
    return false;
}

void CCameraLink::logWrite(const uint8_t* buffer, uint32_t length, int result) const {
    // Writes are logged only from debug level 2 up. A single byte also prints as a character when
    // printable.
    if (m_nDebug < 2) return;
    if (length == 1) {
        const uint8_t b = buffer[0];
        if (b >= 0x20 && b <= 0x7F)
            KLOG(1, 2, "write:%d 0x%02x %c   nErr = 0x%x", 1, b, b, static_cast<unsigned>(result));
        else
            KLOG(1, 2, "write:%d 0x%02x >< nErr = 0x%x", 1, b, static_cast<unsigned>(result));
        return;
    }
    KLOG(1, 2, "write:%u 0x%s   nErr = 0x%x", length, HexBytes(buffer, length, false).c_str(),
         static_cast<unsigned>(result));
}

void CCameraLink::logRead(const uint8_t* buffer, uint32_t length) const {
    LINK_LOG(m_nDebug >= 2, "read:<%s>", HexBytes(buffer, length).c_str());
}

int CCameraLink::WriteCL(const uint8_t* buffer, uint32_t& length) {
    if (m_com.IsOpen()) {
        const bool ok = m_com.Write(buffer, length);
        // On a tty the whole buffer goes in one write, and bytes are counted only when it
        // succeeds.
        if (ok) m_counters.bytesWritten += length;
        logWrite(buffer, length, ok ? 0 : link::kFailed);
        return ok ? 0 : link::kFailed;
    }
    int32_t code = 0;
    if (!libraryReady(link::kNoWriteFunction, m_pfWrite != nullptr, code)) return code;
    // One byte per call. The first failing call ends the frame: the rest of a
    // frame the camera did not get whole would only be misread.
    int result = 0;
    uint32_t sent = 0;
    for (; sent < length; ++sent) {
        int8_t byte = static_cast<int8_t>(buffer[sent]);
        uint32_t count = 1;
        result = m_pfWrite(m_pInstance, &byte, &count, m_nTimeout);
        if (result != 0) break;
    }
    // Counts the bytes sent before a failure, e.g. a failure on the 3rd of 7 bytes adds 2.
    m_counters.bytesWritten += sent;
    logWrite(buffer, length, result);
    return result;
}

// The bulk channel hands the whole frame to the library in one call with a fixed 2000 ms; on a tty
// it is the same as WriteCL.
int CCameraLink::WriteCL2(const uint8_t* buffer, uint32_t& length) {
    if (m_com.IsOpen()) return WriteCL(buffer, length);
    int32_t code = 0;
    if (!libraryReady(link::kNoWriteFunction, m_pfWrite != nullptr, code)) return code;
    // A mutable int8_t copy, since the library entry takes a non-const buffer.
    std::vector<int8_t> bytes(buffer, buffer + length);
    uint32_t count = length;
    int result = m_pfWrite(m_pInstance, bytes.data(), &count, kBulkWriteTimeoutMs);
    // The library reports in count how many bytes moved; the counter never adds more than were
    // asked for.
    m_counters.bytesWritten += std::min(count, length);
    // A write that moved fewer bytes than asked for has failed.
    if (result == 0 && count < length) result = link::kFailed;
    logWrite(buffer, length, result);
    return result;
}

// Reads one byte per call until length bytes arrive, or until a call fails or returns nothing.
// With scaleTimeout each call gets timeoutMs times the wanted length, e.g. 4 bytes at 100 ms gives
// 400 ms per call. length becomes the bytes received, and a short read with no library error
// returns kNoAnswer.
int CCameraLink::readLibrary(uint8_t* buffer, uint32_t& length, uint32_t timeoutMs, bool scaleTimeout) {
    int32_t code = 0;
    if (!libraryReady(link::kNoReadFunction, m_pfRead != nullptr, code)) {
        length = 0;
        return code;
    }
    const uint32_t wanted = length;
    const uint32_t perCall = scaleTimeout ? timeoutMs * wanted : timeoutMs;
    int result = 0;
    uint32_t got = 0;
    while (got < wanted) {
        int8_t byte = 0;
        uint32_t count = 1;
        result = m_pfRead(m_pInstance, &byte, &count, perCall);
        // A call that succeeds but hands back no byte counts as silence and ends the read.
        if (result != 0 || count == 0) break;
        buffer[got++] = static_cast<uint8_t>(byte);
    }
    length = got;
    m_counters.bytesRead += got;
    if (result == 0 && got < wanted) result = link::kNoAnswer;
    logRead(buffer, got);
    return result;
}

int CCameraLink::ReadCL(uint8_t* buffer, uint32_t& length) {
    if (m_com.IsOpen()) {
        // Byte by byte, each read under the port's time-outs; the first byte
        // that does not come ends the read (later bytes would land in the
        // wrong places).
        const uint32_t wanted = length;
        uint32_t got = 0;
        while (got < wanted && m_com.Read(buffer + got, 1) == 1) ++got;
        length = got;
        m_counters.bytesRead += got;
        logRead(buffer, got);
        return got == wanted ? 0 : link::kNoAnswer;
    }
    // On the normal channel the profile time-out is scaled by the length asked for.
    return readLibrary(buffer, length, m_nTimeout, true);
}

int CCameraLink::ReadCL2(uint8_t* buffer, uint32_t& length) {
    if (m_com.IsOpen()) return ReadCL(buffer, length);
    // On the bulk channel each one-byte call gets a fixed 1000 ms.
    return readLibrary(buffer, length, kBulkReadTimeoutMs, false);
}

// ---------------------------------------------------------------------------
// the register transaction

void CCameraLink::keepAlive() {
    m_wait->KeepAlive();
}

// Sleeps in slices no longer than the keep-alive period and calls keepAlive after each, so the
// wait indicator stays alive. With a clock whose SleepFor only advances time, no real time passes.
// A value of 0 returns at once.
void CCameraLink::sleepMs(uint32_t ms) {
    const auto deadline = m_clock->Now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_clock->Now());
        if (left.count() <= 0) break;
        m_clock->SleepFor(std::min(
            left, std::chrono::duration_cast<std::chrono::milliseconds>(WaitIndicator::kKeepAlivePeriod)));
        keepAlive();
    }
}

// The order is: drop stale input, write, wait, read the first byte. An ACK ends a write command; a
// read command reads 4 more bytes. Any other first byte is a refusal: bytes are drained up to a
// limit and kRefused is returned. The response is zeroed and the length set to 0 first, so an
// early failure leaves zeros.
int CCameraLink::Transact(std::span<const uint8_t> command, Response& response, uint32_t& responseLength,
                          uint32_t delayMs, Channel channel) {
    response.fill(0);
    responseLength = 0;
    if (command.empty()) return link::kFailed; // nothing to send
    const ExchangeScope exchange(m_exchanges);
    ++m_counters.transactions;
    const bool bulk = channel == Channel::Bulk;
    auto read = [&](uint8_t* at, uint32_t& n) { return bulk ? ReadCL2(at, n) : ReadCL(at, n); };

    // Bytes still waiting from an earlier, late or over-long answer cannot
    // belong to this command.
    if (m_com.IsOpen())
        m_com.DiscardInput();
    else if (m_bOpened && m_pfFlushPort)
        m_pfFlushPort(m_pInstance);

    // m_bConnected becomes true only once the write succeeds, and false again if the first byte
    // does not come, so it reflects the last transaction.
    m_bConnected = false;
    uint32_t count = static_cast<uint32_t>(command.size());
    int result = bulk ? WriteCL2(command.data(), count) : WriteCL(command.data(), count);
    if (result != 0) return result;
    m_bConnected = true;

    // A caller's delay overrides the table; 0 means PostWriteDelay decides.
    const uint32_t delay = delayMs ? delayMs : PostWriteDelay(command);
    if (delay) sleepMs(delay);

    uint32_t n = 1;
    result = read(&response[0], n);
    // Set before the result is checked, so a failed first read reports length 1 with response[0]
    // still 0.
    responseLength = 1;
    if (result != 0) {
        m_bConnected = false;
        return result;
    }
    if (response[0] == link::kAck) {
        if (command[0] != link::kReadCode) return 0;
        n = 4;
        result = read(&response[1], n);
        // A short data read reports what came, e.g. 2 of 4 bytes gives length 3 and kNoAnswer.
        responseLength = 1 + n;
        return result;
    }
    // Refused: the camera's error code is the last byte it sends.
    const int limit = bulk ? kBulkRefusalDrain : kRefusalDrain;
    int drained = 0;
    // Each drained byte overwrites response[1], so it ends with the last one. For example, a
    // refusal byte followed by 0x00 and 0x03 leaves response[1] at 3 and the length at 3.
    for (; drained < limit; ++drained) {
        uint8_t byte = 0;
        n = 1;
        if (read(&byte, n) != 0 || n == 0) break;
        response[1] = byte;
    }
    responseLength = 1 + static_cast<uint32_t>(drained);
    return link::kRefused;
}

int CCameraLink::deriveFlashStatus(std::span<const uint8_t> command, const Response& response,
                                   int result) const {
    // Only a completed, ACKed read of either flash status register is changed. Bits of the low
    // data byte are tested in the order 0x01, 0x04, 0x02: status 0x06 gives kFlashStatusBit2, and
    // a clear status gives 0.
    if (result != 0 || command.size() < 3 || command[0] != link::kReadCode || response[0] != link::kAck)
        return result;
    const uint16_t address = addressOf(command);
    if (address != link::kParamFlashStatus && address != link::kEpcsFlashStatus) return result;
    const uint8_t status = response[4];
    if (status & 0x01) return link::kNotSendable;
    if (status & 0x04) return link::kFlashStatusBit2;
    if (status & 0x02) return link::kFlashStatusBit1;
    return 0;
}

int CCameraLink::SendByteCommand(const std::string& hexText, Response& response, uint32_t& length) {
    TESSEL_PERF("SendByteCommand");
    const bool allHex =
        std::all_of(hexText.begin(), hexText.end(), [](unsigned char c) { return std::isxdigit(c); });
    // Exactly 6 or 14 hex digits make a 3- or 7-byte frame. Anything else is refused through the
    // operator before any byte is sent.
    if ((hexText.size() != 6 && hexText.size() != 14) || !allHex) {
        length = 0;
        m_operator->Inform("HEX command should have 3 or 7 bytes", "Tessel", Icon::Warning);
        return link::kFailed;
    }
    // The digit check keeps stoull from throwing, and 14 digits (56 bits) fit in 64. The value is
    // split big-endian, e.g. "A1B2C3" gives {0xA1, 0xB2, 0xC3}.
    const uint64_t value = std::stoull(hexText, nullptr, 16);
    const size_t count = hexText.size() / 2;
    uint8_t command[7] = {};
    for (size_t i = 0; i < count; ++i) command[i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
    return Transact(std::span<const uint8_t>(command, count), response, length, 0, Channel::Normal);
}

int CCameraLink::SendRawCommand(std::span<const uint8_t> command, std::span<uint8_t> response,
                                uint32_t* responseLength, uint32_t delayMs) {
    Response buffer{};
    uint32_t length = 0;
    int result = Transact(command, buffer, length, delayMs, Channel::Normal);
    result = deriveFlashStatus(command, buffer, result);
    // Copies only what fits in the caller's buffer, but reports the full length through a non-null
    // responseLength.
    if (!response.empty())
        std::copy_n(buffer.begin(), std::min<size_t>(length, response.size()), response.begin());
    if (responseLength) *responseLength = length;
    return result;
}

// The bulk channel without a response for the caller; a flash status is still derived from it.
int CCameraLink::SendRawCommand2(std::span<const uint8_t> command) {
    Response buffer{};
    uint32_t length = 0;
    const int result = Transact(command, buffer, length, 0, Channel::Bulk);
    return deriveFlashStatus(command, buffer, result);
}

void CCameraLink::ToTerminal(const std::string& text) const {
    // Without a terminal callback the text is dropped.
    if (m_terminal) m_terminal(text);
}

} // namespace tessel
