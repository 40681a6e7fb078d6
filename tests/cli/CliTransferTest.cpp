// tessel-cli's flash commands against tessel-camsim: an upload with its
// journal and progress bar, an upload cut off by a camera that falls silent,
// files the upload refuses, the defect map read back, and the service
// commands of the defect map area with the profile's "Factory" rule.
#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

using Args = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A lookup table of 4096 entries: 64 pages.
std::string lookupTable() {
    std::string text = ":Table\r\n";
    for (int i = 0; i < 4096; ++i) text += std::to_string(i) + "," + std::to_string(4095 - i) + "\r\n";
    return text;
}

class CliTransferTest : public ::testing::Test {
protected:
    std::string TempPath(const std::string& name) const {
        return m_tmp.filePath(QString::fromStdString(name)).toStdString();
    }
    CliResult Expect(int exit, const std::string& port, const Args& more, const CliRun& run = {}) {
        Args args = {"--port", port};
        args.insert(args.end(), more.begin(), more.end());
        CliResult r = RunCli(args, run);
        EXPECT_EQ(r.exit, exit) << ::testing::PrintToString(args) << "\nstdout:\n"
                                << r.out << "\nstderr:\n"
                                << r.err;
        return r;
    }
    void SetUp() override { WriteTestProfile(m_home.IniPath()); }
    void EnableFactory() { WriteTestProfile(m_home.IniPath(), "Factory=1\n"); }

    TempDataHome m_home;
    QTemporaryDir m_tmp;
};

TEST_F(CliTransferTest, UploadPrintsTheJournalAndDrawsTheBarOnATerminal) {
    const CamSim tty({"--baud", "115200"});
    const std::string lut = TempPath("gamma.lut");
    WriteFile(lut, lookupTable());
    CliRun run;
    run.stderrTerminal = true;
    const CliResult r = Expect(0, tty.Path(), {"upload", "lut1", lut}, run);
    // On a loaded machine a page may need a second try ("written with errorCode"
    // and the same page again); the journal still opens and ends the same way.
    EXPECT_TRUE(r.out.starts_with("Erase sectors before programming\nSector# 0x03 erased\n")) << r.out;
    EXPECT_TRUE(r.out.ends_with("Page <64> from <64> written \nDone!\n")) << r.out;
    // The bar is redrawn in place and ends full.
    EXPECT_TRUE(contains(r.err, "\r[")) << r.err;
    EXPECT_TRUE(contains(r.err, "\r[##############################] 100%  16.00KB/16.00KB")) << r.err;
    // A message goes on a line of its own, not behind the bar.
    EXPECT_TRUE(contains(r.err, "\r\033[Ktessel-cli: Note: After uploading")) << r.err;
    EXPECT_TRUE(contains(r.err, "a soft reset or power cycle is necessary")) << r.err;

    // Without a terminal on standard error there is no bar; --json keeps the journal.
    const CliResult json = Expect(0, tty.Path(), {"--json", "upload", "lut2", lut});
    EXPECT_FALSE(contains(json.err, "\r[")) << json.err;
    const QJsonObject o = json.Json();
    EXPECT_TRUE(o["completed"].toBool());
    const QJsonArray journal = o["journal"].toArray();
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_EQ(journal.last().toString(), "Done!");
    EXPECT_TRUE(journal.contains(QString("Sector# 0x04 erased")));
}

TEST_F(CliTransferTest, AnUploadCutOffByASilentCameraEndsWithTheJournalsCause) {
    // The cable is pulled some pages into the table, after the connection's few bytes.
    const CamSim tty({"--baud", "115200", "--fault", "disconnect=3000"});
    const std::string lut = TempPath("gamma.lut");
    WriteFile(lut, lookupTable());
    const CliResult r = Expect(4, tty.Path(), {"--json", "upload", "lut1", lut});
    const std::string line = r.ErrLines().empty() ? "" : r.ErrLines().back();
    EXPECT_TRUE(line.starts_with("tessel-cli: upload lut1 " + lut + " stopped: ")) << r.err;
    EXPECT_TRUE(contains(line, "written with errorCode")) << line;
    EXPECT_TRUE(contains(line, "Lost connection. Operation aborted.")) << line;
    const QJsonObject o = r.Json();
    EXPECT_FALSE(o["completed"].toBool());
    EXPECT_EQ(o["error"].toObject()["cause"].toString(), "no-camera");
    EXPECT_EQ(o["journal"].toArray().last().toString(), "Lost connection. Operation aborted.");
}

TEST_F(CliTransferTest, FilesTheUploadRefuses) {
    const CamSim tty({"--baud", "115200"});
    const std::string lut = TempPath("gamma.lut");
    WriteFile(lut, lookupTable());
    const std::string firmware = TempPath("other-camera.rpd");
    WriteFile(firmware, std::string(1024, '\x55'));
    struct Case {
        Args args;
        int exit;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {{"upload", "dpm", lut}, 5, "File extension incorrected"},
        {{"upload", "lut1", TempPath("missing.lut")}, 5, "does not exist"},
        {{"upload", "fw", firmware}, 5, "Incorrect camera type"},
        {{"upload", "png", lut}, 2, "no upload type 'png'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliResult r = Expect(c.exit, tty.Path(), c.args);
        EXPECT_TRUE(contains(r.ErrLines().empty() ? "" : r.err, c.cause)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// The Download Terminal offers flat-field tables only to a camera that has
// flat-field correction; the command line refuses them the same way.
TEST_F(CliTransferTest, FlatFieldTablesOnlyForACameraWithFlatFieldCorrection) {
    const std::string ffc = TempPath("flat.ffc");
    WriteFile(ffc, ":FFC_X\r\n0,100\r\n1,101\r\n");
    const CamSim without({"--model", "sdi", "--baud", "115200"});
    const CliResult r = Expect(1, without.Path(), {"upload", "ffc", ffc});
    EXPECT_TRUE(contains(r.err, "takes no ffc file: it has no flat-field correction")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out; // nothing was erased or written
}

TEST_F(CliTransferTest, DefectMapReadBackAndTheServiceCommands) {
    const CamSim tty({"--baud", "115200"});
    // The set named by "pixels.": only its .dpm exists; --yes goes on without the others.
    const std::string set = TempPath("pixels.dpm");
    WriteFile(set, ":Table\r\n5,10\r\n6,10\r\n100,200\r\n");
    const CliResult refused = Expect(6, tty.Path(), {"upload", "combined", set});
    EXPECT_TRUE(contains(refused.err, "Can not find files:")) << refused.err;
    Expect(0, tty.Path(), {"upload", "combined", set, "--yes"});

    EXPECT_EQ(Expect(0, tty.Path(), {"read-map", "dead"}).out, "5,10\n6,10\n100,200\n");
    const std::string file = TempPath("read.dpm");
    EXPECT_EQ(Expect(0, tty.Path(), {"read-map", "dead", file}).out, "Wrote 3 dead pixels to " + file + "\n");
    EXPECT_EQ(ReadFile(file), ":Table\r\n5,10\r\n6,10\r\n100,200\r\n");
    // A file that exists is replaced only when the operator agrees.
    WriteFile(file, ":Table\r\n7,7\r\n");
    const CliResult kept = Expect(6, tty.Path(), {"read-map", "dead", file});
    EXPECT_TRUE(contains(kept.err, file + " exists: give --yes to replace it")) << kept.err;
    EXPECT_EQ(ReadFile(file), ":Table\r\n7,7\r\n");
    Expect(0, tty.Path(), {"read-map", "dead", file, "--yes"});
    EXPECT_EQ(ReadFile(file), ":Table\r\n5,10\r\n6,10\r\n100,200\r\n");
    const QJsonObject hot = Expect(0, tty.Path(), {"--json", "read-map", "hot"}).Json();
    EXPECT_EQ(hot["map"].toString(), "hot");
    EXPECT_TRUE(hot["pixels"].toArray().isEmpty());

    // Erasing the area takes the "Factory" key, as the window's button does.
    for (const char* command : {"erase-dpm-ffc", "zero-dpm-ffc"}) {
        const CliResult r = Expect(6, tty.Path(), {command});
        EXPECT_TRUE(contains(r.err, "set Factory=1 in section [Communications]")) << r.err;
    }
    EXPECT_EQ(Expect(0, tty.Path(), {"read-map", "dead"}).out, "5,10\n6,10\n100,200\n");
    EnableFactory();
    const CliResult erased = Expect(0, tty.Path(), {"erase-dpm-ffc"});
    EXPECT_EQ(erased.out, "Erase sectors before programming\nSector# 0x05 erased\nDone!\n");
    EXPECT_EQ(Expect(0, tty.Path(), {"read-map", "dead"}).out, "");
    const CliResult zeroed = Expect(0, tty.Path(), {"zero-dpm-ffc"});
    EXPECT_TRUE(contains(zeroed.out, "Page <178> from <178> written")) << zeroed.out;
    EXPECT_EQ(Expect(0, tty.Path(), {"read-map", "dead"}).out, "");
}

} // namespace
} // namespace tessel::test
