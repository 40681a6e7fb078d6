// The command line of tessel-cli: global options, the command and its
// operands, and the help texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::cli {

struct CommandInfo {
    const char* name;
    const char* operands; // synopsis of the operands, e.g. "NAME VALUE [NAME VALUE]..."
    const char* summary;  // one line for the command list
    const char* details;  // the rest of the command's --help
    int minOperands;
    int maxOperands;    // -1: no limit
    bool pairs = false; // operands come in pairs
    bool needsCamera = true;
    bool cameraOperand = false; // an operand may name the camera ("camera")
    bool forAll = false;        // may run with --all on every port
};

// Every command, in the order --help lists them.
const std::vector<CommandInfo>& Commands();
const CommandInfo* FindCommand(std::string_view name);

struct Options {
    std::string port;
    std::optional<int> index;
    std::optional<uint32_t> baud;
    std::string camdef;
    bool all = false;
    bool json = false;
    int verbose = 0;
    bool yes = false;
    bool help = false;
    bool version = false;
    const CommandInfo* command = nullptr;
    std::vector<std::string> operands;
};

// Parses the arguments after the program name. Options may stand anywhere;
// "--" ends them, and a word that starts with "-" and a digit is an operand
// (a negative value). Throws CliError(Exit::Usage) for a wrong command line;
// with --help the operands are not checked.
Options ParseArgs(const std::vector<std::string>& args);

// The baud rates a camera of the family runs at.
bool IsCameraBaudRate(uint32_t rate);

std::string MainUsage();
std::string CommandUsage(const CommandInfo& command);
std::string VersionLine();

} // namespace tessel::cli
