// tessel-cli run as a program: help, refused command lines, ports and cameras
// that cannot be reached, and the camera commands against the simulated
// camera, in text and as JSON parsed back.
#include "tests/cli/CliFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

// A failure is one line on standard error naming the cause (and, for a wrong
// command line, the pointer to --help).
void ExpectErrorLine(const CliResult& r, const std::string& cause) {
    // Only the last line of standard error is checked for the prefix, because a usage error ends
    // with the "Try ..." pointer while other failures end with the "tessel-cli: " line. rfind(x,
    // 0) == 0 is a prefix test.
    const auto lines = r.ErrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("tessel-cli: ", 0) == 0 ||
                  lines.back().rfind("Try 'tessel-cli --help'", 0) == 0,
              true)
        << r.err;
    // The cause is searched in all of standard error, not just the last line, because for a usage
    // error it stands on the line before the pointer.
    EXPECT_TRUE(contains(r.err, cause)) << r.err;
}

// --- help and the command line --------------------------------------------------

TEST_F(CliTest, HelpListsEveryCommandAndEachCommandHasItsOwn) {
    // Help goes to standard output with nothing on standard error, and the run ends with status 0.
    const CliResult main = Expect(0, {"--help"});
    EXPECT_TRUE(main.out.starts_with("Usage: tessel-cli [OPTION]... COMMAND [ARGUMENT]...\n"));
    EXPECT_TRUE(main.err.empty());
    const Args commands = {"ports",      "info",     "get",           "set",          "list",     "raw",
                           "save-rgs",   "load-rgs", "dump",          "load-from",    "save-to",  "boot-from",
                           "soft-reset", "upload",   "erase-dpm-ffc", "zero-dpm-ffc", "read-map", "terminal"};
    // Each command must appear in the main help as an indented entry ("\n  name ") and must accept
    // its own --help, whose usage line names the command and points back to the main help.
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(contains(main.out, "\n  " + command + " ")) << main.out;
        const CliResult help = Expect(0, {command, "--help"});
        EXPECT_TRUE(help.out.starts_with("Usage: tessel-cli [OPTION]... " + command)) << help.out;
        EXPECT_TRUE(contains(help.out, "Run 'tessel-cli --help'")) << help.out;
        // The loop runs once over the whole help text, so any tab anywhere in it fails.
        for (const std::string& line : std::vector<std::string>{help.out}) EXPECT_FALSE(contains(line, "\t"));
    }
    for (const char* part : {"--port NAME", "--index N", "--baud RATE", "--camdef FILE", "--json",
                             "--verbose", "--yes", "Exit status:", "Tessel.ini"})
        EXPECT_TRUE(contains(main.out, part)) << part;
    // Only the major-version prefix of --version is checked.
    EXPECT_TRUE(Expect(0, {"--version"}).out.starts_with("tessel-cli 1."));
}

// Each of these lines is refused with status 2, prints nothing on standard output, and writes
// exactly two lines: the cause, then the pointer to --help.
TEST_F(CliTest, WrongCommandLinesEndWithStatus2BeforeAnyPortIsOpened) {
    for (const Args& args : {Args{}, Args{"frobnicate"}, Args{"set", "TestMode"},
                             Args{"--baud", "1200", "info"}, Args{"info", "extra"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const CliResult r = Expect(2, args);
        EXPECT_TRUE(r.out.empty());
        ASSERT_EQ(r.ErrLines().size(), 2u) << r.err;
        EXPECT_TRUE(r.ErrLines()[0].starts_with("tessel-cli: "));
        EXPECT_EQ(r.ErrLines()[1], "Try 'tessel-cli --help' for more information.");
    }
    // With --json the error is also an object on standard output.
    const CliResult r = Expect(2, {"--json", "frobnicate"});
    // With --json, the refusal is also parsed from standard output. The cause is the word "usage",
    // and the object repeats the exit status.
    const QJsonObject error = r.Json()["error"].toObject();
    EXPECT_EQ(error["cause"].toString(), "usage");
    EXPECT_EQ(error["exitStatus"].toInt(), 2);
    EXPECT_TRUE(error["message"].toString().contains("frobnicate"));
}

// --- reaching the camera ----------------------------------------------------------------

TEST_F(CliTest, NoPortNoCameraAndBadDefinitionHaveTheirOwnStatus) {
    // A library whose port 0 has a mono camera that never answers. Its own file name keeps it
    // apart from the default simulated library, and it gives status 4 rather than the status 3 of
    // a port that cannot be opened.
    const SimLibrary silent("port 0 = mono\nfault 0 = silent\n", "libclser_silent.so");
    const std::string badDef = TempPath("broken.xml");
    WriteFile(badDef, "<Camera><unclosed></Camera>");
    // The status and a part of the error text for each case. In the rows below, 3 marks a port
    // that cannot be reached, 4 a port with no answering camera, and 5 a camera definition that
    // cannot be loaded.
    struct Case {
        Args args;
        int exit;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {{"info"}, 3, "no port given"},
        {{"--port", "/dev/tessel-no-such-tty", "info"}, 3, "no such device /dev/tessel-no-such-tty"},
        {{"--port", "libclser_nowhere.so", "info"}, 3, "serial library libclser_nowhere.so not found"},
        {{"--port", "libclsersim.so", "--index", "9", "info"}, 3, "the serial library has no such port"},
        {{"--port", silent.Path(), "info"}, 4, "no camera answers on " + silent.Path() + " --index 0"},
        {{"--port", "libclsersim.so", "--camdef", badDef, "info"},
         5,
         "cannot load the camera definition " + badDef},
        {{"--port", "libclsersim.so", "--camdef", TempPath("none.xml"), "info"},
         5,
         "cannot load the camera definition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliResult r = Expect(c.exit, c.args);
        ExpectErrorLine(r, c.cause);
        // On each of these failures standard output stays empty.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A silent pseudo-terminal camera ends with the same status 4 as the silent library port.
    const CamSim silentTty({"--fault", "silent"});
    ExpectErrorLine(Expect(4, {"--port", silentTty.Path(), "info"}),
                    "no camera answers on " + silentTty.Path());
}

// --- identification on both fronts ---------------------------------------------------

TEST_F(CliTest, InfoOnTheLibraryAndOnAPseudoTerminal) {
    // Both kinds of port carry the colour model, and the loop expects identical text and JSON from
    // each. Only the "port" field differs, and it echoes the name given.
    const SimLibrary library("port 0 = color\n");
    const CamSim tty({"--model", "color"});
    for (const std::string& port : {library.Path(), tty.Path()}) {
        SCOPED_TRACE(port);
        const CliResult text = Expect(0, {"--port", port, "info"});
        EXPECT_TRUE(contains(text.out, "Model:      TKA-V2505C-3002\n")) << text.out;
        EXPECT_TRUE(contains(text.out, "Serial:     C2500002\n")) << text.out;
        EXPECT_TRUE(contains(text.out, "Firmware:   02.01.00 Application Color")) << text.out;

        const QJsonObject o = Expect(0, {"--json", "--port", port, "info"}).Json();
        EXPECT_EQ(o["model"].toString(), "TKA-V2505C-3002");
        EXPECT_EQ(o["serial"].toString(), "C2500002");
        EXPECT_EQ(o["series"].toString(), "_QP_");
        EXPECT_TRUE(o["color"].toBool());
        EXPECT_EQ(o["firmware"].toObject()["version"].toString(), "02.01.00");
        EXPECT_EQ(o["firmware"].toObject()["sensor"].toString(), "Color");
        EXPECT_EQ(o["limits"].toObject()["lineSize"].toInt(), 2064);
        EXPECT_EQ(o["limits"].toObject()["frameSize"].toInt(), 1248);
        EXPECT_EQ(o["port"].toString().toStdString(), port);
    }
    // The SDI camera gets its own built-in document.
    const SimLibrary sdi("port 0 = sdi\n");
    // Another model's info reports its own series, and "camdef" names the built-in document
    // chosen. That name is only checked to contain a given part.
    const QJsonObject o = Expect(0, {"--json", "--port", sdi.Path(), "info"}).Json();
    EXPECT_EQ(o["series"].toString(), "_IDS");
    EXPECT_TRUE(o["camdef"].toString().contains("171")) << o["camdef"].toString().toStdString();
}

TEST_F(CliTest, BaudSwitchesTheCameraWhichThenAnswersThereFirst) {
    // A fresh simulated camera answers at 9600. After one run with --baud 115200, a third run
    // without --baud reports 115200, so the switch outlasts the process that made it.
    const CamSim tty;
    EXPECT_EQ(Expect(0, {"--json", "--port", tty.Path(), "info"}).Json()["baudRate"].toInt(), 9600);
    EXPECT_EQ(
        Expect(0, {"--json", "--port", tty.Path(), "--baud", "115200", "info"}).Json()["baudRate"].toInt(),
        115200);
    EXPECT_EQ(Expect(0, {"--json", "--port", tty.Path(), "info"}).Json()["baudRate"].toInt(), 115200);
}

// --- parameters ---------------------------------------------------------------------

TEST_F(CliTest, SetAndGetByNameAndMnemonicKeepTheCameraSettings) {
    const CamSim tty({"--baud", "115200"});
    const Args port = {"--port", tty.Path()};
    // Prepends "--port PATH" to the given arguments.
    auto with = [&](Args more) {
        Args a = port;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // set echoes each value as given. get adds the label of an enumerated value, e.g. "3 (White)".
    const CliResult set = Expect(0, with({"set", "TestMode", "3", "EnableXHair", "on"}));
    EXPECT_EQ(set.out, "TestMode = 3\nEnableXHair = on\n");
    EXPECT_EQ(Expect(0, with({"get", "TestMode", "EnableXHair"})).out,
              "TestMode = 3 (White)\nEnableXHair = on\n");

    // The console mnemonic of TestMode, run as the terminal runs it.
    Expect(0, with({"set", "stp", "4"}));
    // The mnemonic "stp" resolves to TestMode. The JSON entry carries the name, the mnemonic, the
    // number and the label, while a switch such as EnableXHair comes back as a JSON boolean.
    const QJsonObject o = Expect(0, with({"--json", "get", "stp", "EnableXHair"})).Json();
    const QJsonArray params = o["parameters"].toArray();
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0].toObject()["name"].toString(), "TestMode");
    EXPECT_EQ(params[0].toObject()["mnemonic"].toString(), "stp");
    EXPECT_EQ(params[0].toObject()["value"].toInt(), 4);
    EXPECT_EQ(params[0].toObject()["label"].toString(), "Horizontal Ramp");
    EXPECT_EQ(params[1].toObject()["value"].toBool(), true);

    // A switch the program still believes off, while the camera has it on,
    // is really written.
    Expect(0, with({"set", "EnableXHair", "off"}));
    EXPECT_EQ(Expect(0, with({"get", "EnableXHair"})).out, "EnableXHair = off\n");

    // A bad pair stops everything before the first write.
    for (const Args& bad : {Args{"set", "TestMode", "6", "EnableXHair", "maybe"},
                            Args{"set", "TestMode", "6", "TestMode", "17"}, // would be cut to 1 by the field
                            Args{"set", "TestMode", "6", "LinkGain", "on"}, // lives in the program only
                            Args{"set", "TestMode", "6", "NoSuchThing", "1"}}) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        Expect(2, with(bad));
    }
    // TestMode still reads 4 from the "stp 4" above, so the TestMode 6 of each bad line never
    // reached the camera.
    EXPECT_EQ(Expect(0, with({"get", "TestMode"})).out, "TestMode = 4 (Horizontal Ramp)\n");
}

// Even with the profile's error checking off, each refusal ends with status 1 and the camera's
// text and error number. The same command with --json gives cameraError and the cause "failed".
TEST_F(CliTest, ARefusedWriteEndsWithTheCamerasErrorTextWhateverTheProfileSays) {
    // The profile's error checking switched off, as the terminal window leaves it.
    WriteProfile("CheckErrorDisabled=1\n");
    // code is the camera's error number and text its message, both of which must appear in the
    // error line.
    struct Case {
        Args set;
        int code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"set", "TestMode", "12"}, 5, "Value higher than maximum"},
        {{"set", "FW_MAJOR_REV", "1"}, 8, "Mode not supported"},
        {{"set", "SaveToFactory", "0"}, 7, "Supervisor mode error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.set));
        // The default simulated library with no --index.
        Args args = {"--port", "libclsersim.so"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        const CliResult r = Expect(1, args);
        ExpectErrorLine(r, "refused by the camera: " + c.text + " (error " + std::to_string(c.code) + ")");
        // The same command once more, with --json in front.
        args.insert(args.begin(), "--json");
        const QJsonObject error = Expect(1, args).Json()["error"].toObject();
        EXPECT_EQ(error["cameraError"].toInt(), c.code);
        EXPECT_EQ(error["cause"].toString(), "failed");
    }

    // The pairs before the refused one are written, those after it are not.
    const CamSim tty({"--baud", "115200"});
    // TestMode 2 is written, TestMode 12 is refused, and EnableXHair on is never sent, so the get
    // below shows 2 and off.
    Expect(1, {"--port", tty.Path(), "set", "TestMode", "2", "TestMode", "12", "EnableXHair", "on"});
    EXPECT_EQ(Expect(0, {"--port", tty.Path(), "get", "TestMode", "EnableXHair"}).out,
              "TestMode = 2 (Gray)\nEnableXHair = off\n");
}

TEST_F(CliTest, ListShowsValuesRangesAndLabels) {
    // The pattern "testm*" matches TestMode despite the case difference. The assertion that the
    // only newline is the last character means exactly one line was printed.
    const CliResult text = Expect(0, {"--port", "libclsersim.so", "list", "testm*"});
    ASSERT_EQ(text.out.find('\n'), text.out.size() - 1) << text.out; // one parameter
    EXPECT_TRUE(text.out.starts_with("TestMode ")) << text.out;
    // The line shows the mnemonic, the access, the range, the current value, and the labels from
    // the first to the last.
    for (const char* part : {" stp ", " rw ", " 0..9 ", "= Off", "[0 Off, 1 Black,", "9 Superimposed]"})
        EXPECT_TRUE(contains(text.out, part)) << part << "\n" << text.out;

    // Listing by mnemonic finds TestMode. Its range 0..9 gives 10 labels, of which index 4 is
    // "Horizontal Ramp".
    const QJsonObject o = Expect(0, {"--json", "--port", "libclsersim.so", "list", "stp"}).Json();
    const QJsonArray params = o["parameters"].toArray();
    ASSERT_EQ(params.size(), 1);
    const QJsonObject p = params[0].toObject();
    EXPECT_EQ(p["name"].toString(), "TestMode");
    EXPECT_EQ(p["address"].toString(), "0x012C");
    EXPECT_EQ(p["access"].toString(), "rw");
    EXPECT_EQ(p["max"].toInt(), 9);
    EXPECT_EQ(p["labels"].toArray().size(), 10);
    EXPECT_EQ(p["labels"].toArray()[4].toObject()["label"].toString(), "Horizontal Ramp");

    // Everything, and a pattern that matches nothing.
    const QJsonObject all = Expect(0, {"--json", "--port", "libclsersim.so", "list"}).Json();
    // With no pattern, every parameter of the definition is listed.
    EXPECT_GT(all["parameters"].toArray().size(), 100);
    // A pattern that matches nothing is a usage error with status 2.
    ExpectErrorLine(Expect(2, {"--port", "libclsersim.so", "list", "nothing*here"}),
                    "no parameter or mnemonic matches");
}

TEST_F(CliTest, RawFramesAndTheirAnswers) {
    // A read frame "52 6004" is answered by 06 and four data bytes, which are also shown as one
    // number: 0xAB010203 = 2868969987.
    EXPECT_EQ(Expect(0, {"--port", "libclsersim.so", "raw", "52", "6004"}).out,
              "answer: 06 AB 01 02 03  (0xAB010203 = 2868969987)\n");
    // The HEX: prefix takes the frame as one string. A write that the camera accepts is answered
    // by 06 alone.
    EXPECT_EQ(Expect(0, {"--port", "libclsersim.so", "raw", "HEX:57012C00000003"}).out, "answer: 06\n");
    // A 0x-prefixed write to 0x6004 is answered "15 08". The second byte becomes cameraError 8
    // with status 1.
    const CliResult refused = Expect(1, {"--json", "--port", "libclsersim.so", "raw", "0x57600400000000"});
    EXPECT_EQ(refused.Json()["response"].toString(), "15 08");
    EXPECT_EQ(refused.Json()["error"].toObject()["cameraError"].toInt(), 8);
    ExpectErrorLine(refused, "refused by the camera: Mode not supported (error 8)");
    // "5260" is two bytes, while a frame must be 3 bytes (e.g. 52 6004) or 7 bytes (e.g. 57 012C
    // 00000003). It is refused as a usage error.
    ExpectErrorLine(Expect(2, {"--port", "libclsersim.so", "raw", "5260"}),
                    "HEX command should have 3 or 7 bytes");
}

// --- register files and settings spaces ---------------------------------------------------

TEST_F(CliTest, RegisterFileRoundTripDumpAndBadFiles) {
    const CamSim tty({"--baud", "115200"});
    const Args port = {"--port", tty.Path()};
    auto run = [&](int exit, Args more) {
        Args a = port;
        a.insert(a.end(), more.begin(), more.end());
        return Expect(exit, a);
    };
    const std::string rgs = TempPath("work.rgs");
    run(0, {"set", "TestMode", "3", "EnableXHair", "on"});
    // The saved file begins with the same two lines that the register files elsewhere in these
    // files begin with, and it holds TestMode 3 as "57 012C 00000003".
    EXPECT_TRUE(contains(run(0, {"save-rgs", rgs}).out, "workspace parameters to " + rgs));
    const std::string file = ReadFile(rgs);
    EXPECT_TRUE(file.starts_with("57 6014 5c3e91d7\n57 6034 00000001\n")) << file.substr(0, 80);
    EXPECT_TRUE(contains(file, "57 012C 00000003")) << file;

    run(0, {"set", "TestMode", "0", "EnableXHair", "off"});
    // The camera is first moved to 0 and off, so reading 3 and on afterwards proves the load wrote
    // the file.
    EXPECT_TRUE(run(0, {"load-rgs", rgs}).out.starts_with("Sent "));
    EXPECT_EQ(run(0, {"get", "TestMode", "EnableXHair"}).out, "TestMode = 3 (White)\nEnableXHair = on\n");

    // A refused line is reported with the camera's text; the others are still sent.
    const std::string mixed = TempPath("mixed.rgs");
    // The first line writes 0x0C = 12, above TestMode's maximum of 9, and the second writes 5. The
    // CRLF line ends are accepted.
    WriteFile(mixed, "57 012C 0000000C\r\n57 012C 00000005\r\n");
    const CliResult refused = run(1, {"load-rgs", mixed});
    EXPECT_TRUE(contains(refused.err, "Value higher than maximum")) << refused.err;
    ExpectErrorLine(refused, "the camera refused 1 of 2 commands");
    // TestMode 5 holds, so the line after the refused one was still sent.
    EXPECT_EQ(run(0, {"get", "TestMode"}).out, "TestMode = 5 (Vertical Ramp)\n");

    // A camera that acknowledges writes to the TestMode register and forgets
    // them: the load reads back, sends the file once more, then fails naming
    // the field with both values.
    const CamSim forgetful({"--baud", "115200", "--fault", "lose-write=0x012C"});
    // Ends with status 1. The error names the field with the camera's value first and the file's
    // value second.
    const CliResult lost = Expect(1, {"--port", forgetful.Path(), "load-rgs", rgs});
    EXPECT_TRUE(contains(lost.err, "The camera does not hold what the register file")) << lost.err;
    EXPECT_TRUE(contains(lost.err, "TestMode: camera 0 (Off), file 3 (White)")) << lost.err;

    // A missing register file and an unwritable path both end with status 5.
    ExpectErrorLine(run(5, {"load-rgs", TempPath("missing.rgs")}), "Cannot read the register file");
    ExpectErrorLine(run(5, {"save-rgs", TempPath("no/such/folder/x.rgs")}), "Cannot write the file");

    const std::string dump = TempPath("dump.txt");
    // The dump begins with a header of model, serial and firmware. It holds TestMode 5 as left by
    // the mixed load above.
    run(0, {"dump", dump});
    const std::string text = ReadFile(dump);
    EXPECT_TRUE(text.starts_with(
        "--------------------\n-Model#  :TKA-V0707M-2001\n-Serial# :M1000001\n-FW Rev# :AB010203\n"))
        << text.substr(0, 200);
    EXPECT_TRUE(contains(text, "Add=0x012C:<00000005> TestMode = 5")) << text;
}

// Each run is a fresh process holding the document's defaults: a field that
// shares its register takes the other fields from the camera.
TEST_F(CliTest, FieldsSharingARegisterKeepEachOther) {
    const CamSim tty({"--baud", "115200"});
    auto run = [&](int exit, Args more) {
        Args a = {"--port", tty.Path()};
        a.insert(a.end(), more.begin(), more.end());
        return Expect(exit, a);
    };
    // Each set runs in its own process; the second must keep the first field's bit, and turning
    // the first off must keep the second on.
    run(0, {"set", "Trigger_EnableStrobeControl", "on"});
    run(0, {"set", "Trigger_EnableStrobeControl2", "on"});
    EXPECT_EQ(run(0, {"get", "Trigger_EnableStrobeControl", "Trigger_EnableStrobeControl2"}).out,
              "Trigger_EnableStrobeControl = on\nTrigger_EnableStrobeControl2 = on\n");
    run(0, {"set", "Trigger_EnableStrobeControl", "off"});
    EXPECT_EQ(run(0, {"get", "Trigger_EnableStrobeControl", "Trigger_EnableStrobeControl2"}).out,
              "Trigger_EnableStrobeControl = off\nTrigger_EnableStrobeControl2 = on\n");
}

TEST_F(CliTest, SettingsSpacesBootAndSoftReset) {
    const CamSim tty({"--baud", "115200"});
    auto run = [&](int exit, Args more) {
        Args a = {"--port", tty.Path()};
        a.insert(a.end(), more.begin(), more.end());
        return Expect(exit, a);
    };
    auto testMode = [&] { return run(0, {"get", "TestMode"}).out; };

    // Saving to user1 and then loading it back restores 7 over the 1 set in between.
    run(0, {"set", "TestMode", "7"});
    run(0, {"save-to", "user1"});
    run(0, {"set", "TestMode", "1"});
    run(0, {"load-from", "user1"});
    EXPECT_EQ(testMode(), "TestMode = 7 (Moving Diagonal Ramp)\n");

    // A soft reset loads the space the camera boots from.
    run(0, {"set", "TestMode", "2"});
    // After the camera is pointed to boot from user1, a soft reset replaces the unsaved 2 with the
    // 7 stored there, and booting from factory then gives 0.
    run(0, {"boot-from", "user1"});
    EXPECT_EQ(run(0, {"soft-reset"}).out, "The camera was reset\n");
    EXPECT_EQ(testMode(), "TestMode = 7 (Moving Diagonal Ramp)\n");
    run(0, {"boot-from", "factory"});
    run(0, {"soft-reset"});
    EXPECT_EQ(testMode(), "TestMode = 0 (Off)\n");

    // The factory space needs the profile's "Factory" key and --yes.
    run(0, {"set", "TestMode", "8"});
    // Without Factory=1 in the profile, saving to factory ends with status 6 even when --yes is
    // given.
    ExpectErrorLine(run(6, {"save-to", "factory", "--yes"}), "set Factory=1 in section [Communications]");
    WriteProfile("Factory=1\n");
    // With Factory=1 but no --yes, the status is still 6, and standard error shows the question
    // answered "no".
    const CliResult unconfirmed = run(6, {"save-to", "factory"});
    ExpectErrorLine(unconfirmed, "not confirmed: give --yes");
    EXPECT_TRUE(contains(unconfirmed.err, "Do you want to save current settings to Factory Space? -> no"));
    // Loading factory gives 0, so neither refused save wrote the 8.
    run(0, {"load-from", "factory"});
    EXPECT_EQ(testMode(), "TestMode = 0 (Off)\n");
    run(0, {"set", "TestMode", "8"});
    run(0, {"save-to", "factory", "--yes"});
    run(0, {"set", "TestMode", "1"});
    run(0, {"load-from", "factory"});
    EXPECT_EQ(testMode(), "TestMode = 8 (Checkerboard)\n");
    // An unknown space name is a usage error with status 2.
    ExpectErrorLine(run(2, {"load-from", "user3"}), "no settings space 'user3'");
}

// --- ports and the terminal ------------------------------------------------------------------

TEST_F(CliTest, PortsListsLibraryPortsAndTheProfilesExtraDevice) {
    const CamSim tty({"--model", "color", "--baud", "115200"});
    // The profile's ExtraPorts adds the pseudo-terminal camera to the library ports.
    WriteProfile("ExtraPorts=" + tty.Path() + "\n");
    const CliResult text = Expect(0, {"ports"});
    EXPECT_TRUE(text.out.starts_with("INDEX  CAMERA            BAUD    PORT\n")) << text.out;
    // A library row shows its index, camera, baud and the library's full path. The extra device
    // shows "-" in place of an index.
    EXPECT_TRUE(contains(text.out, "0      TKA-V0707M-2001   9600    " + BinDir() + "/libclsersim.so\n"))
        << text.out;
    EXPECT_TRUE(contains(text.out, "-      TKA-V2505C-3002   115200  " + tty.Path() + "\n")) << text.out;

    const QJsonArray rows = Expect(0, {"--json", "ports"}).Json()["ports"].toArray();
    // Library rows are counted in order, and each row's index must equal its position, e.g. the
    // first row must have index 0.
    int libraryRows = 0;
    bool ttyRow = false;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        if (row["library"].toString() == "libclsersim.so") {
            EXPECT_EQ(row["index"].toInt(), libraryRows);
            EXPECT_EQ(row["status"].toString(), "camera");
            ++libraryRows;
        }
        if (row["port"].toString().toStdString() == tty.Path()) {
            ttyRow = true;
            // A device given by path has a null index in JSON.
            EXPECT_TRUE(row["index"].isNull());
            EXPECT_EQ(row["camera"].toString(), "TKA-V2505C-3002");
            EXPECT_EQ(row["baudRate"].toInt(), 115200);
        }
    }
    EXPECT_EQ(libraryRows, 3); // the library's default bank: mono, color, sdi
    EXPECT_TRUE(ttyRow);
}

TEST_F(CliTest, TerminalRunsTheCommandLanguageFromStandardInput) {
    const CamSim tty({"--baud", "115200"});
    CliRun run;
    // The terminal reads its lines from standard input: a set by mnemonic, a query, help, and a
    // raw HEX read.
    run.input = "stp 5\nstp\nhelp\nHEX:526004\n";
    const CliResult r = Expect(0, {"--port", tty.Path(), "terminal"}, run);
    // The expected parts are the echo of the set, the query's reply, the command list, and the raw
    // answer with its leading 06.
    for (const char* part : {"<stp 5 <Vertical Ramp>", ">stp Vertical Ramp", "List of available commands:",
                             "stp\t :<0x012C>", "OK; err = 0", "Resp = <0x06AB010203>"})
        EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    // The value set in the terminal stays in the camera for the next run.
    EXPECT_EQ(Expect(0, {"--port", tty.Path(), "get", "TestMode"}).out, "TestMode = 5 (Vertical Ramp)\n");

    // Failed lines make the run fail; a number too wide for its field is not sent.
    run.input = "stp 2\nnosuchcommand 1\nstp 17\n";
    const CliResult failed = Expect(1, {"--json", "--port", tty.Path(), "terminal"}, run);
    // The error counts the failed lines out of all lines, and the JSON carries one "ok" flag per
    // line.
    ExpectErrorLine(failed, "terminal: 2 of 3 commands failed");
    const QJsonArray lines = failed.Json()["lines"].toArray();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].toObject()["ok"].toBool());
    EXPECT_FALSE(lines[1].toObject()["ok"].toBool());
    EXPECT_FALSE(lines[2].toObject()["ok"].toBool());
    // TestMode reads 2, so the 17 never reached the camera.
    EXPECT_EQ(Expect(0, {"--port", tty.Path(), "get", "TestMode"}).out, "TestMode = 2 (Gray)\n");
}

} // namespace
} // namespace tessel::test
