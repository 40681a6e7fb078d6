/*
 * Runs the port scan as a small state machine. Library paths go through the phases Libraries (Init
 * and port 0) and LibraryPorts (one row per port), then serial devices, then Done. One probe made
 * by the factory is reused for every library and device and released in finish(). Each row is
 * stored and handed to the sink as it is made. The operator's row then becomes a PortChoice after
 * a recheck on a fresh probe, and the row is remembered in the profile by its "port|library" key.
 */
#include "ports/PortScan.h"

#include "base/Log.h"
#include "base/Profile.h"
#include "ports/PortSources.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace tessel::ports {

namespace {

// The port-in-use code of the Camera Link serial interface.
constexpr int kPortInUseCode = -10003;

// Log records of the selector, written when the debug level reaches `level`.
constexpr const char* kSource = "PortSelector";
constexpr const char* kScanFunction = "CPortSelector::OnInitDialog";
constexpr const char* kChoiceFunction = "CPortSelector::OnOK";
// Formats printf-style with the caller's line, and only when `verbosity` reaches `level` and the
// log library asks for its own records.
#define PORT_LOG(verbosity, level, function, ...)                                                            \
    do {                                                                                                     \
        if ((verbosity) >= (level) && ::kl::KLIsOwnLogRecordNeeded(1, 0))                                    \
            ::kl::KLWrite(kSource, (function), __LINE__, 1, 0, __VA_ARGS__);                                 \
    } while (0)

// Logged at level 1 after a library's Init returns a negative code.
constexpr const char* kLibraryCodes =
    "If return code < 0:\r\n -51 = dll not found\r\n -52 = clSerialInit func not "
    "defined\n -53 = clSerialRead func not defined\r\n -54 = clSerialWrite func "
    "not defined\r\n -55 = clSerialClose func not defined\r\n -70 = Camera's "
    "BaudRate not detected";
// Logged after a serial device's Init returns anything but 0, including positive codes.
constexpr const char* kSerialCodes =
    "If return code < 0:\r\n -61 = COM port handle invalid\r\n -62 = "
    "GetCommTimeout error\n -63 = SetCommTimeout error\r\n -64 = "
    "GetCommState\r\n -65 = SetCommState\r\n -70 = Camera's BaudRate not detected";

// Splits on '/' only: "/opt/lib/clserabc.so" gives "clserabc.so", and a path without '/' comes
// back whole.
std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// %02d sets a minimum width: 3 gives "03", 123 gives "123".
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A probe result that lists the port: opened, or opened elsewhere.
bool listsPort(int result) {
    // A port in use elsewhere is still listed, with "PortInUse" as its camera text.
    return result >= 0 || result == kPortInUseCode;
}

} // namespace

// Serial devices are gathered only when "COMPorts" is exactly 1; extra ports already found among
// the kernel's devices are not added twice.
ScanSettings CurrentScanSettings() {
    ScanSettings s;
    s.lastPort = Profile::GetInt(ini::Communications, key::LastPort, kDefaultLastPort);
    s.comPorts = Profile::GetInt(ini::Communications, key::ComPorts, 1);
    s.verbosity = Profile::GetInt(ini::LastConfig, "Debug", 0);
    s.libraries = FindSerialLibraries(LibraryFolders());
    if (s.comPorts == 1) {
        s.serialPorts = FindSerialDevices();
        for (std::string& extra :
             ParseExtraPorts(Profile::GetString(ini::Communications, key::ExtraPorts, {})))
            if (std::find(s.serialPorts.begin(), s.serialPorts.end(), extra) == s.serialPorts.end())
                s.serialPorts.push_back(std::move(extra));
    }
    return s;
}

// --- scanner -----------------------------------------------------------------

PortScanner::PortScanner(ScanSettings settings, ProbeFactory factory, RowSink sink)
    : m_settings(std::move(settings)), m_factory(std::move(factory)), m_sink(std::move(sink)) {
    // With no libraries this moves straight to SerialPorts or Done, so the scanner can be
    // Finished() before any Step() and without ever calling the factory.
    skipEmptyPhases();
}

PortScanner::~PortScanner() {
    // A scan dropped midway still closes and releases its probe.
    finish();
}

void PortScanner::Run() {
    while (Step()) {
    }
}

// A missing factory, or one that returns null, ends the scan with no rows.
bool PortScanner::Step() {
    if (m_phase == Phase::Done) return false;
    if (!m_probe) {
        m_probe = m_factory ? m_factory() : nullptr;
        if (!m_probe) {
            finish();
            return false;
        }
        // The hook is handed over once, since the probe lives for the whole scan.
        if (m_settings.keepAlive) m_probe->SetKeepAlive(m_settings.keepAlive);
    }
    switch (m_phase) {
    case Phase::Libraries:
        openLibrary();
        break;
    case Phase::LibraryPorts:
        listLibraryPort();
        break;
    case Phase::SerialPorts:
        probeSerialPort();
        break;
    case Phase::Done:
        break;
    }
    // Skips phases with nothing left, so the result tells whether another Step() has work.
    skipEmptyPhases();
    return m_phase != Phase::Done;
}

void PortScanner::skipEmptyPhases() {
    if (m_phase == Phase::Libraries && m_library >= m_settings.libraries.size()) {
        // The probe is closed before serial devices, which Init the same probe with a device path.
        if (m_probe) m_probe->Close();
        m_phase = m_settings.comPorts == 1 ? Phase::SerialPorts : Phase::Done;
    }
    if (m_phase == Phase::SerialPorts && m_serial >= m_settings.serialPorts.size()) m_phase = Phase::Done;
    if (m_phase == Phase::Done) finish();
}

void PortScanner::finish() {
    m_phase = Phase::Done;
    if (!m_probe) return;
    m_probe->Close();
    m_probe.reset(); // unloads the library, closes the device
}

int PortScanner::probePort(int portNumber) {
    // A probe that already holds a COM handle skips CheckPort, and 0 stands for an opened port.
    return m_probe->HasComHandle() ? 0 : m_probe->CheckPort(portNumber);
}

void PortScanner::addRow(PortRow row) {
    m_rows.push_back(std::move(row));
    // The sink is called after the row is stored, so Rows() already includes it.
    if (m_sink) m_sink(m_rows.back());
}

void PortScanner::openLibrary() {
    const int v = m_settings.verbosity;
    const std::string& path = m_settings.libraries[m_library];
    // Releases the previous library's port before the next library is initialised on the same
    // probe.
    m_probe->Close();
    PORT_LOG(v, 1, kScanFunction, "ReInit - %s", path.c_str());
    int rc = m_probe->Init(path);
    PORT_LOG(v, 1, kScanFunction, "Initialized <%s> with error = %d 0x%x", path.c_str(), rc, rc);
    if (rc < 0) {
        PORT_LOG(v, 1, kScanFunction, "%s", kLibraryCodes);
        // The "Port" column holds the code, so rc -51 gives "-51"; baud rate -1 and index
        // kFailedLibraryIndex mark the row.
        addRow({RowKind::FailedLibrary, std::to_string(rc), fileName(path), kLibraryError,
                kFailedLibraryIndex, -1, path});
        ++m_library;
        return;
    }
    PORT_LOG(v, 1, kScanFunction, "Collect available Ports");
    // Port 0 is opened here; its result decides the first row, which listLibraryPort makes on the
    // next step.
    m_result = probePort(0);
    PORT_LOG(v, 3, kScanFunction, "CheckPort(%d) return %d = %x", 0, m_result, m_result);
    m_port = 0;
    m_listed = 0;
    if (!listsPort(m_result)) {
        endLibrary();
        return;
    }
    // A negative "Last Port" sets no limit of its own: the library's count decides,
    // or the default when the library does not tell.
    const uint32_t own = m_settings.lastPort >= 0 ? static_cast<uint32_t>(m_settings.lastPort) : UINT32_MAX;
    // Example: "Last Port" 5 with 8 ports reported gives 5. "Last Port" -1 with 8 reported gives
    // 8, and with no count it gives UINT32_MAX, which becomes the default 5.
    uint32_t count = own;
    // Resets the count, since a failed call may still have written to it.
    if (!m_probe->GetNumSerialPorts(count)) count = own;
    m_limit = std::min(own, count);
    if (m_limit == UINT32_MAX) m_limit = kDefaultLastPort;
    // A limit of 0 lists nothing, even though port 0 opened.
    if (m_limit == 0) {
        endLibrary();
        return;
    }
    m_phase = Phase::LibraryPorts;
}

void PortScanner::listLibraryPort() {
    const int v = m_settings.verbosity;
    const std::string& path = m_settings.libraries[m_library];
    PortRow row;
    row.kind = RowKind::LibraryPort;
    row.port = twoDigits(m_port);
    row.library = fileName(path);
    row.portIndex = m_port;
    row.libraryPath = path;
    if (m_result == kPortInUseCode) {
        // The camera is not queried on a port in use, but the probe's baud rate is still recorded.
        row.camera = kPortInUse;
    } else {
        PORT_LOG(v, 1, kScanFunction, "before CheckConnectedCamera()");
        m_probe->CheckConnectedCamera();
        std::string model = m_probe->ModelName();
        row.camera = model.empty() ? kNoCamera : model;
    }
    row.baudRate = m_probe->BaudRate();
    // Used for the log record only: the file name up to its first '.'.
    const std::string stem = row.library.substr(0, row.library.find('.'));
    PORT_LOG(v, 1, kScanFunction, "%2.2d:%s %s", m_port, stem.c_str(), row.camera.c_str());
    addRow(std::move(row));
    ++m_listed;

    // The next port is opened only when it would be listed.
    if (static_cast<uint32_t>(m_port) + 1 >= m_limit) {
        endLibrary();
        return;
    }
    // Example: with limit 3, rows 0, 1 and 2 are made, and after row 2 the library ends without
    // opening port 3. A port that fails ends the library at once.
    m_result = probePort(m_port + 1);
    PORT_LOG(v, 3, kScanFunction, "%d: CheckPort(%d) return %d = %x", m_port, m_port + 1, m_result, m_result);
    ++m_port;
    if (!listsPort(m_result)) endLibrary();
}

void PortScanner::endLibrary() {
    // Returns to the Libraries phase; skipEmptyPhases moves on once no library is left.
    PORT_LOG(m_settings.verbosity, 1, kScanFunction, "available Ports number = %d", m_listed);
    ++m_library;
    m_phase = Phase::Libraries;
}

void PortScanner::probeSerialPort() {
    const int v = m_settings.verbosity;
    // The index advances before the probe, so a failing device is not tried again.
    const std::string& device = m_settings.serialPorts[m_serial++];
    int rc = m_probe->Init(device);
    PORT_LOG(v, 1, kScanFunction, "Initialized <%s> with error = %d 0x%x", device.c_str(), rc, rc);
    if (rc != 0) PORT_LOG(v, 1, kScanFunction, "%s", kSerialCodes);
    // Only a negative code drops the device; a positive code still gives a row.
    if (rc < 0) return;
    PORT_LOG(v, 1, kScanFunction, "before CheckConnectedCamera()");
    m_probe->CheckConnectedCamera();
    PortRow row;
    row.kind = RowKind::SerialDevice;
    row.port = device;
    // Unlike library rows, an empty model stays empty rather than "none"; HasCamera counts both as
    // no camera.
    row.camera = m_probe->ModelName();
    row.portIndex = kSerialDeviceIndex;
    row.baudRate = m_probe->BaudRate();
    PORT_LOG(v, 1, kScanFunction, "%s --- %s", row.port.c_str(), row.camera.c_str());
    addRow(std::move(row));
}

std::vector<PortRow> ScanPorts(ScanSettings settings, ProbeFactory factory, PortScanner::RowSink sink) {
    PortScanner scanner(std::move(settings), std::move(factory), std::move(sink));
    scanner.Run();
    return scanner.Rows();
}

// --- the choice ------------------------------------------------------------------

ChoiceStatus TakeChoice(const PortRow& row, int rowNumber, const ProbeFactory& factory, PortChoice& choice,
                        int verbosity, int* code) {
    PORT_LOG(verbosity, 1, kChoiceFunction, "selected string-%d : %s:%s - %s", rowNumber, row.library.c_str(),
             row.port.c_str(), row.camera.c_str());
    PORT_LOG(verbosity, 1, kChoiceFunction, "parameter in this string - port = %d", row.portIndex);
    if (code) *code = 0;
    // Rows with index at most kSerialDeviceIndex are taken without a probe: the "Port" text
    // becomes the name with index 0, and the baud rate is left as it was.
    if (row.portIndex <= kSerialDeviceIndex) {
        choice.portName = row.port;
        choice.portIndex = 0;
        return ChoiceStatus::Taken;
    }
    if (!QFileInfo(QString::fromStdString(row.libraryPath)).isFile()) return ChoiceStatus::LibraryMissing;

    std::unique_ptr<PortProbe> probe = factory ? factory() : nullptr;
    if (!probe) return ChoiceStatus::PortFailed;
    int rc = probe->Init(row.libraryPath);
    // Follows the scan's order: Init, then CheckPort unless a COM handle is already held.
    if (rc >= 0 && !probe->HasComHandle()) rc = probe->CheckPort(row.portIndex);
    probe->Close();
    // The probe is released before returning, so the port it held is free for the main link.
    probe.reset();
    // `rc` is the failing code of Init or CheckPort; `choice` keeps its values.
    if (rc < 0) {
        if (code) *code = rc;
        return ChoiceStatus::PortFailed;
    }
    choice.portName = row.libraryPath;
    choice.portIndex = row.portIndex;
    choice.baudRate = row.baudRate;
    return ChoiceStatus::Taken;
}

std::string SelectionKey(const PortRow& row) {
    // Port "01" of "clserabc.so" gives "01|clserabc.so"; a device row ends in '|', since its
    // library text is empty.
    return row.port + '|' + row.library;
}

void RememberSelection(const PortRow& row) {
    if (row.kind == RowKind::FailedLibrary) return;
    Profile::WriteString(ini::Communications, key::SelectedPort, SelectionKey(row));
}

std::string RememberedSelection() {
    return Profile::GetString(ini::Communications, key::SelectedPort, {});
}

int PreselectedRow(const std::vector<PortRow>& rows, const std::string& remembered) {
    if (rows.empty()) return -1;
    // Failed-library rows are never returned by any of the searches below.
    const auto find = [&](auto&& wanted) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind != RowKind::FailedLibrary && wanted(rows[i])) return static_cast<int>(i);
        return -1;
    };
    int row = remembered.empty() ? -1 : find([&](const PortRow& r) { return SelectionKey(r) == remembered; });
    if (row < 0) row = find([](const PortRow& r) { return HasCamera(r); });
    if (row < 0) row = find([](const PortRow&) { return true; });
    // 0 is returned when every row is a failed library; -1 comes only from an empty list.
    return row < 0 ? 0 : row;
}

bool HasCamera(const PortRow& row) {
    // The column texts "none" and "PortInUse" count as no camera, the same as an empty model name.
    return row.kind != RowKind::FailedLibrary && !row.camera.empty() && row.camera != kNoCamera &&
           row.camera != kPortInUse;
}

} // namespace tessel::ports
