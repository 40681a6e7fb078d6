// Port discovery: probes every port of every Camera Link serial library and
// every serial device for a camera, one probe per step, on a temporary link of
// its own, and takes the operator's choice back into a port name, a port index
// and a baud rate for the main window's link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessel::ports {

// Port index of a row record.
inline constexpr int kSerialDeviceIndex = -1;  // a serial device (tty) row
inline constexpr int kFailedLibraryIndex = -3; // a library that could not be initialised
// The caller's preset port index; anything below -1 means "no choice".
inline constexpr int kNoChoice = -100;
inline constexpr int kDefaultLastPort = 5;

// Profile keys of section "Communications".
namespace key {
inline constexpr const char* LastPort = "Last Port";        // most ports probed on one library
inline constexpr const char* ComPorts = "COMPorts";         // serial devices scanned when exactly 1
inline constexpr const char* ExtraPorts = "ExtraPorts";     // more device paths, ','-separated
inline constexpr const char* SelectedPort = "SelectedPort"; // the row chosen last, preselected next time
} // namespace key

// Column texts.
inline constexpr const char* kPortInUse = "PortInUse";
inline constexpr const char* kNoCamera = "none";
inline constexpr const char* kLibraryError = "Error";
inline constexpr const char* kWaitText = "Available ports collection. Wait please";

enum class RowKind { LibraryPort, SerialDevice, FailedLibrary };

// One row of the port list: its three column texts and its record.
struct PortRow {
    RowKind kind = RowKind::LibraryPort;
    std::string port;        // "Port": "00", "01" ...; the device path; the library's error code
    std::string library;     // "Interface DLL": the library's file name; empty for a device
    std::string camera;      // "Camera": model name, "none", "PortInUse" or "Error"
    int portIndex = 0;       // the library's port number; kSerialDeviceIndex; kFailedLibraryIndex
    int baudRate = 0;        // the rate the probe settled on; -1 for a failed library
    std::string libraryPath; // where the library was found (library rows)

    bool operator==(const PortRow&) const = default;
};

// The operations the scan needs from a camera link (CCameraLink in the program).
class PortProbe {
public:
    virtual ~PortProbe() = default;
    // A library path (name containing "clser") or a serial device path.
    virtual int Init(const std::string& name) = 0;
    // Opens library port n and settles its baud rate; n on success, else a negative code.
    virtual int CheckPort(int portNumber) = 0;
    // Pings the camera and reads its identification into ModelName().
    virtual int CheckConnectedCamera() = 0;
    virtual int Close() = 0;
    // The library's port count; false when the library has no such entry.
    virtual bool GetNumSerialPorts(uint32_t& count) = 0;
    virtual bool HasComHandle() const = 0;
    virtual std::string ModelName() const = 0;
    virtual int BaudRate() const = 0;
    // Called about every 30 ms while a probe waits for the camera.
    virtual void SetKeepAlive(std::function<void()> keepAlive) = 0;
};
using ProbeFactory = std::function<std::unique_ptr<PortProbe>()>;

// What one scan looks at.
struct ScanSettings {
    int lastPort = kDefaultLastPort;      // "Last Port"; negative: as many as the library reports
    int comPorts = 1;                     // "COMPorts"
    std::vector<std::string> libraries;   // library paths, in scan order
    std::vector<std::string> serialPorts; // device paths, in scan order
    int verbosity = 0;                    // the debug level; log records from 1 on
    std::function<void()> keepAlive;      // handed to the probe
};

// The settings of a scan as the machine and the profile give them now: the
// libraries of LibraryFolders(), the kernel's serial devices followed by the
// profile's extra ports, "Last Port", "COMPorts" and "Debug".
ScanSettings CurrentScanSettings();

// The scan. Each Step() runs one probe (initialising a library with its port 0,
// identifying the camera of one library port, or one serial device) and hands
// a new row, if any, to the sink before it returns. The temporary link is made
// by the factory on the first step and released when the scan ends or the
// scanner goes.
class PortScanner {
public:
    using RowSink = std::function<void(const PortRow&)>;

    PortScanner(ScanSettings settings, ProbeFactory factory, RowSink sink = {});
    ~PortScanner();
    PortScanner(const PortScanner&) = delete;
    PortScanner& operator=(const PortScanner&) = delete;

    // False once nothing is left to probe.
    bool Step();
    void Run();
    bool Finished() const { return m_phase == Phase::Done; }
    const std::vector<PortRow>& Rows() const { return m_rows; }

private:
    enum class Phase { Libraries, LibraryPorts, SerialPorts, Done };

    void openLibrary();
    void listLibraryPort();
    void probeSerialPort();
    void skipEmptyPhases();
    void endLibrary();
    void finish();
    int probePort(int portNumber);
    void addRow(PortRow row);

    ScanSettings m_settings;
    ProbeFactory m_factory;
    RowSink m_sink;
    std::unique_ptr<PortProbe> m_probe;
    std::vector<PortRow> m_rows;

    Phase m_phase = Phase::Libraries;
    size_t m_library = 0; // next or current library
    size_t m_serial = 0;  // next serial device
    uint32_t m_limit = 0; // ports listed at most on the current library
    int m_port = 0;       // port of the current library whose row comes next
    int m_result = 0;     // the last probe of that port
    int m_listed = 0;     // rows of the current library
};

// Scans everything at once.
std::vector<PortRow> ScanPorts(ScanSettings settings, ProbeFactory factory, PortScanner::RowSink sink = {});

// The selector's result, preset by the caller.
struct PortChoice {
    std::string portName; // the library's full path, or the row's "Port" text
    int portIndex = kNoChoice;
    int baudRate = 0; // changed for library rows only

    bool IsChoice() const { return !portName.empty() && portIndex >= -1; }
};

enum class ChoiceStatus {
    Taken,          // the choice holds the row
    LibraryMissing, // the library has gone since the scan
    PortFailed,     // the library or its port cannot be opened now
};

// Takes the choice from row number `rowNumber` of a scan. A library row is
// checked on a fresh temporary link first: its library must still be there and
// its port must open; otherwise `choice` keeps its values and `code` (when
// given) receives the failing result.
ChoiceStatus TakeChoice(const PortRow& row, int rowNumber, const ProbeFactory& factory, PortChoice& choice,
                        int verbosity, int* code = nullptr);

// The remembered selection: the identity of a row that survives a rescan.
std::string SelectionKey(const PortRow& row);
// Writes "SelectedPort" for a library or device row (a failed library is not remembered).
void RememberSelection(const PortRow& row);
std::string RememberedSelection();
// The row to preselect: the one matching `remembered`, else the first row where a
// camera answered, else the first port, else the first row; -1 when there is none.
int PreselectedRow(const std::vector<PortRow>& rows, const std::string& remembered);
// Whether a camera answered on the row's port.
bool HasCamera(const PortRow& row);

} // namespace tessel::ports
