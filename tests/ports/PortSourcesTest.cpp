// Where the scan looks: library folders and names, serial devices, extra ports,
// and the settings a scan takes from the profile.
#include "ports/PortSources.h"
#include "base/Profile.h"
#include "ports/PortScan.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessel::test {
namespace {

// Creates any missing parent folders first, so callers can name files in folders that do not exist
// yet; a failed open fails the test, but the ASSERT returns only from this helper.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The table expects a match for a "clser" name, with or without a leading "lib" and in any letter
// case, ending exactly in ".so". The clserial and clallserial dispatcher names are refused in
// every case, as are versioned or longer suffixes, any text before "lib", and the empty name.
TEST(LibraryNames, MakersLibrariesMatchAndDispatchersDoNot) {
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"libclsersim.so", true},    {"clserfoo.so", true},          {"libCLSERmaker.so", true},
        {"CLSERX.SO", true},         {"libclserial.so", false},      {"clserial.so", false},
        {"CLSERIAL.SO", false},      {"libclallserial.so", false},   {"clallserial.so", false},
        {"libclsersim.so.1", false}, {"libclsersim.so.conf", false}, {"libfoo.so", false},
        {"mylibclser.so", false},    {"libclser.txt", false},        {"", false},
    };
    // Streaming the name labels each failing row, since every row runs in the one test.
    for (const Case& c : cases) EXPECT_EQ(ports::IsSerialLibraryName(c.name), c.matches) << c.name;
}

// Empty entries, "relative" and "./here" are dropped and the absolute folders keep their order.
// The package folder comes from the executable folder's parent, so "/tmp/root/usr/bin" gives
// "/tmp/root/usr/lib/tessel/sim".
TEST(LibraryFolders, SearchPathFoldersThenTheExecutablesThenThePackagesNeverRelative) {
    EXPECT_EQ(ports::LibraryFolders("/opt/a::relative:./here:/opt/b:", "/usr/bin"),
              (std::vector<std::string>{"/opt/a", "/opt/b", "/usr/bin", "/usr/lib/tessel/sim"}));
    EXPECT_EQ(ports::LibraryFolders("", "/usr/bin"),
              (std::vector<std::string>{"/usr/bin", "/usr/lib/tessel/sim"}));
    EXPECT_EQ(ports::LibraryFolders("", "/tmp/root/usr/bin"),
              (std::vector<std::string>{"/tmp/root/usr/bin", "/tmp/root/usr/lib/tessel/sim"}));
}

TEST(LibraryFolders, ExecutableFolderIsTheTestsOwn) {
    EXPECT_EQ(ports::ExecutableFolder(), BinDir());
}

// Folder a is listed twice and a missing folder is added. The expected list still has each of a's
// libraries once, and nothing from the missing folder.
TEST(FindSerialLibraries, FolderByFolderSortedAndEachFileOnce) {
    QTemporaryDir dir;
    const QString a = dir.path() + "/a", b = dir.path() + "/b";
    for (const char* name : {"libclserZ.so", "libclserB.so", "clserA.so", "libclserial.so", "libfoo.so",
                             "libclserB.so.conf", "readme.txt"})
        touch(a + '/' + name);
    // Folder b also holds a folder with a library's name and a link to a's libclserZ.so. Neither
    // appears in the expected list, which has only b's libclserA.so.
    touch(b + "/libclserA.so");
    QDir().mkpath(b + "/libclserDir.so"); // a folder is not a library
    // On Unix QFile::link makes a symbolic link; the assertion stops the test if it could not be
    // made, because the expectation below counts on it.
    ASSERT_TRUE(QFile::link(a + "/libclserZ.so", b + "/libclserLink.so"));
    const std::string as = a.toStdString(), bs = b.toStdString();
    // Within a folder, results are in plain character order, so "clserA.so" comes before
    // "libclserB.so". Folders stay in the order given, which is why a's three libraries come
    // before b's one.
    EXPECT_EQ(ports::FindSerialLibraries({as, bs, as, dir.path().toStdString() + "/missing"}),
              (std::vector<std::string>{as + "/clserA.so", as + "/libclserB.so", as + "/libclserZ.so",
                                        bs + "/libclserA.so"}));
}

// A name counts only when its sys entry has a "device" file and a node of the same name exists
// under dev. tty0 and ptmx have no "device", and ttyUSB0 has no node. Numbers are compared by
// value, so ttyS2 comes before ttyS10, and ttyACM1 comes before both.
TEST(FindSerialDevices, DevicesWithHardwareInNaturalOrder) {
    QTemporaryDir dir;
    const QString sys = dir.path() + "/sys", dev = dir.path() + "/dev";
    for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyUSB0", "ttyACM1"})
        touch(sys + '/' + name + "/device");
    QDir().mkpath(sys + "/tty0"); // no device entry: a virtual terminal
    QDir().mkpath(sys + "/ptmx");
    for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyACM1", "tty0"}) touch(dev + '/' + name);
    // ttyUSB0 has no node under the device folder: left out.
    const std::string d = dev.toStdString();
    EXPECT_EQ(ports::FindSerialDevices(sys.toStdString(), d),
              (std::vector<std::string>{d + "/ttyACM1", d + "/ttyS0", d + "/ttyS2", d + "/ttyS10"}));
    // A sys folder that does not exist gives an empty list rather than a failure.
    EXPECT_TRUE(ports::FindSerialDevices(dir.path().toStdString() + "/nothing", d).empty());
}

// Semicolons, commas, blanks and tabs all separate entries, and empty entries vanish. The repeated
// "/dev/pts/3" in the first row appears once, and "ttyUSB1" comes back as "/dev/ttyUSB1".
TEST(ExtraPorts, ListIsSplitTrimmedAndBareNamesAreDevices) {
    const std::vector<std::string> both{"/dev/pts/3", "/dev/ttyUSB1"};
    const struct {
        const char* list;
        std::vector<std::string> ports;
    } cases[] = {
        {" /dev/pts/3 ; ttyUSB1;;/dev/pts/3; ", both}, // the quoted form the program writes
        {"/dev/pts/3,ttyUSB1", both},
        {"/dev/pts/3, ttyUSB1 ,", both},
        {"/dev/pts/3 ttyUSB1", both},
        {"/dev/pts/3\tttyUSB1", both},
        {"", {}},
        {" ; , ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ports::ParseExtraPorts(c.list), c.ports) << c.list;
}

// Each test gets a private per-user folder and profile, and CLSERIALPATH points at a temporary
// folder holding one library. TearDown puts the variable back as it was.
class ScanSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateUserFolder();
        Profile::SetPath(m_home.IniPath());
        // The previous value is kept only when the variable was set, so TearDown unsets a variable
        // that did not exist before the test.
        if (const char* p = std::getenv("CLSERIALPATH")) m_previous = p;
        ::setenv("CLSERIALPATH", m_libs.path().toLocal8Bit().constData(), 1);
        // Search-path folders come before the executable's and the package's folders, so this
        // library is the first entry of the scan's library list.
        touch(m_libs.path() + "/libclserA.so");
    }
    void TearDown() override {
        if (m_previous)
            ::setenv("CLSERIALPATH", m_previous->c_str(), 1);
        else
            ::unsetenv("CLSERIALPATH");
    }
    TempDataHome m_home;
    QTemporaryDir m_libs;
    std::optional<std::string> m_previous;
};

TEST_F(ScanSettingsTest, DefaultsWithoutProfileKeys) {
    ports::ScanSettings s = ports::CurrentScanSettings();
    EXPECT_EQ(s.lastPort, 5);
    EXPECT_EQ(s.comPorts, 1);
    EXPECT_EQ(s.verbosity, 0);
    ASSERT_FALSE(s.libraries.empty());
    EXPECT_EQ(s.libraries.front(), m_libs.path().toStdString() + "/libclserA.so");
}

// "Debug" in LastConfig feeds the verbosity. The bare "ttyUSB7" comes back under /dev.
TEST_F(ScanSettingsTest, ProfileKeysAreRead) {
    Profile::WriteInt("Communications", "Last Port", 12);
    Profile::WriteInt("LastConfig", "Debug", 3);
    Profile::WriteString("Communications", "ExtraPorts", "/dev/pts/9;ttyUSB7");
    ports::ScanSettings s = ports::CurrentScanSettings();
    EXPECT_EQ(s.lastPort, 12);
    EXPECT_EQ(s.verbosity, 3);
    ASSERT_GE(s.serialPorts.size(), 2u);
    // The extra ports come after the kernel's devices.
    EXPECT_EQ(s.serialPorts[s.serialPorts.size() - 2], "/dev/pts/9");
    EXPECT_EQ(s.serialPorts.back(), "/dev/ttyUSB7");

    // With COMPorts at 0 the serial list is empty, extra ports included.
    Profile::WriteInt("Communications", "COMPorts", 0);
    s = ports::CurrentScanSettings();
    EXPECT_EQ(s.comPorts, 0);
    EXPECT_TRUE(s.serialPorts.empty());
}

// The list as an operator writes it into the profile with an editor: commas
// (which the profile reader would otherwise turn into a list) and blanks.
TEST_F(ScanSettingsTest, HandWrittenExtraPortsAreAllRead) {
    // Each pass truncates the profile and writes one section with one line, so no earlier form is
    // left in the file for the next read.
    for (const char* line : {"ExtraPorts=/dev/pts/9, ttyUSB7", "ExtraPorts=/dev/pts/9,ttyUSB7,",
                             "ExtraPorts = /dev/pts/9 ttyUSB7", "ExtraPorts=\"/dev/pts/9;ttyUSB7\""}) {
        QFile ini(QString::fromStdString(m_home.IniPath()));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("[Communications]\n") + line + "\n");
        // Closing first makes the written bytes reach the file before the settings are read from
        // it.
        ini.close();
        const ports::ScanSettings s = ports::CurrentScanSettings();
        ASSERT_GE(s.serialPorts.size(), 2u) << line;
        EXPECT_EQ(s.serialPorts[s.serialPorts.size() - 2], "/dev/pts/9") << line;
        EXPECT_EQ(s.serialPorts.back(), "/dev/ttyUSB7") << line;
    }
}

} // namespace
} // namespace tessel::test
