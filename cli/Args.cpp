/*
 * Parses tessel-cli's command line into Options and holds the static tables behind it: the
 * commands with their operand counts and flags, and the options. ParseArgs walks the arguments
 * once, applying each option as it meets it and collecting the other words. The first word names
 * the command, and its CommandInfo then decides the checks on operand count, pairing, --index and
 * --all. Every problem leaves through usage() as a CliError with Exit::Usage. MainUsage and
 * CommandUsage build the help texts from the same command table, so --help lists commands in the
 * table's order.
 */
#include "cli/Args.h"

#include "base/Banner.h"
#include "cli/Cli.h"

#include <charconv>
#include <cstring>

namespace tessel::cli {

namespace {

// Program name used in the usage line and the version line.
constexpr const char* kProgram = "tessel-cli";

// Each entry gives the name, operand synopsis, summary, details, minimum and maximum operands,
// then pairs, needsCamera, cameraOperand and forAll in that order; omitted trailing flags take
// CommandInfo's defaults. Example: get's "1, -1, false, true, false, true" means at least one
// operand, no upper limit, not paired, needs a camera, no camera operand, allowed with --all.
const std::vector<CommandInfo> kCommands = {
    {"ports", "", "list the serial ports and the camera found on each",
     "Scans every Camera Link serial library (clser*.so and libclser*.so in the folders of\n"
     "CLSERIALPATH, beside tessel-cli, then in the package's library folder, which holds the\n"
     "simulated cameras) and every serial device, as the Select Port window does, and prints\n"
     "one line per port: what to give --port (and --index), the camera's model name, and the\n"
     "baud rate it answered at.\n"
     "\n"
     "The profile decides how many ports of a library are probed (\"Last Port\"), whether\n"
     "serial devices are scanned (\"COMPorts\") and which extra devices are (\"ExtraPorts\").\n",
     0, 0, false, false},
    {"info", "", "show the camera's model, serial number, firmware and limits",
     "Prints what the camera identification found: model name, serial number, firmware\n"
     "version, camera series, colour or monochrome sensor, and the size limits.\n",
     0, 0, false, true, false, true},
    {"get", "NAME...", "read parameters from the camera",
     "Reads each parameter from the camera and prints \"NAME = VALUE\", with the value's\n"
     "label when the parameter has a list of values. NAME is a parameter name as\n"
     "'tessel-cli list' shows it, or its console mnemonic.\n",
     1, -1, false, true, false, true},
    {"set", "NAME VALUE [NAME VALUE]...", "write parameters to the camera",
     "Writes each parameter, in the order given, and stops at the first failure.\n"
     "NAME is a parameter name as 'tessel-cli list' shows it, or its console mnemonic.\n"
     "VALUE follows the parameter's type: an integer for a number, on or off for a switch,\n"
     "a decimal number for a fractional value, up to 4 characters for a text.\n"
     "\n"
     "A write the camera refuses ends the command with the camera's error text (exit\n"
     "status 1), whatever the profile's error checking setting says.\n",
     2, -1, true, true, false, true},
    {"list", "[PATTERN]", "list the parameters with value, range and labels",
     "Reads every parameter the camera holds and prints its name, console mnemonic,\n"
     "access, value, range and the labels of its values. PATTERN (shell wildcards, any\n"
     "case) keeps the parameters whose name or mnemonic matches it. A value that could not\n"
     "be read shows as ---------.\n",
     0, 1},
    {"raw", "HEXFRAME", "send one register frame and print the answer",
     "Sends a read frame of 3 bytes (52 and the address, e.g. 526004) or a write frame of\n"
     "7 bytes (57, the address and the value, e.g. 570104 0000000B) and prints the answer\n"
     "bytes. The frame may be split into several words and start with 0x or HEX:.\n",
     1, -1},
    {"save-rgs", "FILE", "save the camera's workspace as a register file",
     "Reads every workspace register from the camera and writes them to FILE as a\n"
     "register file (.rgs) that load-rgs and the program can send back.\n",
     1, 1},
    {"load-rgs", "FILE", "send a register file to the camera",
     "Sends every command of the register file FILE to the camera. A line the camera\n"
     "refuses or that is no command is reported and the others are still sent; the\n"
     "command then ends with exit status 1. Then the workspace registers the file\n"
     "wrote are read back; when the camera does not hold a value, the file is sent\n"
     "once more, and a value still not held is named and ends with exit status 1.\n",
     1, 1, false, true, false, true},
    {"verify", "FILE", "check that the camera holds the values of a register file",
     "Reads back from the camera every register that the register file FILE writes\n"
     "(the supervisor mode and workspace marker lines around them aside) and compares the\n"
     "bits that the parameters' fields cover. Each parameter that differs is printed as\n"
     "\"NAME: file VALUE, camera VALUE\", with values shown as 'tessel-cli get' shows them.\n"
     "Exit status 0 when the camera holds every value, 1 when any differs.\n",
     1, 1, false, true, false, true},
    {"diff", "A B", "compare register files, or a register file and the camera",
     "Compares A and B parameter by parameter, each a register file or the word camera\n"
     "(the connected camera, read at the registers the other side writes). Prints the\n"
     "parameters whose values differ, in the order of the camera definition, as\n"
     "\"NAME: a VALUE, b VALUE\"; a register one side does not hold shows as -.\n"
     "Without camera no camera is needed. Exit status 0 when nothing differs, 1 otherwise.\n",
     2, 2, false, false, true},
    {"dump", "FILE", "write a register dump",
     "Reads the camera's registers and writes a readable listing of them, with the\n"
     "parameters each one holds, to FILE.\n",
     1, 1, false, true, false, true},
    {"load-from", "factory|user1|user2", "load the settings of a settings space",
     "Makes the camera load its settings from the factory space or a user space.\n", 1, 1},
    {"save-to", "user1|user2|factory", "store the current settings in a settings space",
     "Stores the camera's current settings in a user space or in the factory space.\n"
     "Saving to the factory space needs \"Factory\" set to a non-zero value in section\n"
     "\"Communications\" of the profile, and --yes.\n",
     1, 1},
    {"boot-from", "factory|user1|user2", "choose the settings the camera starts with",
     "Chooses the settings space the camera loads at power-up and at a soft reset.\n", 1, 1},
    {"soft-reset", "", "reset the camera",
     "Resets the camera: its settings return to those of the space chosen with boot-from.\n", 0, 0},
    {"upload", "TYPE FILE", "program a file into the camera's flash",
     "Converts FILE and programs it into the camera, as the Download Terminal does.\n"
     "TYPE is one of:\n"
     "  dpm       defect pixel map (.dpm)\n"
     "  hpm       hot pixel map (.hpm)\n"
     "  ffc       flat-field correction tables (.ffc), for a camera with flat-field correction\n"
     "  lut1      lookup table 1 (.lut)\n"
     "  lut2      lookup table 2 (.lut)\n"
     "  fw        application firmware image (.rpd); its name must name the camera model\n"
     "  rgs       register list (.rgs), sent as register commands; its name must name\n"
     "            the camera model\n"
     "  combined  the .dpm, .hpm, .stb and .ffc files named like FILE without its extension\n"
     "\n"
     "The journal goes to standard output, a progress bar to standard error when that is a\n"
     "terminal. An upload that stops (pages refused, a camera that falls silent) ends with\n"
     "the journal's cause. Questions of the conversion (files of a set missing, commands\n"
     "after a bad line) are answered yes by --yes, else no.\n",
     2, 2, false, true, false, true},
    {"erase-dpm-ffc", "", "erase the defect map and flat-field area of the flash",
     "Erases flash sector 5, which holds the defect and hot pixel maps and the\n"
     "flat-field and STB tables. Needs \"Factory\" set to a non-zero value in section\n"
     "\"Communications\" of the profile.\n",
     0, 0},
    {"zero-dpm-ffc", "", "fill the defect map and flat-field area with zeros",
     "Erases flash sector 5 and programs it with zeros. Needs \"Factory\" set to a\n"
     "non-zero value in section \"Communications\" of the profile.\n",
     0, 0},
    {"read-map", "dead|hot [FILE]", "read the defect or hot pixel map back",
     "Reads the dead pixel map or the hot pixel map from the camera's flash and prints\n"
     "one \"column,row\" line per pixel. With FILE the map is written there instead, in\n"
     "the format the upload takes (\":Table\" and one \"column,row\" line per pixel, CR LF\n"
     "line ends). An existing FILE is replaced only with --yes.\n",
     1, 2},
    {"terminal", "", "run the command terminal",
     "Runs the command terminal's language on lines read from standard input: raw frames\n"
     "(HEX: or 0x followed by 6 or 14 hexadecimal digits), console mnemonics with or\n"
     "without a value, and help. With a terminal on standard input it prompts for each\n"
     "line; \"quit\" or end of input ends it.\n",
     0, 0},
};

// An option's short letter (0 for a long-only option), its long name without dashes, and whether
// it takes a value.
struct OptionInfo {
    char shortName;
    const char* longName;
    bool takesValue;
};

// Both lookups search this table, while apply dispatches on longName, so a new option needs an
// entry here and a branch in apply.
constexpr OptionInfo kOptions[] = {
    {'p', "port", true},  {'i', "index", true},    {'b', "baud", true}, {0, "camdef", true},
    {0, "json", false},   {'v', "verbose", false}, {0, "all", false},   {'y', "yes", false},
    {'h', "help", false}, {0, "version", false},
};

// Exact match on the long name; nullptr for an unknown option.
const OptionInfo* findLong(std::string_view name) {
    for (const auto& o : kOptions)
        if (name == o.longName) return &o;
    return nullptr;
}

// Entries whose letter is 0 are skipped, so a long-only option can never match a short letter.
const OptionInfo* findShort(char c) {
    for (const auto& o : kOptions)
        if (o.shortName && o.shortName == c) return &o;
    return nullptr;
}

// Accepts only text that is a whole number of type T. Empty text, trailing characters or a value
// outside T's range fail. Example: "12" gives 12, while "12x" and "" fail. For uint32_t, "-1"
// fails because from_chars takes no minus sign for unsigned types.
template <typename T>
bool parseNumber(std::string_view text, T& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Every command-line error leaves through here as CliError with Exit::Usage, exit status 2.
[[noreturn]] void usage(const std::string& message) {
    throw CliError(Exit::Usage, message);
}

// Checks one option's value and stores it in o. An option given twice: port, index, baud and
// camdef keep the last value, verbose counts each occurrence, and the flags simply stay set.
void apply(Options& o, const OptionInfo& info, const std::string& value) {
    const std::string name = info.longName;
    if (name == "port") {
        if (value.empty()) usage("--port needs a port name");
        o.port = value;
    } else if (name == "index") {
        // "-i -1" reaches here with "-1", because the next argument is taken as the value whatever
        // it starts with; it parses, and the n < 0 check rejects it.
        int n = 0;
        if (!parseNumber(value, n) || n < 0)
            usage("--index needs a port number of 0 or more, not '" + value + "'");
        o.index = n;
    } else if (name == "baud") {
        // Example: "115200" passes. "14400" parses but is no camera rate, and "9600baud" does not
        // parse; both end in the same usage error.
        uint32_t rate = 0;
        if (!parseNumber(value, rate) || !IsCameraBaudRate(rate))
            usage("--baud needs one of 9600, 19200, 38400, 57600, 115200, not '" + value + "'");
        o.baud = rate;
    } else if (name == "camdef") {
        if (value.empty()) usage("--camdef needs a file");
        o.camdef = value;
    } else if (name == "all") {
        o.all = true;
    } else if (name == "json") {
        o.json = true;
    } else if (name == "verbose") {
        // Counted, so -vv gives 2.
        ++o.verbose;
    } else if (name == "yes") {
        o.yes = true;
    } else if (name == "help") {
        o.help = true;
    } else if (name == "version") {
        o.version = true;
    }
}

// Words such as "-5", "-0.5" or "-.5" are operands (negative values), not options. Words shorter
// than two characters are handled as operands by the caller before this test.
bool looksLikeNumber(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
}

} // namespace

const std::vector<CommandInfo>& Commands() {
    return kCommands;
}

// Exact, case-sensitive match; nullptr when no command has the name.
const CommandInfo* FindCommand(std::string_view name) {
    for (const auto& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// The same list of rates appears in the --baud error message and in the help text.
bool IsCameraBaudRate(uint32_t rate) {
    return rate == 9600 || rate == 19200 || rate == 38400 || rate == 57600 || rate == 115200;
}

// One pass collects the words and applies the options in order. It then resolves the command and
// checks the operands against its CommandInfo. --help and --version return before the operand
// checks.
Options ParseArgs(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word shorter than two characters, a lone "-" included, is an operand, and so is
        // everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || looksLikeNumber(arg)) {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The value is the attached text ("--port=x", "-px") or else the next argument. Taking the
        // next argument advances i, so that argument is not parsed again. An attached value on an
        // option that takes none is an error.
        auto valueOf = [&](const OptionInfo& info, std::optional<std::string> attached) -> std::string {
            if (!info.takesValue) {
                if (attached) usage(std::string("--") + info.longName + " takes no value");
                return {};
            }
            if (attached) return *attached;
            if (i + 1 >= args.size()) usage(std::string("--") + info.longName + " needs a value");
            return args[++i];
        };
        if (arg.starts_with("--")) {
            const size_t eq = arg.find('=');
            // The name stops before the first "=". Example: "--baud=9600" gives the name "baud"
            // and the attached value "9600", while "--json" has no "=" and gives "json".
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionInfo* info = findLong(name);
            // The message shows the option without any attached value.
            if (!info) usage("unknown option '" + arg.substr(0, eq) + "'");
            std::optional<std::string> attached;
            if (eq != std::string::npos) attached = arg.substr(eq + 1);
            apply(o, *info, valueOf(*info, attached));
            continue;
        }
        // Short options; flags may be grouped (-vy), a value may be attached (-i1).
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionInfo* info = findShort(arg[k]);
            if (!info) usage(std::string("unknown option '-") + arg[k] + "'");
            // An option with a value ends the group: the rest of the word, if any, is its value,
            // else the next argument is. Example: "-vi1" sets verbose and then index 1, while
            // "-iv" gives index the value "v", which is rejected.
            if (info->takesValue) {
                std::optional<std::string> attached;
                if (k + 1 < arg.size()) attached = arg.substr(k + 1);
                apply(o, *info, valueOf(*info, attached));
                break;
            }
            apply(o, *info, {});
        }
    }

    // Options can stand before, between or after the command and its operands, since only the
    // order of the words counts.
    if (!words.empty()) {
        o.command = FindCommand(words.front());
        if (!o.command) usage("unknown command '" + words.front() + "'");
        o.operands.assign(words.begin() + 1, words.end());
    }
    // The operand checks are skipped here, so "tessel-cli get --help" works without operands and
    // "--help" alone needs no command.
    if (o.help || o.version) return o;
    if (!o.command) usage("no command given");

    const CommandInfo& c = *o.command;
    const int n = static_cast<int>(o.operands.size());
    // Synopsis for the messages, e.g. "set NAME VALUE [NAME VALUE]...". A command with an empty
    // operands string adds nothing.
    const std::string synopsis = std::string(c.name) + (*c.operands ? std::string(" ") + c.operands : "");
    if (n < c.minOperands) usage(std::string(c.name) + " needs more operands: " + synopsis);
    // Names the first operand past the limit. Example: "dump a b" has maxOperands 1, so
    // operands[1] is "b" and the message ends with 'b'.
    if (c.maxOperands >= 0 && n > c.maxOperands)
        usage(std::string(c.name) + " takes " +
              (c.maxOperands == 0 ? std::string("no operands") : "at most: " + synopsis) + ", not '" +
              o.operands[c.maxOperands] + "'");
    // For a paired command an odd count names the last word, which has no value; "set A 1 B" names
    // 'B'.
    if (c.pairs && n % 2 != 0) usage(std::string(c.name) + " needs a value for '" + o.operands.back() + "'");
    // --index is refused unless the command needs a camera or may name one in an operand, as diff
    // can.
    if (o.index && !c.needsCamera && !c.cameraOperand)
        usage("--index needs a command that talks to a camera");
    // --all picks the ports itself, so it refuses --port, --index and any command without forAll.
    if (o.all) {
        if (!c.forAll) usage(std::string("--all cannot run ") + c.name + " on every port");
        if (!o.port.empty() || o.index) usage("--all runs on every port: give no --port or --index");
    }
    return o;
}

std::string MainUsage() {
    std::string s;
    s += "Usage: tessel-cli [OPTION]... COMMAND [ARGUMENT]...\n";
    s += "Configure an area-scan camera over its Camera Link serial channel: read and write its\n"
         "settings, save and load register files, program its flash, and run the command\n"
         "terminal. Uses the same profile as the Tessel program.\n\n";
    s += "Commands:\n";
    for (const auto& c : kCommands) {
        // A long synopsis puts its summary on the next line.
        std::string left = std::string(c.name) + (*c.operands ? std::string(" ") + c.operands : "");
        // Synopses up to 26 characters are padded to 28, so the summary starts at column 30 (two
        // leading spaces plus 28). Longer ones break the line and indent the summary by 30 spaces
        // to the same column. Example: "set NAME VALUE [NAME VALUE]..." is 30 characters, so its
        // summary goes on the next line.
        if (left.size() > 26)
            left += "\n" + std::string(30, ' ');
        else
            left.resize(28, ' ');
        s += "  " + left + c.summary + "\n";
    }
    s += "\nOptions:\n"
         "  -p, --port NAME    the port: a Camera Link serial library (a path, or a file name\n"
         "                     searched where 'ports' looks) or a serial device\n"
         "                     (/dev/ttyUSB0, ttyUSB0, a pseudo-terminal)\n"
         "  -i, --index N      the port number on the serial library (default 0)\n"
         "  -b, --baud RATE    after connecting, switch the camera and the port to RATE\n"
         "                     (9600, 19200, 38400, 57600 or 115200)\n"
         "      --camdef FILE  use this camera definition document instead of the one chosen\n"
         "                     for the identified camera (CamDef.xml beside tessel-cli, else\n"
         "                     the built-in document of the camera's series)\n"
         "      --all          run the command on every port where a camera answers, all\n"
         "                     ports at once, and end with a table of the ports; for info,\n"
         "                     get, set, load-rgs, verify, dump (FILE gets the port's name\n"
         "                     before its extension) and upload; the exit status is the\n"
         "                     highest of all ports\n"
         "      --json         print one JSON object on standard output (errors too)\n"
         "  -v, --verbose      show the protocol trace on standard error\n"
         "  -y, --yes          answer yes to the questions a command asks\n"
         "  -h, --help         show this help; with a command, that command's help\n"
         "      --version      show the version\n";
    s += "\nExit status:\n"
         "    0  success\n"
         "    1  the camera refused a command, or an operation on the camera failed\n"
         "    2  the command line is wrong\n"
         "    3  no port: none given, or it cannot be opened\n"
         "    4  no camera answers on the port, or it stopped answering\n"
         "    5  a file cannot be read, written or used\n"
         "    6  not permitted by the profile, or --yes is missing\n"
         "  130  interrupted\n";
    s += "\nThe profile is $XDG_DATA_HOME/Norvex/Tessel/Tessel.ini (default\n"
         "~/.local/share/Norvex/Tessel/Tessel.ini), shared with the Tessel program.\n"
         "Run 'tessel-cli COMMAND --help' for the details of a command.\n";
    return s;
}

// Builds a usage line, then the summary with its first letter capitalised and a full stop, then
// the details. Example: get's summary becomes "Read parameters from the camera.".
std::string CommandUsage(const CommandInfo& c) {
    std::string s = std::string("Usage: ") + kProgram + " [OPTION]... " + c.name;
    if (*c.operands) s += std::string(" ") + c.operands;
    s += "\n";
    std::string summary = c.summary;
    if (!summary.empty())
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    s += summary + ".\n\n" + c.details;
    s += "\nRun 'tessel-cli --help' for the options and exit statuses.\n";
    return s;
}

// Program name and version number, separated by one space.
std::string VersionLine() {
    return std::string(kProgram) + " " + VersionNumber();
}

} // namespace tessel::cli
