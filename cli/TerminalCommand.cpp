// "terminal": the command terminal's language on lines from standard input,
// with what the terminal window would show written to standard output.
#include "cli/Commands.h"
#include "cli/Params.h"

#include "terminal/TerminalInterpreter.h"

#include <QJsonArray>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace tessel::cli {

namespace {

bool failed(const TerminalRun& run) {
    switch (run.kind) {
    case TerminalLineKind::Unknown:
    case TerminalLineKind::BadArgument:
        return true;
    case TerminalLineKind::Raw:
    case TerminalLineKind::Command:
        return run.result != 0 && run.result != link::kBoolUnchanged;
    default:
        return false;
    }
}

} // namespace

void RunTerminal(Context& c) {
    CCameraLink& link = c.session.Link();
    const bool interactive = ::isatty(STDIN_FILENO) == 1;
    std::vector<std::string> output; // the history entries of the line being run
    auto show = [&](const std::string& text) {
        for (const std::string& line : HistoryLines(text)) {
            output.push_back(line);
            if (!c.out.Json()) {
                std::fwrite(line.data(), 1, line.size(), stdout);
                std::fputc('\n', stdout);
            }
        }
        std::fflush(stdout);
    };
    // The link writes its echo and frame lines into the terminal, as into the window's history.
    link.SetTerminalSink(show);
    CTerminalInterpreter interpreter(link, show);

    QJsonArray runs;
    int lines = 0, failures = 0;
    std::string line;
    for (;;) {
        if (Interrupted()) break;
        if (interactive) {
            std::fputs("tessel> ", stderr);
            std::fflush(stderr);
        }
        if (!std::getline(std::cin, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit" || line == "exit") break;
        output.clear();
        // A number too wide for its register field would be cut to another
        // value on the way; such a line is not run.
        if (const auto command = interpreter.FindCommand(line); command && command->hasArgument) {
            const std::optional<ParamRef> p = FindParam(link, command->param);
            std::string error;
            std::string argument = command->argument;
            while (!argument.empty() && argument.back() == ' ') argument.pop_back();
            if (p && p->desc.type == KivParam_Int && !ParseValue(*p, argument, error)) {
                ++lines;
                ++failures;
                std::fprintf(stderr, "tessel-cli: %s: %s\n", line.c_str(), error.c_str());
                QJsonObject o;
                o["input"] = Q(line);
                o["ok"] = false;
                o["error"] = Q(error);
                runs.append(o);
                continue;
            }
        }
        const TerminalRun run = interpreter.Run(line);
        if (run.kind == TerminalLineKind::Empty) continue;
        ++lines;
        if (run.kind == TerminalLineKind::Unknown)
            std::fprintf(stderr, "tessel-cli: unknown command: %s ('help' lists them)\n", line.c_str());
        if (failed(run)) ++failures;
        QJsonObject o;
        o["input"] = Q(line);
        o["result"] = run.result;
        o["ok"] = !failed(run);
        if (!run.param.empty()) o["parameter"] = Q(run.param);
        QJsonArray out;
        for (const std::string& l : output) out.append(Q(l));
        o["output"] = out;
        runs.append(o);
    }
    if (interactive) std::fputc('\n', stderr);
    link.SetTerminalSink({});
    c.out.Result()["lines"] = runs;
    if (Interrupted()) throw CliError(Exit::Interrupted, "terminal: interrupted");
    // Commands read from a file or a pipe: their failures are the run's.
    if (!interactive && failures > 0)
        throw CliError(Exit::Failed, "terminal: " + std::to_string(failures) + " of " +
                                         std::to_string(lines) + " commands failed");
}

} // namespace tessel::cli
