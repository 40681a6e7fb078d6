// "terminal": the command terminal's language on standard input.
#include "cli/Commands.h"

namespace tessel::cli {

void RunTerminal(Context&) {
    throw CliError(Exit::Failed, "terminal: the command interpreter is not part of this build yet");
}

} // namespace tessel::cli
