// The terminal's command language on the simulated camera: raw frames,
// "help", named commands by type, argument checks, mnemonic matching,
// completion, recall and the splitting of history entries.
#include "terminal/TerminalInterpreter.h"
#include "tests/terminal/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace tessel::test {
namespace {

// Each test gets a fresh SimLinkFixture on port 0 and an interpreter over its link. The link's
// terminal sink and the interpreter's output both append to one history vector, so a test sees the
// echo, the link's lines, the timing and the prompt in the order they came.
class Interpreter : public ::testing::Test {
protected:
    Interpreter() {
        // The sink is set in the constructor body, when sim, history and the interpreter all
        // exist. It captures this, so it lasts as long as the fixture.
        sim.link->SetTerminalSink([this](const std::string& line) { history.push_back(line); });
    }
    // History is cleared first, so every check after a run sees only the entries of that one line.
    TerminalRun run(const std::string& line) {
        history.clear();
        return interpreter.Run(line);
    }
    bool has(const std::string& entry) const {
        return std::find(history.begin(), history.end(), entry) != history.end();
    }

    // Declared before history and interpreter because members are built in declaration order, and
    // the interpreter's initialiser dereferences sim.link, which must already hold the link.
    SimLinkFixture sim;
    // Interpreter output and the link's lines, in the order they came.
    std::vector<std::string> history;
    CTerminalInterpreter interpreter{*sim.link, [this](const std::string& t) { history.push_back(t); }};
};

// "  Time: %fms\n": digits, a point, six digits.
bool isTime(const std::string& text) {
    // The size check needs at least eight characters between head and tail, the length of
    // "0.000000". So "  Time: 1.500000ms\n" passes, while "  Time: 1.5ms\n" fails, as does any
    // text without the closing newline.
    const std::string head = "  Time: ", tail = "ms\n";
    if (text.size() < head.size() + tail.size() + 8 || !text.starts_with(head) || !text.ends_with(tail))
        return false;
    const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    const size_t point = number.find('.');
    // The point needs at least one digit before it and exactly six characters after it.
    return point != std::string::npos && point > 0 && number.size() - point - 1 == 6 &&
           std::all_of(number.begin(), number.end(),
                       [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); });
}

// The entry without its closing timing; empty when the timing is missing.
std::string withoutTime(const std::string& entry) {
    // rfind finds the last "  Time: ", so the timing must close the entry. A missing or malformed
    // timing gives an empty string, which none of the expected results equals.
    const size_t at = entry.rfind("  Time: ");
    return at != std::string::npos && isTime(entry.substr(at)) ? entry.substr(0, at) : std::string();
}

TEST_F(Interpreter, RawFramesWithEachPrefix) {
    char version[64];
    // The expected answer to a read of 0x6004 is 0x06 followed by that register's value as eight
    // hex digits. The value is taken from the simulated camera before any line runs.
    std::snprintf(version, sizeof version, "OK; err = 0\r\nResp = <0x06%08X>", sim.Register(0x6004));
    struct Case {
        const char* line;
        std::string result; // the result entry without its timing
    };
    const Case cases[] = {
        {"HEX:526004", version},
        {"hex:526004", version},
        {"0x526004", version},
        {"HEX:52 60 04", version},
        {"HEX:57012C00000003", "OK; err = 0\r\nResp = <0x06>"},
        // Ping is read-only: refused with "mode not supported".
        {"0x57600C00000001", " ERR = 15<F>, resp = <0x1508>"},
        {"HEX:5260", " ERR = -1<FFFFFFFF>, resp = <0x>"},
    };
    // Upper and lower "HEX:", "0x", and blanks between bytes all give a raw frame. The seven-byte
    // write sets 0x012C to 3 and the two-byte frame fails with -1; both are checked again after
    // the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TerminalRun r = run(c.line);
        EXPECT_EQ(r.kind, TerminalLineKind::Raw);
        EXPECT_TRUE(r.clearInput);
        // There are exactly two entries: the typed line echoed as it was, then the result with its
        // timing.
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[0], c.line);
        EXPECT_EQ(withoutTime(history[1]), c.result) << history[1];
    }
    EXPECT_EQ(sim.Register(0x012C), 3u);
    // Only the two-byte frame breaks the three-or-seven-byte rule, so the operator sees that
    // message once over all seven lines.
    EXPECT_EQ(sim.op.Count("HEX command should have 3 or 7 bytes"), 1u);
}

TEST_F(Interpreter, RawReadShowsTheFiveAnswerBytes) {
    const uint32_t ping = sim.Register(0x600C);
    run("HEX:52600C");
    char expected[64];
    std::snprintf(expected, sizeof expected, "OK; err = 0\r\nResp = <0x06%08X>", ping);
    ASSERT_EQ(history.size(), 2u);
    // Only the start is compared, since the timing follows the five bytes.
    EXPECT_EQ(history[1].substr(0, std::strlen(expected)), expected);
}

TEST_F(Interpreter, HelpListsEachMnemonicOnceInCharacterOrder) {
    for (const char* word : {"help", "HELP", "Help"}) {
        SCOPED_TRACE(word);
        const TerminalRun r = run(word);
        EXPECT_EQ(r.kind, TerminalLineKind::Help);
        EXPECT_TRUE(r.clearInput);
        ASSERT_EQ(history.size(), 1u); // the typed word is not echoed
        // The single help entry is split into a heading, then one "mnemonic<TAB> :<0xaddress>"
        // line per command.
        const std::vector<std::string> lines = HistoryLines(history[0]);
        ASSERT_GT(lines.size(), 100u);
        EXPECT_EQ(lines[0], "List of available commands:");
        std::vector<std::string> names;
        // The mnemonic is the text before the first tab. Being sorted and free of duplicates means
        // each mnemonic appears once, in std::string's character order.
        for (size_t i = 1; i < lines.size(); ++i) names.push_back(lines[i].substr(0, lines[i].find('\t')));
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "stp\t :<0x012C>"), lines.end());
        // Two parameters share ParamFD: the first in storage order (flash data) is listed.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "ParamFD\t :<0x6044>"), lines.end());
    }
}

// "stp 3" writes 3 into register 0x012C. The entries are, in order: the echo with CRLF, the link's
// own lines (including the frame it sent), the timing, and finally the prompt ">\r\n".
TEST_F(Interpreter, NamedIntegerSetAndReadShowTheLinksLinesBeforeThePrompt) {
    TerminalRun r = run("stp 3");
    EXPECT_EQ(r.kind, TerminalLineKind::Command);
    EXPECT_TRUE(r.clearInput);
    EXPECT_EQ(r.param, "TestMode");
    EXPECT_EQ(sim.Register(0x012C), 3u);
    ASSERT_GE(history.size(), 4u);
    EXPECT_EQ(history.front(), "stp 3\r\n");
    EXPECT_EQ(history[1], "<stp 3 <White>");
    EXPECT_TRUE(has("CMD=<57012C00000003>"));
    EXPECT_TRUE(isTime(history[history.size() - 2]));
    EXPECT_EQ(history.back(), ">\r\n");

    // Poke changes the register inside the camera without the link, so the read that follows must
    // ask the camera. It shows 8 as "Checkerboard", and the link's stored TestMode becomes 8 as
    // well.
    sim.Bank().Camera(0).Poke(0x012C, 8);
    r = run("stp");
    EXPECT_EQ(r.kind, TerminalLineKind::Command);
    EXPECT_EQ(history.front(), "stp\r\n");
    EXPECT_TRUE(has("CMD=<52012C>"));
    EXPECT_EQ(history[history.size() - 3], ">stp Checkerboard");
    EXPECT_TRUE(isTime(history[history.size() - 2]));
    EXPECT_EQ(history.back(), ">\r\n");
    KivValue stored;
    sim.link->PeekParam("TestMode", stored);
    EXPECT_EQ(stored.i, 8);
}

// Each spelling sets register 0x0114 to 0 or 1. Case and surrounding blanks make no difference, as
// "sbl OFF" and "sbl  on " show.
TEST_F(Interpreter, SwitchArguments) {
    struct Case {
        const char* line;
        bool value;
    };
    // "0" switches off like "off" (a bare "contains of" rule would switch it on).
    const Case cases[] = {{"sbl off", false}, {"sbl on", true},   {"sbl 0", false},     {"sbl 1", true},
                          {"sbl OFF", false}, {"sbl true", true}, {"sbl false", false}, {"sbl  on ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TerminalRun r = run(c.line);
        EXPECT_EQ(r.kind, TerminalLineKind::Command);
        EXPECT_EQ(sim.Register(0x0114), c.value ? 1u : 0u);
        EXPECT_EQ(history.back(), ">\r\n");
        EXPECT_FALSE(isTime(history[history.size() - 2])); // integers only
    }
}

// Each argument is refused before anything reaches the camera. The transaction count stays the
// same, clearInput is false so the typed line stays for editing, and the second entry begins with
// "Bad argument <".
TEST_F(Interpreter, ArgumentsThatAreNoValueSendNothing) {
    const char* lines[] = {"stp abc",   "stp 3x",   "stp 0x3",   "stp 99999999999999999999",
                           "sbl maybe", "sbl offf", "gts 1e308", "gts -0.25",
                           "gts 128.25"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const uint64_t before = sim.link->TransactionCount();
        const TerminalRun r = run(line);
        EXPECT_EQ(r.kind, TerminalLineKind::BadArgument);
        EXPECT_FALSE(r.clearInput);
        EXPECT_EQ(sim.link->TransactionCount(), before);
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[1].rfind("Bad argument <", 0), 0u) << history[1];
    }
    // A number outside the parameter's range says which range.
    run("gts 1e308");
    EXPECT_EQ(history.back(), "Bad argument <1e308>: gts expects a number from 0 to 128");
}

// The expected text is built from the float the link stores for TemperatureStatus, printed with
// four decimals as the interpreter shows it.
TEST_F(Interpreter, ReadsOfNumbersTextsAndTheStatus) {
    run("gts");
    KivValue temperature;
    sim.link->PeekParam("TemperatureStatus", temperature);
    char expected[32];
    std::snprintf(expected, sizeof expected, ">gts %.4f", temperature.f);
    EXPECT_EQ(history[history.size() - 2], expected);
    run("name1");
    EXPECT_EQ(history[history.size() - 2], ">name1 TKA-");
    run("name1 WXYZ"); // a text is only read
    // Only the echo and the prompt appear; the link writes no line of its own for this argument.
    EXPECT_EQ(history, (std::vector<std::string>{"name1 WXYZ\r\n", ">\r\n"}));
}

// An unknown word is echoed, but it gets no prompt and leaves the input as typed. A blank line
// gives no entry at all. Neither sends a transaction.
TEST_F(Interpreter, UnknownAndEmptyLines) {
    const uint64_t before = sim.link->TransactionCount();
    TerminalRun r = run("nosuch 5");
    EXPECT_EQ(r.kind, TerminalLineKind::Unknown);
    EXPECT_FALSE(r.clearInput);
    EXPECT_EQ(history, std::vector<std::string>{"nosuch 5\r\n"});
    // A mnemonic continued without a blank is another word, not that command.
    r = run("stpx 5");
    EXPECT_EQ(r.kind, TerminalLineKind::Unknown);
    r = run("   ");
    EXPECT_EQ(r.kind, TerminalLineKind::Empty);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(sim.link->TransactionCount(), before);
}

// A bare CCameraLink has no catalogue loaded, so even "help" is Unknown and the interpreter writes
// nothing.
TEST(InterpreterWithoutParameters, NothingHappens) {
    TempDataHome home;
    CCameraLink link;
    std::vector<std::string> out;
    CTerminalInterpreter interpreter(link, [&](const std::string& t) { out.push_back(t); });
    const TerminalRun r = interpreter.Run("help");
    EXPECT_EQ(r.kind, TerminalLineKind::Unknown);
    EXPECT_FALSE(r.clearInput);
    EXPECT_TRUE(out.empty());
}

// Mnemonics may hold blanks and one may begin another: the longest that the
// line names wins, whatever the storage order.
TEST(InterpreterMatching, LongestMnemonicFollowedByABlank) {
    TempDataHome home;
    CCameraLink link;
    // Registers a read-write parameter and links a RegisterBinding, holding its address and
    // mnemonic, as that parameter's data.
    auto add = [&](const char* name, const char* cmd, uint16_t address) {
        _KivStParam p;
        p.name = name;
        p.access = KivAccess_ReadWrite;
        link.AddParam(&p);
        RegisterBinding b;
        b.address = address;
        b.SetCommand(cmd);
        link.LinkParamData(name, &b, sizeof b);
    };
    add("Area", "aoi", 0x0200);
    add("AreaEnable1", "aoi en 1", 0x0204);
    add("AreaEnable10", "aoi en 10", 0x0208);
    add("Other", "aoi", 0x020C); // shares a mnemonic: never reached
    CTerminalInterpreter interpreter(link, {});
    struct Case {
        const char* line;
        const char* param; // nullptr: no command
        const char* argument;
    };
    // "aoi en 2 1" finds no "aoi en 2", so the longest mnemonic followed by a blank is "aoi" and
    // the whole rest becomes the argument. "ao" is only a prefix and names nothing.
    const Case cases[] = {
        {"aoi 5", "Area", "5"},
        {"aoi", "Area", ""},
        {"aoi en 1 1", "AreaEnable1", "1"},
        {"aoi en 10 0", "AreaEnable10", "0"},
        {"aoi en 1", "AreaEnable1", ""},
        {"aoi en 2 1", "Area", "en 2 1"},
        {"aoix 5", nullptr, ""},
        {"ao", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto command = interpreter.FindCommand(c.line);
        if (!c.param) {
            EXPECT_FALSE(command);
            continue;
        }
        ASSERT_TRUE(command);
        EXPECT_EQ(command->param, c.param);
        EXPECT_EQ(command->argument, c.argument);
        EXPECT_EQ(command->hasArgument, *c.argument != '\0');
    }
    // Help keeps the first parameter in storage order for a mnemonic, so "aoi" maps to Area's
    // 0x0200, not Other's 0x020C.
    EXPECT_EQ(interpreter.Help().at("aoi"), 0x0200);
}

// A single candidate is completed with a trailing blank, so "stp" becomes "stp ". Several
// candidates are completed only as far as they agree and are then listed, so "aoi e" becomes "aoi
// en ". No candidate, or an empty line, leaves the text as typed.
TEST_F(Interpreter, TabCompletion) {
    struct Case {
        const char* typed;
        const char* text;
        bool listed; // several candidates that agree no further
    };
    const Case cases[] = {
        {"stp", "stp ", false},
        {"aoi e", "aoi en ", true},
        {"aoi en ", "aoi en ", true},
        {"hel", "help ", false},
        {"zzz", "zzz", false},
        {"", "", false},
        {"sim CC1 A", "sim CC1 Act ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto completion = interpreter.Complete(c.typed);
        EXPECT_EQ(completion.text, c.text);
        EXPECT_EQ(!completion.candidates.empty(), c.listed);
    }
    const auto areas = interpreter.Complete("aoi en ");
    EXPECT_EQ(areas.candidates.size(), 8u);
    EXPECT_EQ(areas.candidates.front(), "aoi en 1");
}

TEST(CommandRecall, UpAndDownWalkTheLinesRun) {
    CCommandRecall recall(3);
    EXPECT_FALSE(recall.Up("draft"));
    // The second "b" and the blank line are dropped, and "a" falls out when "d" passes the
    // three-line limit.
    for (const char* line : {"a", "b", "b", "", "c", "d"}) recall.Add(line);
    EXPECT_EQ(recall.Lines(), (std::deque<std::string>{"b", "c", "d"})); // no repeats, no blanks, at most 3
    EXPECT_FALSE(recall.Down());
    // Up takes what is in the input now, so the last Down can give it back after the newest line.
    EXPECT_EQ(recall.Up("typing"), "d");
    EXPECT_EQ(recall.Up("d"), "c");
    EXPECT_EQ(recall.Up("c"), "b");
    EXPECT_FALSE(recall.Up("b")); // the oldest
    EXPECT_EQ(recall.Down(), "c");
    EXPECT_EQ(recall.Down(), "d");
    EXPECT_EQ(recall.Down(), "typing"); // back to what was being typed
    EXPECT_FALSE(recall.Down());
    recall.Up("");
    recall.Add("e"); // running a line ends the recall
    // After Add the walk starts again from the newest line, so Up gives "e".
    EXPECT_EQ(recall.Up(""), "e");
}

// CR, LF and CRLF each end a line, and a final terminator adds no empty line. So "\r\n" alone is
// one empty line, "a\nb\rc\r\n\r\n" ends in a single empty line, and empty text has no lines.
TEST(HistoryLines, EntriesSplitIntoLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"OK", {"OK"}},
        {"stp 3\r\n", {"stp 3"}},
        {">\r\n", {">"}},
        {"\r\n", {""}},
        {"OK; err = 0\r\nResp = <0x06>  Time: 1.5ms\n", {"OK; err = 0", "Resp = <0x06>  Time: 1.5ms"}},
        {"\r\nError code = 5<1505>\r\n", {"", "Error code = 5<1505>"}},
        {"a\nb\rc\r\n\r\n", {"a", "b", "c", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(HistoryLines(c.text), c.lines) << c.text;
}

} // namespace
} // namespace tessel::test
