/*
 * Dispatches a command name to its function and runs it, connecting the session first when the
 * command needs a camera. SIGINT and SIGTERM only set a flag, which Interrupted reports to code
 * that polls it.
 */
#include "cli/Commands.h"

#include <csignal>
#include <map>
#include <string_view>

namespace tessel::cli {

namespace {

// A volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t g_interrupted = 0;

void onSignal(int) {
    g_interrupted = 1;
}

using Runner = void (*)(Context&);

// Built once, on first call, as a function-local static.
const std::map<std::string_view, Runner>& runners() {
    static const std::map<std::string_view, Runner> table = {
        {"ports", RunPorts},
        {"info", RunInfo},
        {"get", RunGet},
        {"set", RunSet},
        {"list", RunList},
        {"raw", RunRaw},
        {"save-rgs", RunSaveRgs},
        {"load-rgs", RunLoadRgs},
        {"verify", RunVerify},
        {"diff", RunDiff},
        {"dump", RunDump},
        {"load-from", RunLoadFrom},
        {"save-to", RunSaveTo},
        {"boot-from", RunBootFrom},
        {"soft-reset", RunSoftReset},
        {"upload", RunUpload},
        {"erase-dpm-ffc", RunEraseDpmFfc},
        {"zero-dpm-ffc", RunZeroDpmFfc},
        {"read-map", RunReadMap},
        {"terminal", RunTerminal},
    };
    return table;
}

} // namespace

bool Interrupted() {
    return g_interrupted != 0;
}

void InstallInterruptHandler() {
    // Zero-initialising leaves sa_flags empty, so without SA_RESTART blocking calls can return
    // EINTR when a signal arrives.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write to a closed pipe then fails with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void RunCommand(Context& c) {
    const auto it = runners().find(c.options.command->name);
    // An unknown name ends with a usage error.
    if (it == runners().end())
        throw CliError(Exit::Usage, std::string("unknown command ") + c.options.command->name);
    if (c.options.command->needsCamera) c.session.Connect();
    // Checked after connecting, so a signal during Connect ends the command before it starts.
    if (Interrupted()) throw CliError(Exit::Interrupted, "interrupted");
    it->second(c);
}

} // namespace tessel::cli
