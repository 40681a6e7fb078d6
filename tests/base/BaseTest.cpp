// Per-user folder, profile defaults, log level checks, scope timer.
#include "base/Banner.h"
#include "base/Log.h"
#include "base/PerfCounter.h"
#include "base/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace tessel;

namespace {
std::string readFile(const std::string& path) {
    // A missing file yields an empty string, which the find checks below would then fail on.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(UserFolder, CreatedWithAllMissingLevels) {
    test::TempDataHome home;
    // The path is known before the folder exists; CreateUserFolder then makes every missing level
    // and returns the same path.
    EXPECT_EQ(UserFolderPath(), home.UserFolder());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.UserFolder())));
    EXPECT_EQ(CreateUserFolder(), home.UserFolder());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(home.UserFolder())));
}

TEST(UserFolder, RelativeXdgDataHomeFallsBackToHome) {
    test::TempDataHome home;
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_NE(UserFolderPath().find("/.local/share/Norvex/Tessel/"), std::string::npos);
}

TEST(Profile, EveryKeyHasItsDefaultWithoutAFile) {
    test::TempDataHome home;
    CreateUserFolder();
    Profile::SetPath(home.IniPath());
    struct Case {
        const char* section;
        const char* key;
        int value;
    } cases[] = {
        {"LastConfig", "Debug", 0},          {"LastConfig", "Animation", 0},
        {"LastConfig", "VidAmp", 1},         {"LastConfig", "Color", 1},
        {"LastConfig", "DisablePolling", 1}, {"LastConfig", "PollingTime", 2000},
        {"Communications", "Timeout", 50},   {"Communications", "CheckErrorDisabled", 1},
        {"Communications", "RIT", 20},       {"Communications", "RTTC", 30},
        {"Communications", "RTTM", 20},      {"Communications", "WTTC", 100},
        {"Communications", "WTTM", 100},     {"Communications", "BaudRate", 115200},
        {"Communications", "Factory", 0},    {"Communications", "Last Port", 5},
        {"Communications", "COMPorts", 1},
    };
    // Streaming the key names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(Profile::GetInt(c.section, c.key), c.value) << c.key;
    EXPECT_EQ(Profile::GetString("LastConfig", "RunApp"), "");
    EXPECT_EQ(Profile::GetString("LastConfig", "ExposurePos"), "");
    // A reader with its own default (the terminal reads error checking with 0).
    EXPECT_EQ(Profile::GetInt("Communications", "CheckErrorDisabled", 0), 0);
    // Reading creates nothing.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.IniPath())));
    // Every key of the table is listed once.
    for (size_t i = 0; i < kProfileKeyCount; ++i)
        EXPECT_EQ(FindProfileKey(kProfileKeys[i].section, kProfileKeys[i].key), &kProfileKeys[i]);
}

TEST(Profile, WritesReachTheFileAtOnce) {
    test::TempDataHome home;
    CreateUserFolder();
    Profile::SetPath(home.IniPath());
    // Each write is checked with an independent QSettings reader on the same file, so buffering
    // inside Profile would not pass.
    ASSERT_TRUE(Profile::WriteInt("Communications", "Last Port", 3));
    ASSERT_TRUE(Profile::WriteString("LastConfig", "ExposurePos", "1 10 20"));
    QSettings s(QString::fromStdString(home.IniPath()), QSettings::IniFormat);
    EXPECT_EQ(s.value("Communications/Last Port").toInt(), 3);
    EXPECT_EQ(Profile::GetInt("Communications", "Last Port"), 3);
    EXPECT_EQ(Profile::GetString("LastConfig", "ExposurePos"), "1 10 20");
    // A value that is not a number reads as the default.
    ASSERT_TRUE(Profile::WriteString("LastConfig", "PollingTime", "soon"));
    // "soon" is stored but reads back as the key's default 2000.
    EXPECT_EQ(Profile::GetInt("LastConfig", "PollingTime"), 2000);
    // Clearing the path keeps later tests from writing into this temporary file.
    Profile::SetPath({});
}

TEST(Profile, WithoutAProfileWritesAreDropped) {
    Profile::SetPath({});
    // With an empty path, writes return false and reads give the default.
    EXPECT_FALSE(Profile::WriteInt("LastConfig", "Debug", 2));
    EXPECT_EQ(Profile::GetInt("LastConfig", "Debug"), 0);
}

TEST(Log, BannerAndLevelCheck) {
    test::TempDataHome home;
    std::string folder = StartLogging();
    ASSERT_EQ(folder, home.UserFolder());
    // The level checks pin where records stop being needed: level 1 and 7 pass, level 8 does not.
    EXPECT_TRUE(kl::KLIsOwnLogRecordNeeded(1, 0));
    EXPECT_TRUE(kl::KLIsOwnLogRecordNeeded(7, 2));
    EXPECT_FALSE(kl::KLIsOwnLogRecordNeeded(8, 0));
    // A record that is not needed is never formatted: the argument would crash.
    KLOG(9, 0, "%s", reinterpret_cast<const char*>(1));
    KLOG(1, 1, "End SetDefault.");
    kl::KLCloseOwnLog();
    // After closing the log, no record is needed at any level.
    EXPECT_FALSE(kl::KLIsOwnLogRecordNeeded(1, 0));
    std::string log = readFile(folder + "Tessel.log");
    // The log starts with a banner built from VersionText. Records also carry their source file
    // name, checked below.
    EXPECT_NE(log.find("============  " + VersionText() + "  ==========="), std::string::npos) << log;
    EXPECT_NE(log.find("End SetDefault."), std::string::npos);
    EXPECT_NE(log.find("BaseTest.cpp"), std::string::npos);
    EXPECT_EQ(VersionText().rfind("Version ", 0), 0u);
}

TEST(PerfCounter, NestingAndLines) {
    test::TempDataHome home;
    StartLogging();
    PerfCounter::SetLinesEnabled(true);
    {
        PerfCounter outer("Outer", 10, "tag");
        // Nesting counts the counters currently running.
        EXPECT_EQ(PerfCounter::Nesting(), 1);
        {
            PerfCounter inner("Inner", 20, "");
            EXPECT_EQ(PerfCounter::Nesting(), 2);
            EXPECT_GE(inner.Stop(), 0.0);
            // Stop counts the timer down at once, and its destructor then leaves the count alone.
            EXPECT_EQ(PerfCounter::Nesting(), 1);
        } // a stopped timer is not counted down twice
        EXPECT_EQ(PerfCounter::Nesting(), 1);
    }
    EXPECT_EQ(PerfCounter::Nesting(), 0);
    kl::KLCloseOwnLog();
    std::string log = readFile(home.UserFolder() + "Tessel.log");
    EXPECT_NE(log.find("+PerfCounter["), std::string::npos);
    EXPECT_NE(log.find("\"Outer:10 tag\""), std::string::npos);
    // The inner counter's stop line is indented one tab deeper than the outer one's.
    EXPECT_NE(log.find("\t-PerfCounter["), std::string::npos); // the inner one is indented
    EXPECT_NE(log.find("=PerfCounter["), std::string::npos);
    EXPECT_NE(log.find("ms"), std::string::npos);
}

TEST(PerfCounter, LinesOnlyWhenSwitchedOn) {
    test::TempDataHome home;
    StartLogging();
    PerfCounter::SetLinesEnabled(false);
    {
        PerfCounter quiet("Quiet", 1, "");
        // With lines switched off, the timer still nests and measures; only its log lines are
        // suppressed.
        EXPECT_EQ(PerfCounter::Nesting(), 1); // still counted and measured
        EXPECT_GE(quiet.Stop(), 0.0);
    }
    PerfCounter::SetLinesEnabled(true);
    { PerfCounter heard("Heard", 2, ""); }
    PerfCounter::SetLinesEnabled(false);
    EXPECT_EQ(PerfCounter::Nesting(), 0);
    kl::KLCloseOwnLog();
    std::string log = readFile(home.UserFolder() + "Tessel.log");
    EXPECT_EQ(log.find("Quiet:1"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Heard:2 \""), std::string::npos) << log;
}
