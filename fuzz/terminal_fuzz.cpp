// Lines typed into the command terminal, from the input (one per line): raw
// frames, "help" and named commands, run against the simulated camera, with
// tab completion and the command recall on the way.
#include "fuzz/FuzzSupport.h"
#include "terminal/TerminalInterpreter.h"

#include <string_view>

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SimSession& session = fuzz::SimSession::Get();
    session.Restart();
    static CTerminalInterpreter interpreter(session.Link(), [](const std::string&) {});
    CCommandRecall recall(8);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    for (size_t start = 0; start < text.size() && lines < 8; ++lines) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        interpreter.Complete(line);
        interpreter.Run(line);
        recall.Add(line);
        recall.Up(line);
    }
    HistoryLines(std::string(text));
    return 0;
}
