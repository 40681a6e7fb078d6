// The flash commands: uploads, the two service commands of the defect map
// area, and the defect map read-back.
#include "cli/Commands.h"

namespace tessel::cli {

namespace {
[[noreturn]] void notYet(const char* what) {
    throw CliError(Exit::Failed,
                   std::string(what) + ": the flash transfer engine is not part of this build yet");
}
} // namespace

void RunUpload(Context&) {
    notYet("upload");
}
void RunEraseDpmFfc(Context&) {
    notYet("erase-dpm-ffc");
}
void RunZeroDpmFfc(Context&) {
    notYet("zero-dpm-ffc");
}
void RunReadMap(Context&) {
    notYet("read-map");
}

} // namespace tessel::cli
