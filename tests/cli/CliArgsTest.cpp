// The command line of tessel-cli: where options may stand, what counts as an
// operand, and which command lines are refused before any port is opened.
#include "cli/Args.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>

namespace tessel::cli {
namespace {

// One command line and the parse it must give. Fields left out of a case keep their defaults, so a
// case lists fields only up to the last one it changes. An index of -1 and a baud of 0 stand for
// "not given", matching the value_or calls in the loop below.
struct Accepted {
    std::vector<std::string> args;
    std::string command;
    std::vector<std::string> operands;
    std::string port;
    int index = -1; // -1: not given
    uint32_t baud = 0;
    bool json = false;
    int verbose = 0;
    bool yes = false;
};

// Each row fills Accepted in field order. For example, {"-vvy", ...} must also spell out port "",
// index -1, baud 0 and json false before it can reach verbose 2 and yes true.
TEST(CliArgs, AcceptedCommandLines) {
    const std::vector<Accepted> cases = {
        {{"info"}, "info", {}, ""},
        {{"--port", "/dev/ttyUSB0", "info"}, "info", {}, "/dev/ttyUSB0"},
        {{"info", "--port=libclsersim.so", "--index", "2"}, "info", {}, "libclsersim.so", 2},
        {{"-p", "ttyS1", "-i1", "get", "TestMode"}, "get", {"TestMode"}, "ttyS1", 1},
        // Options after the command and between operands.
        {{"get", "TestMode", "--json", "stp"}, "get", {"TestMode", "stp"}, "", -1, 0, true},
        // A negative number is a value, not an option.
        {{"set", "Shift", "-3"}, "set", {"Shift", "-3"}, ""},
        {{"set", "FloatAnalogGain", "-.5"}, "set", {"FloatAnalogGain", "-.5"}, ""},
        // After "--" everything is an operand.
        {{"raw", "--", "-v"}, "raw", {"-v"}, ""},
        // Grouped flags, a counted -v.
        {{"-vvy", "save-to", "factory"}, "save-to", {"factory"}, "", -1, 0, false, 2, true},
        {{"--baud", "115200", "info"}, "info", {}, "", -1, 115200},
        {{"-b57600", "info"}, "info", {}, "", -1, 57600},
        {{"set", "TestMode", "3", "stp", "4"}, "set", {"TestMode", "3", "stp", "4"}, ""},
        {{"read-map", "hot"}, "read-map", {"hot"}, ""},
        {{"read-map", "dead", "map.dpm"}, "read-map", {"dead", "map.dpm"}, ""},
        {{"upload", "lut1", "table.lut"}, "upload", {"lut1", "table.lut"}, ""},
    };
    for (const Accepted& c : cases) {
        // Prints the argument list with any failure, so a failing row names itself.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Options o = ParseArgs(c.args);
        ASSERT_NE(o.command, nullptr);
        EXPECT_EQ(o.command->name, c.command);
        EXPECT_EQ(o.operands, c.operands);
        EXPECT_EQ(o.port, c.port);
        // An absent index compares as -1 and an explicit "--index 0" as 0, so the two stay
        // distinct.
        EXPECT_EQ(o.index.value_or(-1), c.index);
        EXPECT_EQ(o.baud.value_or(0), c.baud);
        EXPECT_EQ(o.json, c.json);
        EXPECT_EQ(o.verbose, c.verbose);
        EXPECT_EQ(o.yes, c.yes);
    }
}

// Each row must throw CliError with the usage exit. The message is matched as a substring, so a
// row gives only the part that matters; "--baud needs one of" covers both "1200" and "fast".
TEST(CliArgs, RefusedCommandLines) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--frob", "info"}, "unknown option '--frob'"},
        {{"-x", "info"}, "unknown option '-x'"},
        {{"info", "--port"}, "--port needs a value"},
        {{"--json=yes", "info"}, "--json takes no value"},
        {{"--index", "-1", "info"}, "--index needs a port number"},
        {{"--index", "two", "info"}, "--index needs a port number"},
        {{"--baud", "1200", "info"}, "--baud needs one of 9600"},
        {{"--baud", "fast", "info"}, "--baud needs one of"},
        {{"get"}, "get needs more operands"},
        {{"set", "TestMode"}, "set needs more operands"},
        {{"set", "TestMode", "3", "stp"}, "set needs a value for 'stp'"},
        {{"info", "extra"}, "info takes no operands, not 'extra'"},
        {{"upload", "lut1", "a.lut", "b.lut"}, "not 'b.lut'"},
        {{"ports", "--index", "1"}, "--index needs a command that talks to a camera"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        try {
            ParseArgs(args);
            // Reached only when ParseArgs returns instead of throwing. Any exception other than
            // CliError escapes the try and fails the run as uncaught.
            ADD_FAILURE() << "accepted";
        } catch (const CliError& e) {
            EXPECT_EQ(e.GetExit(), Exit::Usage);
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// "set" would otherwise need operands, but --help after it is accepted and keeps the command so
// that command's own help can be shown. A bare "-h" sets help with no command.
TEST(CliArgs, HelpNeedsNoOperands) {
    const Options o = ParseArgs({"set", "--help"});
    EXPECT_TRUE(o.help);
    ASSERT_NE(o.command, nullptr);
    EXPECT_STREQ(o.command->name, "set");
    EXPECT_TRUE(ParseArgs({"-h"}).help);
}

} // namespace
} // namespace tessel::cli
