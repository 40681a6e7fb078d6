// The command line of the tessel program, read before any window system is
// touched, so --help and --version work without a display.
#pragma once

#include <string>
#include <vector>

namespace tessel {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string text; // what to print for Help, Version and Error
};

// Reads the arguments after the program name. The window system's own options
// (-platform NAME, -style NAME, -reverse, ...) pass through to it; any other
// option or argument is an error whose text names it.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Exit status for a wrong command line.
inline constexpr int kUsageExit = 2;

} // namespace tessel
