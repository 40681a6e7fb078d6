// Register files: composing and parsing (model/RegisterFiles) and the link's
// saving, dumping and loading against a camera.
#include "tests/link/LinkTestSupport.h"

#include "model/RegisterFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace tessel::test {
namespace {

using namespace tessel::link;

// Sets both the integer and the boolean value from i (b is i != 0) and the text from s, so one
// helper serves the int, bool and string cases.
_KivStParam Param(const char* name, int32_t type, int64_t i, const char* s = "") {
    _KivStParam p;
    p.name = name;
    p.type = type;
    p.value.i = i;
    p.value.b = i != 0;
    p.value.s = s;
    return p;
}

// Describes one field of a register. The tests show the value is masked first and then shifted:
// 0x1F with mask 0xF and shift 4 becomes 0xF0.
RegisterBinding Bind(uint16_t address, uint32_t mask, uint32_t shift = 0) {
    RegisterBinding b;
    b.address = address;
    b.mask = mask;
    b.shift = shift;
    return b;
}

// Binary mode keeps "\r\n" and NUL bytes exactly as given. The temporary stream is flushed and
// closed at the end of the statement.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Even an empty image produces the four bracket lines: 0x6014 set to a fixed value and 0x6034 set
// to 1 before the registers, then 0x6034 and 0x6014 set to 0 after them.
TEST(RegisterFileFormat, WorkspaceFileHasItsBracketsAndOneLinePerRegister) {
    RegisterImage image;
    EXPECT_EQ(FormatWorkspace(image), "57 6014 5c3e91d7\n"
                                      "57 6034 00000001\n"
                                      "57 6034 00000000\n"
                                      "57 6014 00000000\n");
    // Two fields of one register make one line; addresses ascend.
    ComposeParam(image, Param("Width_max", KivParam_Int, 0x280), Bind(0x6080, 0xFFFF, 16));
    // The order of composing does not matter. 0x0100 becomes 1 << 8 | 0xA = 0x10A, and 0x6080
    // becomes 0x280 << 16 | 0x10 = 0x02800010.
    ComposeParam(image, Param("Depth", KivParam_Int, 0xA), Bind(0x0100, 0xF));
    ComposeParam(image, Param("Width_min", KivParam_Int, 0x10), Bind(0x6080, 0xFFFF));
    ComposeParam(image, Param("Enable", KivParam_Bool, 1), Bind(0x0100, 1, 8));
    EXPECT_EQ(FormatWorkspace(image), "57 6014 5c3e91d7\n"
                                      "57 6034 00000001\n"
                                      "57 0100 0000010A\n"
                                      "57 6080 02800010\n"
                                      "57 6034 00000000\n"
                                      "57 6014 00000000\n");
}

TEST(RegisterFileFormat, ComposedValuesAreWhatTheCameraHolds) {
    struct Case {
        const char* what;
        _KivStParam param;
        RegisterBinding binding;
        uint32_t value;
    };
    // Text packs four characters with the first in the top byte: "TKA-" gives 0x544B412D. Shift -3
    // in a 4-bit field is written as sign and magnitude: 0x8 | 3 = 0x0B. Text of five characters
    // leaves the register at 0 and encodes to no value or 0.
    const Case cases[] = {
        {"text, first character most significant", Param("XXX", KivParam_String, 0, "TKA-"),
         Bind(0x702C, ~0u), 0x544B412D},
        {"negative Shift as sign and magnitude", Param("Shift", KivParam_Int, -3), Bind(0x0104, 0xF), 0x0B},
        {"value wider than its field", Param("Depth", KivParam_Int, 0x1F), Bind(0x0100, 0xF, 4), 0xF0},
        {"text too long for a register", Param("Name", KivParam_String, 0, "ABCDE"), Bind(0x7000, ~0u), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterImage image;
        ComposeParam(image, c.param, c.binding);
        EXPECT_EQ(image[c.binding.address].value, c.value);
        // The encoded value is only the field, shifted into place, which in a fresh image is the
        // whole register.
        EXPECT_EQ(EncodeParamValue(c.param, c.binding).value_or(0), c.value);
    }
}

// The dump opens with a dashed header: model, serial, the firmware revision in hex from register
// 0x6004, date and time. Then comes one line per register in ascending order, with its hex value
// and each field in decimal, or text in angle brackets.
TEST(RegisterFileFormat, DumpLines) {
    RegisterImage image;
    ComposeParam(image, Param("FW_MAJOR_REV", KivParam_Int, 0x01020304), Bind(0x6004, ~0u));
    ComposeParam(image, Param("Width_min", KivParam_Int, 0x10), Bind(0x6080, 0xFFFF));
    ComposeParam(image, Param("Width_max", KivParam_Int, 0x280), Bind(0x6080, 0xFFFF, 16));
    ComposeParam(image, Param("XXX", KivParam_String, 0, "TKA-"), Bind(0x702C, ~0u));
    ComposeParam(image, Param("Negative", KivParam_Bool, 1), Bind(0x0200, 1));
    const DumpHeader header{"TKA-V0707M-L0000", "00000001", "12/24/26", "14:05"};
    EXPECT_EQ(FormatRegisterDump(header, image), "--------------------\n"
                                                 "-Model#  :TKA-V0707M-L0000\n"
                                                 "-Serial# :00000001\n"
                                                 "-FW Rev# :01020304\n"
                                                 "-Date# :12/24/26\n"
                                                 "-Time# :14:05\n"
                                                 "--------------------\n"
                                                 "Add=0x0200:<00000001> Negative = 1  \n"
                                                 "Add=0x6004:<01020304> FW_MAJOR_REV = 16909060  \n"
                                                 "Add=0x6080:<02800010> Width_min = 16  Width_max = 640  \n"
                                                 "Add=0x702C:<544B412D> XXX = <TKA->\n");
    struct Range {
        uint16_t address;
        bool in;
    };
    // Per these checks: 0x0000–0x06FF are dumped, 0x0700–0x5FFF are not, 0x6008 is dumped, 0x600C
    // and 0x607C are not, and 0x6080 and 0x7038 are.
    for (Range r : {Range{0x0000, true}, Range{0x06FF, true}, Range{0x0700, false}, Range{0x5FFF, false},
                    Range{0x6008, true}, Range{0x600C, false}, Range{0x607C, false}, Range{0x6080, true},
                    Range{0x7038, true}})
        EXPECT_EQ(InDumpRange(r.address), r.in) << std::hex << r.address;
    // Same binding, different names: the name alone decides whether Format_1_Tap is left out.
    EXPECT_FALSE(DumpTakes("Format_1_Tap", Bind(0x0108, 0xF)));
    EXPECT_TRUE(DumpTakes("Format", Bind(0x0108, 0xF)));
}

TEST(RegisterForm, FloatsToIntegersAndTheirRange) {
    const std::pair<double, int32_t> conversions[] = {
        {2.9, 2},           {-2.9, -2},
        {1e308, INT32_MAX}, {-1e308, INT32_MIN},
        {std::nan(""), 0},  {4294967296.0, INT32_MAX},
    };
    // Values are truncated toward zero and clamped to the int32 limits. NaN gives 0, and 2^32
    // clamps to INT32_MAX.
    for (const auto& [value, expected] : conversions) EXPECT_EQ(SaturatedInt32(value), expected) << value;

    _KivStParam p;
    p.type = KivParam_Float;
    // The step is read from defaultValue.f. A 0x3FF field reaches -10 + 1023 × 0.25 = 245.75, so
    // fMax = 128 is the top. A 0xF field reaches only -10 + 15 × 0.25 = -6.25, so that is the top.
    p.defaultValue.f = 0.25; // the step
    p.fMin = -10;
    p.fMax = 128;
    EXPECT_EQ(FloatParamRange(p, Bind(0x6010, 0x3FF)), (std::pair{-10.0, 128.0}));
    EXPECT_EQ(FloatParamRange(p, Bind(0x6010, 0xF)), (std::pair{-10.0, -6.25})); // the field is smaller
    // An fMax of 0 counts as no maximum, so the field's own reach is used.
    p.fMax = 0; // no maximum: the field decides
    EXPECT_EQ(FloatParamRange(p, Bind(0x6010, 0xF)), (std::pair{-10.0, -6.25}));
}

TEST(RegisterFileFormat, ReadingLines) {
    using K = WorkspaceLine;
    struct Case {
        std::string line;
        K::Kind kind;
        std::vector<uint8_t> bytes;
    };
    // 95 characters in all, accepted as a command. The TooLong case below is 100 characters.
    const std::string longBlank = "57" + std::string(80, ' ') + "6014 00000001";
    // A read takes 2 + 4 hex digits and a write 2 + 4 + 8. Blanks are allowed only between whole
    // bytes or groups, or around the line. Any other digit grouping, a write without data, or
    // extra groups is NotCommand. NUL, control and non-ASCII bytes make the line NotText.
    const Case cases[] = {
        {"57 6014 5c3e91d7", K::Command, {0x57, 0x60, 0x14, 0x5C, 0x3E, 0x91, 0xD7}},
        {"  57 0104 0000000B\t", K::Command, {0x57, 0x01, 0x04, 0, 0, 0, 0x0B}},
        {"5760145c3e91d7", K::Command, {0x57, 0x60, 0x14, 0x5C, 0x3E, 0x91, 0xD7}},
        {"526004", K::Command, {0x52, 0x60, 0x04}},
        {"52 6004", K::Command, {0x52, 0x60, 0x04}},
        {"52 60 04", K::Command, {0x52, 0x60, 0x04}},
        {longBlank, K::Command, {0x57, 0x60, 0x14, 0, 0, 0, 1}},
        {"", K::Empty, {}},
        {"   \t ", K::Empty, {}},
        {"57 6014 " + std::string(92, '0'), K::TooLong, {}},
        {"57 6014", K::NotCommand, {}}, // a write without data
        {"576014", K::NotCommand, {}},
        {"57 6014 5c3e91", K::NotCommand, {}},
        {"57 6014 5c3e91d7 00", K::NotCommand, {}},
        {"hello", K::NotCommand, {}},
        {"; comment", K::NotCommand, {}},
        {"57 60g4 5c3e91d7", K::NotCommand, {}},
        // Digit counts other than 2 + 4 (+ 8), or a blank inside a byte: the
        // digits would land in the wrong bytes.
        {"57 054C 0000123", K::NotCommand, {}},
        {"57 54C 00000123", K::NotCommand, {}},
        {"57 054C0 000123", K::NotCommand, {}},
        {"52 604", K::NotCommand, {}},
        {"5 26004", K::NotCommand, {}},
        {"52 6004 0", K::NotCommand, {}},
        {std::string("57 6014\0 5c3e91d7", 17), K::NotText, {}},
        {"\x01\x02\x03\xff", K::NotText, {}},
        {"57 6014 5c3e91d7\xc3\xa9", K::NotText, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const WorkspaceLine w = ParseWorkspaceLine(c.line);
        EXPECT_EQ(w.kind, c.kind);
        // Only the first length bytes are compared. Lines that are not commands give length 0,
        // matching an empty list.
        EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + w.length), c.bytes);
    }
}

TEST(RegisterFileFormat, FilesAreReplacedWholeOrNotAtAll) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.rgs").toStdString();
    std::string error;
    WriteAll(path, std::string(5000, 'x'));
    // A 5000-byte file is replaced by six bytes, so nothing of the old content may remain past the
    // new end.
    ASSERT_TRUE(WriteFileReplacing(path, "short\n", error)) << error;
    EXPECT_EQ(ReadAll(path), "short\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.rgs"}); // no temporary left over

    // A missing folder fails, and the reason is put into error.
    EXPECT_FALSE(WriteFileReplacing(dir.filePath("missing/b.rgs").toStdString(), "x", error));
    EXPECT_FALSE(error.empty());
}

// --- against a camera -----------------------------------------------------

class RegisterFilesOnCamera : public ::testing::Test, public LinkFixture {
protected:
    // The parameters are added before Open. Depth and Shift share 0x0100 as its low and high
    // nibble, and Width_min and Width_max share 0x6080. Only the fields marked workspace (0x0100
    // and 0x0200) go into the saved file. The read-only and local fields serve the dump tests.
    void SetUp() override {
        link->SetWaitIndicator(wait);
        AddIdentityParams(*link);
        AddBoundParam(*link,
                      {.name = "Depth", .address = 0x0100, .mask = 0xF, .workspace = true, .value = I(4)});
        AddBoundParam(
            *link,
            {.name = "Shift", .address = 0x0100, .mask = 0xF, .shift = 4, .workspace = true, .value = I(-2)});
        AddBoundParam(*link, {.name = "Negative",
                              .type = KivParam_Bool,
                              .address = 0x0200,
                              .mask = 1,
                              .workspace = true,
                              .value = B(true)});
        AddBoundParam(*link, {.name = "FW_MAJOR_REV", .address = 0x6004, .access = KivAccess_ReadOnly});
        AddBoundParam(*link,
                      {.name = "Width_min", .address = 0x6080, .mask = 0xFFFF, .access = KivAccess_ReadOnly});
        AddBoundParam(*link, {.name = "Width_max",
                              .address = 0x6080,
                              .mask = 0xFFFF,
                              .shift = 16,
                              .access = KivAccess_ReadOnly});
        AddBoundParam(*link,
                      {.name = "Format_1_Tap", .address = 0x0108, .mask = 0xF, .access = KivAccess_Local});
        AddBoundParam(*link, {.name = "Temperature", .address = 0x6010, .access = KivAccess_ReadOnly});
        ASSERT_EQ(Open(), 0);
        camera.frames.clear();
    }
    // Each helper sets only its own member of the KivValue.
    static KivValue I(int64_t i) {
        KivValue v;
        v.i = i;
        return v;
    }
    static KivValue B(bool b) {
        KivValue v;
        v.b = b;
        return v;
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    CountingWaitIndicator wait;
};

TEST_F(RegisterFilesOnCamera, SavedWorkspaceLoadsBackUnchanged) {
    const std::string path = Path("ws.rgs");
    // Stored values give 0x0100 = Depth 4 | (Shift -2 as sign and magnitude, 0xA) << 4 = 0xA4, and
    // 0x0200 = 1.
    ASSERT_EQ(link->SaveWorkspaceToFile(path), 0);
    EXPECT_EQ(ReadAll(path), "57 6014 5c3e91d7\n"
                             "57 6034 00000001\n"
                             "57 0100 000000A4\n"
                             "57 0200 00000001\n"
                             "57 6034 00000000\n"
                             "57 6014 00000000\n");
    EXPECT_TRUE(camera.frames.empty()); // stored values, no camera traffic
    const std::map<uint16_t, uint32_t> saved{{0x0100, 0xA4}, {0x0200, 0x01}};

    // The camera changes; loading the file puts the saved registers back.
    link->SetParamInt("Depth", 9, true);
    link->SetParamBool("Negative", false, true);
    camera.frames.clear();
    EXPECT_EQ(link->LoadWorkspaceFromFile(path), 0);
    for (const auto& [address, value] : saved)
        EXPECT_EQ(camera.registers[address], value) << std::hex << address;
    // Loading sends all six lines of the file in order, bracket writes first and last.
    EXPECT_EQ(camera.Writes().front(), std::make_pair(uint16_t(0x6014), 0x5c3e91d7u));
    EXPECT_EQ(camera.Writes().back(), std::make_pair(uint16_t(0x6014), 0u));
    EXPECT_EQ(camera.Writes().size(), 6u);
    EXPECT_TRUE(op.Log().empty());
    // Saving and loading each start the wait indicator once, with their own text, and stop it
    // once.
    EXPECT_EQ(wait.started, (std::vector<std::string>{"Write Registers to .RGS file. Wait please",
                                                      "Write Registers to Camera. Wait please"}));
    EXPECT_EQ(wait.stops, 2);
}

TEST_F(RegisterFilesOnCamera, DumpReadsTheCamera) {
    camera.registers[0x6004] = 0x00010203;
    camera.registers[0x6080] = 0x02800010;
    // 0xB3 holds Depth 3 in the low nibble and 0xB, sign bit with magnitude 3, in the high nibble
    // as Shift -3.
    camera.registers[0x0100] = 0x000000B3; // Shift -3, Depth 3
    camera.registers[0x0108] = 0x5;
    const std::string path = Path("dump.txt");
    ASSERT_EQ(link->WriteRegisterDump(path), 0);
    std::istringstream text(ReadAll(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Seven header lines come before the first register line.
    ASSERT_GT(lines.size(), 7u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"--------------------",
                                              "-Model#  :", "-Serial# :", "-FW Rev# :00010203"}));
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("-Date# :.+")));
    EXPECT_TRUE(std::regex_match(lines[5], std::regex("-Time# :[0-2][0-9]:[0-5][0-9]")));
    EXPECT_EQ(lines[6], "--------------------");
    // The first five register lines in ascending order. The 0x0604 line comes from the identity
    // parameters. The values are read from the camera, not taken from stored ones.
    const std::vector<std::string> registers(lines.begin() + 7, lines.begin() + 12);
    EXPECT_EQ(registers,
              (std::vector<std::string>{
                  "Add=0x0100:<000000B3> Depth = 3  Shift = -3  ", "Add=0x0200:<00000000> Negative = 0  ",
                  "Add=0x0604:<00000000> BaudRate = 0  ", "Add=0x6004:<00010203> FW_MAJOR_REV = 66051  ",
                  "Add=0x6080:<02800010> Width_min = 16  Width_max = 640  "}));
    const std::string all = ReadAll(path);
    // 0x6010 lies outside the dump range, and Format_1_Tap is refused by name.
    EXPECT_EQ(all.find("Temperature"), std::string::npos); // 0x6010: not a dumped register
    EXPECT_EQ(all.find("Format_1_Tap"), std::string::npos);
    // A text field whose register holds 0 is printed as empty text between angle brackets.
    EXPECT_NE(all.find("Add=0x7014:<00000000> ASS_SER_NUM1 = <>\n"), std::string::npos);
    EXPECT_EQ(wait.started, std::vector<std::string>{"Write dump to file. Wait please"});
}

TEST_F(RegisterFilesOnCamera, BadLinesAreReportedAndNeverSent) {
    const std::string path = Path("bad.rgs");
    WriteAll(path, std::string("57 0100 000000A4\r\n"
                               "\n"
                               "   \n"
                               "57 0100 " +
                               std::string(120, '0') +
                               "\n"
                               "garbage line\n"
                               "57 0200\n" +
                               std::string("\x01\x02\x00\xff", 4) +
                               "\n"
                               "57 054C 0000123\n" // one digit short: not 0x1203
                               "526004\n"
                               "57 0200 00000001")); // no line end at the end
    EXPECT_EQ(link->LoadWorkspaceFromFile(path), 0);
    // Only the valid lines reach the camera. After them the written registers 0x0100 and 0x0200
    // are read back. The read line itself causes no read-back.
    EXPECT_EQ(camera.frames, (std::vector<std::vector<uint8_t>>{{0x57, 0x01, 0x00, 0, 0, 0, 0xA4},
                                                                {0x52, 0x60, 0x04},
                                                                {0x57, 0x02, 0x00, 0, 0, 0, 0x01},
                                                                {0x52, 0x01, 0x00}, // read back
                                                                {0x52, 0x02, 0x00}}));
    EXPECT_EQ(op.Log().size(), 5u); // one message per bad line; blank lines are skipped quietly
    // Each message names the line's 1-based number in the file. Some messages also quote the line
    // in angle brackets.
    EXPECT_EQ(op.Count("Line 4 of the register file is too long"), 1u);
    EXPECT_EQ(op.Count("Line 5 of the register file is not a register command:\n<garbage line>"), 1u);
    EXPECT_EQ(op.Count("Line 6 of the register file is not a register command"), 1u);
    EXPECT_EQ(op.Count("Line 7 of the register file holds characters that are not text"), 1u);
    EXPECT_EQ(op.Count("Line 8 of the register file is not a register command:\n<57 054C 0000123>"), 1u);
}

TEST_F(RegisterFilesOnCamera, CommandFailuresAreShownAndTheLoadGoesOn) {
    const std::string path = Path("refused.rgs");
    WriteAll(path, "57 6014 5c3e91d7\n57 0100 000000A4\n57 0200 00000001\n");
    // 0x6014 is refused with code 7 and 0x0100 gets no answer. The last write is accepted, and the
    // load still reports the first failure.
    camera.refuse[0x6014] = 7;
    camera.scripted = {{0x15, 0x07}, {}, {0x06}}; // refused, no answer, accepted
    // The first failure is the load's result, though the last line went through.
    EXPECT_EQ(link->LoadWorkspaceFromFile(path), kRefused);
    ASSERT_EQ(op.Log().size(), 2u);
    // A refusal shows the answer bytes in hex. A missing answer shows the result in decimal and as
    // a 32-bit hex value: -10004 is 0xFFFFD8EC.
    EXPECT_EQ(op.Log()[0].text, "Command: <57 6014 5C3E91D7>\n  Error: <1507>");
    EXPECT_EQ(op.Log()[1].text, "Command: <57 0100 000000A4>\n   nRet: -10004 <0xFFFFD8EC>");
    // Only the three writes are sent: no read-back follows a load with a failed command.
    EXPECT_EQ(camera.frames.size(), 3u);

    camera.scripted = {{}, {0x15, 0x05}, {0x06}}; // no answer, refused, accepted
    WriteAll(path, "57 0100 000000A4\n57 0100 000000A5\n57 0100 000000A6\n");
    // A timeout that comes before a refusal is the result, because the first failure wins.
    EXPECT_EQ(link->LoadWorkspaceFromFile(path), cl::ERR_TIMEOUT);
    camera.scripted = {{0x06}, {0x06}};
    WriteAll(path, "57 0100 000000A4\n57 0100 000000A5\n");
    EXPECT_EQ(link->LoadWorkspaceFromFile(path), 0);
}

// What a load wrote is read back: a write the camera acknowledged but did not
// keep sends the file once more; a value still not held fails the load and
// names the parameters with both values.
TEST_F(RegisterFilesOnCamera, LoadReadsBackAndSendsTheFileAgainOnce) {
    const std::string path = Path("ws.rgs");
    WriteAll(path, "57 6014 5c3e91d7\n57 0100 000000A4\n57 0200 00000001\n57 6014 00000000\n");
    const std::vector<uint8_t> ack{0x06};
    struct Case {
        const char* name;
        size_t lostWrites; // of register 0x0100, one per pass
        int result;
    };
    // Register 0x0100 is written once per pass in both cases, so the file is sent at most twice.
    for (const Case c : {Case{"lost once", 1, 0}, Case{"lost twice", 2, kNotHeld}}) {
        SCOPED_TRACE(c.name);
        camera.registers[0x0100] = 0xB3; // Depth 3, Shift -3
        camera.registers[0x0200] = 0x01;
        camera.frames.clear();
        op.Clear();
        // Acknowledged and not kept: the supervisor mode and register 0x0100;
        // the second pass's answers are scripted up to its write of 0x0100.
        camera.scripted = {ack, ack};
        if (c.lostWrites == 2)
            camera.scripted.insert(camera.scripted.end(),
                                   {ack, ack, {0x06, 0, 0, 0, 0xB3}, {0x06, 0, 0, 0, 0x01}, ack, ack});
        EXPECT_EQ(link->LoadWorkspaceFromFile(path), c.result);
        EXPECT_EQ(camera.WritesTo(0x0100), 2u);
        if (c.result == 0) {
            EXPECT_EQ(camera.registers[0x0100], 0xA4u);
            EXPECT_TRUE(op.Log().empty());
        } else {
            ASSERT_EQ(op.Log().size(), 1u);
            // The message decodes both register values into fields: camera 0xB3 gives Depth 3 and
            // Shift -3, file 0xA4 gives Depth 4 and Shift -2.
            EXPECT_EQ(op.Log()[0].text,
                      "The camera does not hold what the register file <" + path +
                          "> wrote:\n  Depth: camera 3, file 4\n  Shift: camera -3, file -2");
        }
    }
}

TEST_F(RegisterFilesOnCamera, FilesThatCannotBeWrittenOrRead) {
    // Saving and dumping into a missing folder both fail with kFailed and log a write message.
    EXPECT_EQ(link->SaveWorkspaceToFile(Path("no/such/folder/ws.rgs")), kFailed);
    EXPECT_EQ(link->WriteRegisterDump(Path("no/such/folder/dump.txt")), kFailed);
    EXPECT_EQ(op.Count("Cannot write the file"), 2u);
    EXPECT_EQ(link->LoadWorkspaceFromFile(Path("missing.rgs")), kFailed);
    EXPECT_EQ(op.Count("Cannot read the register file"), 1u);
    // Every wait that was started is stopped, even on these failures, and nothing is written to
    // the camera.
    EXPECT_EQ(wait.started.size(), wait.stops + 0u);
    EXPECT_TRUE(camera.Writes().empty());
}

} // namespace
} // namespace tessel::test
