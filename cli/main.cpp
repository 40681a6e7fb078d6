// tessel-cli: the camera's settings, register files, settings spaces, flash
// uploads and command terminal from the command line, through the same core
// and profile as the Tessel program.
#include "base/Banner.h"
#include "cli/AllPorts.h"
#include "cli/Args.h"
#include "cli/Commands.h"

#include <QJsonObject>

#include <cstdio>
#include <string>
#include <vector>

using namespace tessel::cli;

namespace {

// The error line; with --json also the error object, beside what the command
// had already gathered (a journal, an answer).
int fail(const CliError& e, Printer& out) {
    std::fprintf(stderr, "tessel-cli: %s\n", e.what());
    if (e.GetExit() == Exit::Usage) std::fprintf(stderr, "Try 'tessel-cli --help' for more information.\n");
    if (out.Json()) {
        QJsonObject error;
        error["message"] = QString::fromStdString(e.what());
        error["cause"] = ExitName(e.GetExit());
        error["exitStatus"] = static_cast<int>(e.GetExit());
        if (e.CameraError() >= 0) error["cameraError"] = e.CameraError();
        out.Result()["error"] = error;
        out.Flush();
    }
    return static_cast<int>(e.GetExit());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    try {
        options = ParseArgs(args);
    } catch (const CliError& e) {
        bool json = false;
        for (const auto& a : args) json = json || a == "--json";
        Printer out(json);
        return fail(e, out);
    }
    if (options.help) {
        const std::string text = options.command ? CommandUsage(*options.command) : MainUsage();
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", VersionLine().c_str());
        return 0;
    }

    InstallInterruptHandler();
    tessel::StartLogging(); // the per-user folder and the log, as the program has them
    if (options.all) return RunAll(options);
    CliOperator op(options.yes);
    Printer out(options.json);
    try {
        Session session(options, op); // the link makes the per-user Tessel.ini the profile
        Context context{options, op, out, session};
        RunCommand(context);
    } catch (const CliError& e) {
        return fail(e, out);
    }
    out.Flush();
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "tessel-cli: cannot write to standard output\n");
        return static_cast<int>(Exit::Failed);
    }
    return 0;
}
