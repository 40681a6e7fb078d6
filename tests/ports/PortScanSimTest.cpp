// The scan on real camera links: copies of the simulated camera's serial
// library under different names, each with its own configuration, a library
// file that cannot be loaded, and a camera served on a pseudo-terminal.
#include "tests/ports/SimPorts.h"

#include "base/Profile.h"
#include "ports/LinkProbe.h"
#include "ports/PortScan.h"
#include "ports/PortSources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace tessel::test {
namespace {

using ports::PortRow;
using ports::RowKind;

// A row where a camera answered may report any of these rates; the simulated camera's rate is not
// set by the tests, so rows are checked for membership in this set rather than for one exact
// value.
const std::set<int> kRates = {9600, 19200, 38400, 57600, 115200};

// Each test gets a fresh SimPorts and a link factory built over it, so libraries, terminals and
// operator messages from one test do not reach the next.
class PortScanSim : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs, and the simulator's own error
        // text is shown as the failure message.
        ASSERT_TRUE(m_sim.Ready()) << m_sim.Error();
        // The operator handed to the factory is the one the tests read back through
        // m_sim.Op().Count, which is how a loader message can be checked after a scan.
        m_factory = ports::LinkProbeFactory({m_sim.Document(), true, &m_sim.Op()});
    }
    // Libraries come only from the simulator's library folder, so a scan sees just what the test
    // added. comPorts is 0, so serial devices are skipped unless a test sets it to 1.
    ports::ScanSettings settings(int lastPort = 5) const {
        ports::ScanSettings s;
        s.libraries = ports::FindSerialLibraries({m_sim.LibraryFolder()});
        s.lastPort = lastPort;
        s.comPorts = 0;
        return s;
    }
    // A pointer to a string member of PortRow picks one column in row order; for example
    // &PortRow::port over the first test's rows gives {"00", "01", ..., "-51"}.
    static std::vector<std::string> column(const std::vector<PortRow>& rows, std::string PortRow::*field) {
        std::vector<std::string> out;
        for (const PortRow& r : rows) out.push_back(r.*field);
        return out;
    }

    SimPorts m_sim;
    ports::ProbeFactory m_factory;
};

TEST_F(PortScanSim, LibrariesAreListedUpToLastPortAndABrokenOneGetsAnErrorRow) {
    ASSERT_TRUE(m_sim.AddLibrary("libclserTwo.so", "ports = 2"));
    ASSERT_TRUE(m_sim.AddLibrary("libclserSixteen.so", "ports = 16"));
    ASSERT_TRUE(m_sim.AddBrokenLibrary("libclserbroken.so"));
    ASSERT_TRUE(m_sim.AddBrokenLibrary("libclserial.so")); // a dispatcher: never looked at

    const std::vector<PortRow> rows = ports::ScanPorts(settings(), m_factory);
    EXPECT_EQ(column(rows, &PortRow::library),
              (std::vector<std::string>{"libclserSixteen.so", "libclserSixteen.so", "libclserSixteen.so",
                                        "libclserSixteen.so", "libclserSixteen.so", "libclserTwo.so",
                                        "libclserTwo.so", "libclserbroken.so"}));
    EXPECT_EQ(column(rows, &PortRow::port),
              (std::vector<std::string>{"00", "01", "02", "03", "04", "00", "01", "-51"}));
    // The bound i + 1 < size leaves out the last row, which belongs to the broken library and is
    // checked as a whole below.
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].kind, RowKind::LibraryPort);
        EXPECT_FALSE(rows[i].camera.empty());
        EXPECT_NE(rows[i].camera, "none");
        EXPECT_TRUE(kRates.count(rows[i].baudRate)) << rows[i].baudRate;
    }
    // A library that fails to load gets one row: its load code as the port text, camera "Error",
    // index -3, rate -1 and its full path.
    EXPECT_EQ(rows.back(), (PortRow{RowKind::FailedLibrary, "-51", "libclserbroken.so", "Error", -3, -1,
                                    m_sim.LibraryFolder() + "/libclserbroken.so"}));
    // The loader's message reached the operator.
    EXPECT_EQ(m_sim.Op().Count("libclserbroken.so"), 1u);
}

// The configuration marks port 0 as in use and port 2 as silent. Port 0 must give "PortInUse",
// port 2 "none", and port 3 must still be probed and answer.
TEST_F(PortScanSim, PortInUseAndASilentPortAreListedAndTheScanGoesOn) {
    ASSERT_TRUE(m_sim.AddLibrary("libclserA.so", "ports = 4\nin-use = 0\nfault 2 = silent"));
    const std::vector<PortRow> rows = ports::ScanPorts(settings(), m_factory);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].camera, "PortInUse");
    EXPECT_NE(rows[1].camera, "none");
    EXPECT_EQ(rows[2].camera, "none");
    EXPECT_NE(rows[3].camera, "none");
    EXPECT_NE(rows[3].camera, "PortInUse");
}

TEST_F(PortScanSim, CameraOnAPseudoTerminalIsFoundAndChosen) {
    const std::string pty = m_sim.StartTtyCamera({"--model", "color"});
    ASSERT_FALSE(pty.empty()) << m_sim.Error();
    ports::ScanSettings s = settings();
    // comPorts = 1 is what enables the serial devices in this scan.
    s.comPorts = 1;
    s.serialPorts = {pty, "/dev/tessel-no-such-port"};
    int keptAlive = 0;
    s.keepAlive = [&] { ++keptAlive; };
    const std::vector<PortRow> rows = ports::ScanPorts(s, m_factory);
    EXPECT_GT(keptAlive, 0) << "the link's waits on the terminal reach the scan's keep-alive";
    // A terminal must give a SerialDevice row with no library and index -1, but choosing it below
    // gives index 0.
    ASSERT_EQ(rows.size(), 1u); // the port that cannot be opened gets no row
    EXPECT_EQ(rows[0].kind, RowKind::SerialDevice);
    EXPECT_EQ(rows[0].port, pty);
    EXPECT_EQ(rows[0].library, "");
    EXPECT_FALSE(rows[0].camera.empty());
    EXPECT_EQ(rows[0].portIndex, -1);
    EXPECT_TRUE(kRates.count(rows[0].baudRate)) << rows[0].baudRate;

    ports::PortChoice choice;
    EXPECT_EQ(ports::TakeChoice(rows[0], 0, m_factory, choice, 0), ports::ChoiceStatus::Taken);
    EXPECT_EQ(choice.portName, pty);
    EXPECT_EQ(choice.portIndex, 0);
}

// The choice probes the library again, so removing the file after the scan must make the choice
// fail and leave the PortChoice as it was.
TEST_F(PortScanSim, ChoiceChecksTheLibraryAgainAndCopesWithItsRemoval) {
    ASSERT_TRUE(m_sim.AddLibrary("libclserA.so", "ports = 2"));
    ASSERT_TRUE(m_sim.AddLibrary("libclserB.so", "ports = 1"));
    const std::vector<PortRow> rows = ports::ScanPorts(settings(), m_factory);
    ASSERT_EQ(rows.size(), 3u);

    ports::PortChoice choice;
    // Row 1 is libclserA.so port 01, because A sorts before B. The choice must give the full
    // library path and carry over the rate the scan found.
    EXPECT_EQ(ports::TakeChoice(rows[1], 1, m_factory, choice, 0), ports::ChoiceStatus::Taken);
    EXPECT_EQ(choice.portName, m_sim.LibraryFolder() + "/libclserA.so");
    EXPECT_EQ(choice.portIndex, 1);
    EXPECT_EQ(choice.baudRate, rows[1].baudRate);

    ASSERT_TRUE(m_sim.RemoveLibrary("libclserB.so"));
    ports::PortChoice untouched;
    EXPECT_EQ(ports::TakeChoice(rows[2], 2, m_factory, untouched, 0), ports::ChoiceStatus::LibraryMissing);
    EXPECT_EQ(untouched.portIndex, ports::kNoChoice);
    EXPECT_TRUE(untouched.portName.empty());
}

// The whole way from the environment and the profile: CLSERIALPATH, "COMPorts"
// and the extra ports.
TEST_F(PortScanSim, CurrentSettingsFindTheSearchPathLibrariesAndTheExtraPorts) {
    ASSERT_TRUE(m_sim.AddLibrary("libclserA.so", "ports = 1"));
    const std::string pty = m_sim.StartTtyCamera({});
    ASSERT_FALSE(pty.empty()) << m_sim.Error();
    // ScopedEnv sets CLSERIALPATH only for this test's scope, so CurrentScanSettings finds the
    // simulator's folder through the search path.
    ScopedEnv path("CLSERIALPATH", m_sim.LibraryFolder());
    Profile::WriteString("Communications", "ExtraPorts", pty);

    ports::ScanSettings s = ports::CurrentScanSettings();
    // Only the libraries and the extra port matter here; the machine's own
    // devices and the executable folder's library are not looked at.
    ASSERT_GE(s.libraries.size(), 1u);
    EXPECT_EQ(s.libraries.front(), m_sim.LibraryFolder() + "/libclserA.so");
    // Only the first library and the last extra port are kept, so whatever else the machine or the
    // executable folder provides cannot change the rows.
    s.libraries.resize(1);
    ASSERT_FALSE(s.serialPorts.empty());
    EXPECT_EQ(s.serialPorts.back(), pty);
    s.serialPorts = {s.serialPorts.back()};
    const std::vector<PortRow> rows = ports::ScanPorts(s, m_factory);
    EXPECT_EQ(column(rows, &PortRow::port), (std::vector<std::string>{"00", pty}));

    // A COMPorts value of 0 in the profile must leave the serial port list empty, extra ports
    // included.
    Profile::WriteInt("Communications", "COMPorts", 0);
    EXPECT_TRUE(ports::CurrentScanSettings().serialPorts.empty());
}

} // namespace
} // namespace tessel::test
