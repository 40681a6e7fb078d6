// The commands of tessel-cli. Each reads its operands, talks to the camera
// through the session's link (or the port scan) and prints through the
// printer; a failure throws CliError.
#pragma once

#include "cli/Args.h"
#include "cli/Cli.h"
#include "cli/CliOperator.h"
#include "cli/Session.h"

#include <string>

namespace tessel::cli {

struct Context {
    const Options& options;
    CliOperator& op;
    Printer& out;
    Session& session;
    const std::vector<std::string>& operands() const { return options.operands; }
};

// Runs the command of `context.options`; the session is connected first when
// the command needs a camera.
void RunCommand(Context& context);

// Set when SIGINT or SIGTERM arrived; long commands stop at the next step.
bool Interrupted();
void InstallInterruptHandler();

void RunPorts(Context& c);
void RunInfo(Context& c);
void RunGet(Context& c);
void RunSet(Context& c);
void RunList(Context& c);
void RunRaw(Context& c);
void RunSaveRgs(Context& c);
void RunLoadRgs(Context& c);
void RunVerify(Context& c);
void RunDiff(Context& c);
void RunDump(Context& c);
void RunLoadFrom(Context& c);
void RunSaveTo(Context& c);
void RunBootFrom(Context& c);
void RunSoftReset(Context& c);
void RunUpload(Context& c);
void RunEraseDpmFfc(Context& c);
void RunZeroDpmFfc(Context& c);
void RunReadMap(Context& c);
void RunTerminal(Context& c);

} // namespace tessel::cli
