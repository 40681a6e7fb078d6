// The scan and the choice over a scripted machine.
#include "tests/ports/FakeProbe.h"

#include "base/Log.h"
#include "base/Profile.h"
#include "ports/PortScan.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tessel::test {
namespace {

using ports::PortRow;
using ports::RowKind;

// Returns the port column in row order, for example {"00", "01", "-51"}.
std::vector<std::string> portTexts(const std::vector<PortRow>& rows) {
    std::vector<std::string> texts;
    for (const PortRow& r : rows) texts.push_back(r.port);
    return texts;
}

// Gives n identical ports that open (result 0) and answer with the model at 57600 baud.
std::vector<FakePort> cameras(size_t n, const std::string& model = "CAM") {
    return std::vector<FakePort>(n, FakePort{0, model, 57600});
}

// By default lastPort is 5 and comPorts is 1, so device paths given here are scanned unless a test
// passes a different comPorts.
ports::ScanSettings settingsFor(std::vector<std::string> libraries, std::vector<std::string> devices = {},
                                int lastPort = 5, int comPorts = 1) {
    ports::ScanSettings s;
    s.libraries = std::move(libraries);
    s.serialPorts = std::move(devices);
    s.lastPort = lastPort;
    s.comPorts = comPorts;
    return s;
}

// --- how many ports of a library are listed -----------------------------------

struct LimitCase {
    const char* name;
    std::optional<uint32_t> reported; // clGetNumSerialPorts
    size_t ports;                     // ports that open
    int lastPort;
    std::vector<std::string> rows;
    // Compared with highestProbedPort: for example NoCountEntry expects 4, so port 5 of an
    // eight-port library is never opened.
    int lastProbed; // the highest port opened: a port that is not listed is not opened
};

// An rfind at position 0 tests for the prefix. substr(10) skips the ten characters of "CheckPort "
// to parse n. Returns -1 when no port was checked.
int highestProbedPort(const FakeMachine& m) {
    int highest = -1;
    for (const std::string& call : m.calls)
        if (call.rfind("CheckPort ", 0) == 0) highest = std::max(highest, std::stoi(call.substr(10)));
    return highest;
}

class PortLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PortLimit, ListsTheSmallerOfLastPortAndTheLibrarysCount) {
    const LimitCase& c = GetParam();
    FakeMachine m;
    // The library is opened with result 0, reports c.reported ports, and has c.ports ports that
    // open; any index past those answers -10005.
    m.libraries["/l/libclserA.so"] = {0, c.reported, cameras(c.ports)};
    auto rows = ports::ScanPorts(settingsFor({"/l/libclserA.so"}, {}, c.lastPort), m.Factory());
    EXPECT_EQ(portTexts(rows), c.rows);
    EXPECT_EQ(highestProbedPort(m), c.lastProbed);
}

// The cases pin down the limit. With a count, the scan lists min(lastPort, count): 2 of 2, and 5
// of 16. Without a count, it lists up to lastPort, or stops earlier at the first port that fails.
// In StopsAtFirstFailingPort port 3 is opened, answers -10005 and gets no row. LastPortZero lists
// nothing yet still opens port 0. A negative lastPort takes the reported count (7), or 5 when
// there is none. TwelvePorts shows two-digit texts "10" and "11".
INSTANTIATE_TEST_SUITE_P(
    Scan, PortLimit,
    ::testing::Values(
        LimitCase{"Reports2", 2u, 2, 5, {"00", "01"}, 1},
        LimitCase{"Reports16", 16u, 16, 5, {"00", "01", "02", "03", "04"}, 4},
        LimitCase{"NoCountEntry", std::nullopt, 8, 5, {"00", "01", "02", "03", "04"}, 4},
        LimitCase{"StopsAtFirstFailingPort", std::nullopt, 3, 5, {"00", "01", "02"}, 3},
        LimitCase{"LastPortZero", 4u, 4, 0, {}, 0},
        LimitCase{"NegativeLastPortTakesTheCount", 7u, 7, -1, {"00", "01", "02", "03", "04", "05", "06"}, 6},
        LimitCase{"NegativeLastPortWithoutCount", std::nullopt, 9, -1, {"00", "01", "02", "03", "04"}, 4},
        LimitCase{"TwelvePortsWithLastPort12",
                  12u,
                  12,
                  12,
                  {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11"},
                  11}),
    [](const auto& info) { return std::string(info.param.name); });

// --- rows -----------------------------------------------------------------------

TEST(PortScan, LibraryRowsCarryModelNoneAndPortInUse) {
    FakeMachine m;
    // Port 1 answers -10003 on opening, and port 2 opens but has no model, so no camera answers on
    // it.
    m.libraries["/l/libclserA.so"] = {
        0, 4u, {{0, "MONO-CAM", 115200}, {-10003, "", 0}, {0, "", 9600}, {0, "COLOR-CAM", 38400}}};
    auto rows = ports::ScanPorts(settingsFor({"/l/libclserA.so"}), m.Factory());
    ASSERT_EQ(rows.size(), 4u);
    // The full shape of a library row: kind, two-digit port text, library file name, camera, port
    // index, rate and full library path.
    EXPECT_EQ(rows[0], (PortRow{RowKind::LibraryPort, "00", "libclserA.so", "MONO-CAM", 0, 115200,
                                "/l/libclserA.so"}));
    // An in-use port is listed with its own index and camera "PortInUse". Unlike -10005, it does
    // not end the library.
    EXPECT_EQ(rows[1].camera, "PortInUse");
    EXPECT_EQ(rows[1].portIndex, 1);
    EXPECT_EQ(rows[2].camera, "none");
    EXPECT_EQ(rows[2].baudRate, 9600);
    EXPECT_EQ(rows[3].camera, "COLOR-CAM");
    EXPECT_EQ(rows[3].baudRate, 38400);
    // A port in use is not identified: three identifications for four rows.
    EXPECT_EQ(m.Count("Identify"), 3u);
}

TEST(PortScan, PortZeroInUseStillListsTheFollowingPorts) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {0, 3u, {{-10003, "", 0}, {0, "B", 115200}, {0, "C", 115200}}};
    auto rows = ports::ScanPorts(settingsFor({"/l/libclserA.so"}), m.Factory());
    EXPECT_EQ(portTexts(rows), (std::vector<std::string>{"00", "01", "02"}));
    EXPECT_EQ(rows[0].camera, "PortInUse");
}

// Init returning -53 and a path missing from the machine, where the fake returns -51, each give an
// error row with that code. The next library is still scanned.
TEST(PortScan, FailedLibraryGetsAnErrorRowAndTheScanGoesOn) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {-53, std::nullopt, {}};
    m.libraries["/l/libclserC.so"] = {0, 1u, cameras(1)};
    // libclserB.so is not in the machine: it cannot be loaded (-51).
    auto rows =
        ports::ScanPorts(settingsFor({"/l/libclserA.so", "/l/libclserB.so", "/l/libclserC.so"}), m.Factory());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              (PortRow{RowKind::FailedLibrary, "-53", "libclserA.so", "Error", -3, -1, "/l/libclserA.so"}));
    EXPECT_EQ(rows[1],
              (PortRow{RowKind::FailedLibrary, "-51", "libclserB.so", "Error", -3, -1, "/l/libclserB.so"}));
    EXPECT_EQ(rows[2].library, "libclserC.so");
    EXPECT_EQ(rows[2].port, "00");
}

// Port 0 answering -10005 ends this library with no rows and no error row; libclserB.so is then
// scanned as usual.
TEST(PortScan, LibraryWhosePortZeroFailsListsNothingAndTheNextIsScanned) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {0, 2u, {{-10005, "", 0}, {0, "X", 0}}};
    m.libraries["/l/libclserB.so"] = {0, 1u, cameras(1, "B")};
    auto rows = ports::ScanPorts(settingsFor({"/l/libclserA.so", "/l/libclserB.so"}), m.Factory());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].library, "libclserB.so");
}

struct ComPortsCase {
    int comPorts;
    size_t deviceRows;
};
class ComPortsSetting : public ::testing::TestWithParam<ComPortsCase> {};

// Both 0 and 2 skip the devices entirely, and the Init count shows that no device is even opened.
TEST_P(ComPortsSetting, DevicesAreScannedOnlyWhenExactlyOne) {
    FakeMachine m;
    m.devices["/dev/ttyUSB0"] = {0, "TTY-CAM", 38400};
    auto rows = ports::ScanPorts(settingsFor({}, {"/dev/ttyUSB0"}, 5, GetParam().comPorts), m.Factory());
    EXPECT_EQ(rows.size(), GetParam().deviceRows);
    EXPECT_EQ(m.Count("Init /dev/ttyUSB0"), GetParam().deviceRows);
}
INSTANTIATE_TEST_SUITE_P(Scan, ComPortsSetting,
                         ::testing::Values(ComPortsCase{0, 0}, ComPortsCase{1, 1}, ComPortsCase{2, 0}));

TEST(PortScan, DeviceRowsFollowTheLibrariesAndFailedDevicesAreLeftOut) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {0, 1u, cameras(1, "LIB-CAM")};
    m.devices["/dev/ttyS0"] = {0, "", 9600};          // nothing answers: listed with an empty camera
    m.devices["/dev/ttyS1"] = {-61, "", 0};           // cannot be opened: no row
    // The fake keeps any Init result that is not negative as an opened device, so 70 still lists
    // it with its rate and model.
    m.devices["/dev/pts/7"] = {70, "TTY-CAM", 19200}; // opened, rate not detected: listed
    auto rows = ports::ScanPorts(settingsFor({"/l/libclserA.so"}, {"/dev/ttyS0", "/dev/ttyS1", "/dev/pts/7"}),
                                 m.Factory());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].library, "libclserA.so");
    // A device row has an empty library, index -1 and an empty path. Its camera is empty when
    // nothing answered, not "none".
    EXPECT_EQ(rows[1], (PortRow{RowKind::SerialDevice, "/dev/ttyS0", "", "", -1, 9600, ""}));
    EXPECT_EQ(rows[2], (PortRow{RowKind::SerialDevice, "/dev/pts/7", "", "TTY-CAM", -1, 19200, ""}));
}

// --- stepping ---------------------------------------------------------------------

TEST(PortScan, EachStepHandsOverAtMostOneRowAndTheLinkIsReleasedAtTheEnd) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {0, 3u, cameras(3)};
    // Init returning -52 gives libclserB.so an error row between the library ports and the device.
    m.libraries["/l/libclserB.so"] = {-52, std::nullopt, {}};
    m.devices["/dev/ttyS0"] = {0, "T", 9600};
    std::vector<std::string> seen;
    ports::PortScanner scanner(settingsFor({"/l/libclserA.so", "/l/libclserB.so"}, {"/dev/ttyS0"}),
                               m.Factory(),
                               [&](const PortRow& r) { seen.push_back(r.library + ":" + r.port); });
    EXPECT_EQ(m.probesMade, 0); // nothing is opened before the first step
    // Every call to Step is counted, including the last one that returns false.
    size_t steps = 0;
    while (true) {
        const size_t before = seen.size();
        const bool more = scanner.Step();
        ++steps;
        EXPECT_LE(seen.size(), before + 1);
        if (!more) break;
        // While the scan goes on, exactly one probe exists, so the scanner keeps reusing a single
        // link between steps.
        EXPECT_EQ(m.probesAlive, 1);
    }
    EXPECT_TRUE(scanner.Finished());
    EXPECT_EQ(seen, (std::vector<std::string>{"libclserA.so:00", "libclserA.so:01", "libclserA.so:02",
                                              "libclserB.so:-52", ":/dev/ttyS0"}));
    EXPECT_EQ(steps, 6u);       // opening libclserA.so with its port 0 is a step of its own
    EXPECT_EQ(m.probesMade, 1); // one temporary link for the whole scan
    EXPECT_EQ(m.probesAlive, 0);
    // Step stays false after the scan has finished.
    EXPECT_FALSE(scanner.Step());
}

// Destroying the scanner after two steps must close the link, so "Close" is the last call, and
// must destroy the probe.
TEST(PortScan, AScannerDroppedMidwayClosesAndReleasesItsLink) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {0, 5u, cameras(5)};
    {
        ports::PortScanner scanner(settingsFor({"/l/libclserA.so"}), m.Factory());
        ASSERT_TRUE(scanner.Step());
        ASSERT_TRUE(scanner.Step());
        EXPECT_EQ(m.probesAlive, 1);
    }
    EXPECT_EQ(m.probesAlive, 0);
    EXPECT_EQ(m.calls.back(), "Close");
}

TEST(PortScan, NoLinkToProbeWithEndsTheScanWithoutRows) {
    // The factory returns no probe, so the first Step ends the scan. An empty factory given to
    // ScanPorts must also give no rows.
    ports::PortScanner scanner(settingsFor({"/l/libclserA.so"}),
                               [] { return std::unique_ptr<ports::PortProbe>(); });
    EXPECT_FALSE(scanner.Step());
    EXPECT_TRUE(scanner.Rows().empty());
    EXPECT_TRUE(ports::ScanPorts(settingsFor({"/l/libclserA.so"}), {}).empty());
}

TEST(PortScan, NothingToScanFinishesWithoutMakingALink) {
    FakeMachine m;
    // With no libraries and comPorts 0 there is nothing to scan, so the scanner counts as finished
    // as soon as it is built, and no probe is ever made.
    ports::PortScanner scanner(settingsFor({}, {"/dev/ttyS0"}, 5, 0), m.Factory());
    EXPECT_TRUE(scanner.Finished());
    EXPECT_FALSE(scanner.Step());
    EXPECT_EQ(m.probesMade, 0);
}

// --- log records ------------------------------------------------------------------

class PortScanLog : public ::testing::Test {
protected:
    // The log file goes into a temporary folder, so the text read back holds only this test's
    // records.
    void SetUp() override { ASSERT_TRUE(kl::KLInitOwnLogW("Tessel", m_dir.path().toStdString() + "/")); }
    void TearDown() override { kl::KLCloseOwnLog(); }
    std::string logText() {
        // The log is closed before the file is read back. TearDown closes it again at the end of
        // the test.
        kl::KLCloseOwnLog();
        std::ifstream in(m_dir.path().toStdString() + "/Tessel.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    QTemporaryDir m_dir;
};

TEST_F(PortScanLog, RecordsFollowTheScanAtDebugLevelOne) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {0, 2u, {{0, "MONO-CAM", 115200}, {-10003, "", 0}}};
    m.devices["/dev/ttyS0"] = {0, "TTY-CAM", 9600};
    auto s = settingsFor({"/l/libclserA.so", "/l/libclserB.so"}, {"/dev/ttyS0"});
    // At verbosity 1 each step of the scan leaves a record; libclserB.so is missing from the
    // machine, so its Init gives -51.
    s.verbosity = 1;
    ports::ScanPorts(s, m.Factory());
    const std::string log = logText();
    // The hex form is -51 as a 32-bit two's complement: 51 is 0x33, so -51 is 0xffffffcd.
    for (const char* line : {"ReInit - /l/libclserA.so", "Initialized </l/libclserA.so> with error = 0 0x0",
                             "Collect available Ports", "before CheckConnectedCamera()",
                             "00:libclserA MONO-CAM", "01:libclserA PortInUse", "available Ports number = 2",
                             "Initialized </l/libclserB.so> with error = -51 0xffffffcd",
                             " -51 = dll not found", "/dev/ttyS0 --- TTY-CAM", "CPortSelector::OnInitDialog"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Port probe results need debug level 3.
    EXPECT_EQ(log.find("CheckPort(0) return"), std::string::npos);
}

TEST_F(PortScanLog, NothingIsWrittenAtDebugLevelZero) {
    FakeMachine m;
    m.libraries["/l/libclserA.so"] = {0, 1u, cameras(1)};
    // settingsFor leaves verbosity at its default, and at that level no record is expected, not
    // even "ReInit".
    ports::ScanPorts(settingsFor({"/l/libclserA.so"}), m.Factory());
    EXPECT_EQ(logText().find("ReInit"), std::string::npos);
}

// --- the choice -----------------------------------------------------------------

class PortChoiceTest : public ::testing::Test {
protected:
    // An empty file is created at the library path so that the choice finds the library on disk.
    // The fake library is keyed by that same path: port 0 gives A, port 1 gives B at 57600, and
    // port 2 answers -10003.
    void SetUp() override {
        m_library = m_dir.path().toStdString() + "/libclserA.so";
        QFile f(QString::fromStdString(m_library));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        m.libraries[m_library] = {0, 3u, {{0, "A", 115200}, {0, "B", 57600}, {-10003, "", 0}}};
    }
    PortRow libraryRow(int port, int baud) {
        // The port text is "0" + n, which matches the scan's two-digit form for single-digit ports
        // only. The camera is always "B".
        return {RowKind::LibraryPort, "0" + std::to_string(port), "libclserA.so", "B", port, baud, m_library};
    }
    QTemporaryDir m_dir;
    std::string m_library;
    FakeMachine m;
    // The preset has no port and a rate of 4800, so each test can see which fields TakeChoice
    // overwrote.
    ports::PortChoice m_choice{"", ports::kNoChoice, 4800};
};

TEST_F(PortChoiceTest, LibraryRowGivesThePathThePortAndTheScannedRate) {
    EXPECT_EQ(ports::TakeChoice(libraryRow(1, 57600), 1, m.Factory(), m_choice, 0),
              ports::ChoiceStatus::Taken);
    EXPECT_EQ(m_choice.portName, m_library);
    EXPECT_EQ(m_choice.portIndex, 1);
    EXPECT_EQ(m_choice.baudRate, 57600);
    EXPECT_TRUE(m_choice.IsChoice());
    // The port was checked on a link of its own, which is gone again.
    EXPECT_EQ(m.Count("CheckPort 1"), 1u);
    EXPECT_EQ(m.probesAlive, 0);
}

TEST_F(PortChoiceTest, RowsWithoutALibraryGiveTheirPortTextAndIndexZero) {
    struct Case {
        PortRow row;
        std::string portName;
    } cases[] = {
        {{RowKind::SerialDevice, "/dev/pts/4", "", "TTY-CAM", -1, 9600, ""}, "/dev/pts/4"},
        {{RowKind::FailedLibrary, "-51", "libclserX.so", "Error", -3, -1, "/gone/libclserX.so"}, "-51"},
        {{RowKind::SerialDevice, "Not Detected", "", "", -1, 0, ""}, "Not Detected"},
    };
    // A device row, an error row and a row that has no port each give their port text and index 0,
    // keep the preset rate, and never make a probe.
    for (const Case& c : cases) {
        ports::PortChoice choice{"", ports::kNoChoice, 4800};
        EXPECT_EQ(ports::TakeChoice(c.row, 0, m.Factory(), choice, 0), ports::ChoiceStatus::Taken);
        EXPECT_EQ(choice.portName, c.portName);
        EXPECT_EQ(choice.portIndex, 0);
        EXPECT_EQ(choice.baudRate, 4800) << "only library rows set the rate";
    }
    EXPECT_EQ(m.probesMade, 0);
}

TEST_F(PortChoiceTest, LibraryRemovedSinceTheScanKeepsThePreset) {
    // The file that SetUp created is deleted, so the choice sees the library as gone before making
    // any probe.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(m_library)));
    EXPECT_EQ(ports::TakeChoice(libraryRow(1, 57600), 1, m.Factory(), m_choice, 0),
              ports::ChoiceStatus::LibraryMissing);
    EXPECT_EQ(m_choice.portIndex, ports::kNoChoice);
    EXPECT_TRUE(m_choice.portName.empty());
    EXPECT_FALSE(m_choice.IsChoice());
    EXPECT_EQ(m.probesMade, 0);
}

TEST_F(PortChoiceTest, PortThatNoLongerOpensKeepsThePresetAndTellsTheCode) {
    int code = 0;
    // Port 2 answers -10003. The choice reports PortFailed, hands the code back through the
    // optional pointer, keeps the preset and releases its probe.
    EXPECT_EQ(ports::TakeChoice(libraryRow(2, 0), 2, m.Factory(), m_choice, 0, &code),
              ports::ChoiceStatus::PortFailed);
    EXPECT_EQ(code, -10003);
    EXPECT_EQ(m_choice.portIndex, ports::kNoChoice);
    EXPECT_EQ(m.probesAlive, 0);
}

// --- remembered selection ------------------------------------------------------------

TEST(PortSelection, RememberedRowIsPreselectedAfterARescan) {
    // TempDataHome and the profile path keep the remembered selection out of the real user
    // profile.
    TempDataHome home;
    CreateUserFolder();
    Profile::SetPath(home.IniPath());
    const std::vector<PortRow> rows = {
        {RowKind::FailedLibrary, "-51", "libclserX.so", "Error", -3, -1, "/l/libclserX.so"},
        {RowKind::LibraryPort, "00", "libclserA.so", "PortInUse", 0, 0, "/l/libclserA.so"},
        {RowKind::LibraryPort, "01", "libclserA.so", "B", 1, 115200, "/l/libclserA.so"},
        {RowKind::SerialDevice, "/dev/pts/3", "", "T", -1, 9600, ""},
    };
    // Nothing remembered: the first row where a camera answered.
    EXPECT_EQ(ports::PreselectedRow(rows, ports::RememberedSelection()), 2);
    // Remembering the device row moves the preselection to it, even though row 2 also has a
    // camera.
    ports::RememberSelection(rows[3]);
    EXPECT_EQ(ports::PreselectedRow(rows, ports::RememberedSelection()), 3);
    ports::RememberSelection(rows[1]);
    EXPECT_EQ(ports::PreselectedRow(rows, ports::RememberedSelection()), 1);
    ports::RememberSelection(rows[0]); // a failed library is not remembered
    EXPECT_EQ(ports::PreselectedRow(rows, ports::RememberedSelection()), 1);
    // A remembered row that is gone: a camera row, else the first port, else the first row.
    EXPECT_EQ(ports::PreselectedRow({rows[0], rows[2]}, ports::RememberedSelection()), 1);
    EXPECT_EQ(ports::PreselectedRow({rows[0], rows[0]}, ports::RememberedSelection()), 0);
    // Changing the port text stops this row from matching the remembered one, and clearing the
    // camera means no row has a camera. The fallback must then pick the first port, at index 1.
    PortRow silent = rows[3];
    silent.camera = "";
    silent.port = "/dev/ttyS0";
    EXPECT_EQ(ports::PreselectedRow({rows[0], silent}, ports::RememberedSelection()), 1);
    // An empty list gives -1.
    EXPECT_EQ(ports::PreselectedRow({}, ports::RememberedSelection()), -1);
}

} // namespace
} // namespace tessel::test
