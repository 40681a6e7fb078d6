// A register file from the input: every line parsed, then the whole file
// loaded into the simulated camera through the link.
#include "fuzz/FuzzSupport.h"
#include "model/RegisterFiles.h"

#include <string_view>

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        ParseWorkspaceLine(text.substr(start, end - start));
        start = end + 1;
    }

    fuzz::SimSession& session = fuzz::SimSession::Get();
    session.Restart();
    static const std::string path = fuzz::ScratchPath("fuzz.rgs");
    fuzz::WriteScratch(path, text);
    session.Link().LoadWorkspaceFromFile(path);
    return 0;
}
