// verify and diff through the built tessel-cli, against tessel-camsim: the
// camera proven to hold a register file, the one parameter changed since
// named, register files compared with each other and with the camera.
#include "tests/cli/CliFixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

// The names of the differences of a --json result.
std::vector<std::string> Names(const CliResult& r) {
    std::vector<std::string> names;
    for (const QJsonValue& v : r.Json()["differences"].toArray())
        names.push_back(v.toObject()["name"].toString().toStdString());
    return names;
}

using CliCompareTest = CliTest;

TEST_F(CliCompareTest, VerifyPassesAfterLoadingAFileAndNamesTheOneParameterChangedSince) {
    const CamSim tty({"--baud", "115200"});
    auto run = [&](int exit, const Args& args) { return ExpectOn(tty.Path(), exit, args); };
    const std::string rgs = TempPath("approved.rgs");
    run(0, {"set", "TestMode", "3", "Depth", "2"});
    run(0, {"save-rgs", rgs});
    run(0, {"set", "TestMode", "0", "Depth", "1"}); // the camera drifts from the file...
    EXPECT_EQ(Names(run(1, {"--json", "verify", rgs})), (std::vector<std::string>{"Depth", "TestMode"}));
    run(0, {"load-rgs", rgs}); // ...and is configured again
    const CliResult ok = run(0, {"verify", rgs});
    EXPECT_TRUE(contains(ok.out, "The camera holds every value of " + rgs)) << ok.out;

    run(0, {"set", "TestMode", "5"});
    const CliResult changed = run(1, {"verify", rgs});
    EXPECT_EQ(changed.out, "TestMode: file 3 (White), camera 5 (Vertical Ramp)\n");
    EXPECT_TRUE(contains(changed.err, "1 parameter of " + rgs + " differs from the camera")) << changed.err;
    const CliResult json = run(1, {"--json", "verify", rgs});
    const QJsonArray list = json.Json()["differences"].toArray();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject d = list[0].toObject();
    EXPECT_EQ(d["name"].toString(), "TestMode");
    EXPECT_EQ(d["address"].toString(), "0x012C");
    EXPECT_EQ(d["fileValue"].toInt(), 3);
    EXPECT_EQ(d["cameraValue"].toInt(), 5);
    EXPECT_EQ(d["camera"].toString(), "5 (Vertical Ramp)");
    EXPECT_FALSE(json.Json()["match"].toBool());

    // diff against the camera reads what the file writes; the file against itself is empty.
    EXPECT_EQ(run(1, {"diff", rgs, "camera"}).out, "TestMode: a 3 (White), b 5 (Vertical Ramp)\n");
    EXPECT_EQ(run(1, {"diff", "camera", rgs}).out, "TestMode: a 5 (Vertical Ramp), b 3 (White)\n");
    EXPECT_EQ(run(0, {"diff", rgs, rgs}).out, "No differences\n");
}

TEST_F(CliCompareTest, DiffOfFilesNeedsNoCameraAndComparesOnlyTheFieldsTheyHold) {
    const std::string a = TempPath("a.rgs"), b = TempPath("b.rgs");
    // Bits outside Depth's field (mask 7) do not count; a register only one
    // file holds shows "-" on the other side; marker lines are not compared.
    WriteFile(a, "57 6014 5c3e91d7\r\n57 6034 00000001\r\n57 0100 00000002\r\n57 012C 00000003\r\n"
                 "57 0FF0 0000A001\r\n57 6034 00000000\r\n57 6014 00000000\r\n");
    WriteFile(b, "57 0100 00000012\n52 0104\n57 0114 00000000\n");
    const CliResult r = Expect(1, {"diff", a, b});
    // A register no parameter describes is compared whole, after the parameters.
    EXPECT_EQ(r.out, "EnableBlackLvl: a -, b off\nTestMode: a 3 (White), b -\n0x0FF0: a 0x0000A001, b -\n");
    const CliResult json = Expect(1, {"--json", "diff", a, b});
    EXPECT_EQ(Names(json), (std::vector<std::string>{"EnableBlackLvl", "TestMode", "0x0FF0"}));
    EXPECT_TRUE(json.Json()["differences"].toArray()[1].toObject()["bValue"].isNull());
    EXPECT_FALSE(json.Json()["differences"].toArray()[0].toObject()["bValue"].toBool(true));
    EXPECT_EQ(Expect(0, {"--json", "diff", a, a}).Json()["differences"].toArray().size(), 0);

    // A line that is no command is reported, not compared; a missing file ends with status 5.
    const std::string odd = TempPath("odd.rgs");
    WriteFile(odd, "57 0100 00000002\nhello\n");
    EXPECT_TRUE(contains(Expect(0, {"diff", odd, odd}).err, "line 2 is no register command"));
    EXPECT_TRUE(
        contains(Expect(5, {"diff", a, TempPath("missing.rgs")}).err, "cannot read the register file"));
}

TEST_F(CliCompareTest, AllRunsOnLibraryPortsAndPseudoTerminalsWithPrefixedLinesAndATable) {
    const CamSim tty({"--model", "color", "--baud", "115200"});
    WriteProfile("ExtraPorts=" + tty.Path() + "\n");
    const CliResult r = Expect(0, {"--all", "get", "TestMode"});
    for (const std::string& label :
         {std::string("libclsersim.so:0"), std::string("libclsersim.so:2"), tty.Path()})
        EXPECT_TRUE(contains(r.out, "[" + label + "] TestMode = 0 (Off)\n")) << label << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, "\nPORT ")) << r.out;
    EXPECT_TRUE(contains(r.out, "TKQ-S2100C-4003  S2100003  ok")) << r.out;
    EXPECT_TRUE(contains(r.out, "TKA-V2505C-3002  C2500002  ok")) << r.out;

    const QJsonObject json = Expect(0, {"--all", "--json", "info"}).Json();
    const QJsonArray ports = json["ports"].toArray();
    EXPECT_EQ(ports.size(), 4);
    for (const QJsonValue& v : ports) {
        const QJsonObject p = v.toObject();
        EXPECT_EQ(p["result"].toString(), "ok");
        EXPECT_EQ(p["output"].toObject()["serial"].toString(), p["serial"].toString());
    }

    // Commands that do not belong to one port, and --port beside --all, are refused.
    for (const Args& args :
         {Args{"--all", "ports"}, Args{"--all", "soft-reset"}, Args{"--all", "--port", tty.Path(), "info"}})
        EXPECT_EQ(RunCli(args).exit, 2) << ::testing::PrintToString(args);
}

} // namespace
} // namespace tessel::test
