// --all: one command on every port where a camera answers, all ports at once.
//
// Each port runs in a thread of its own with its own session (link, operator,
// printer), so no two operations ever share a port. What the threads share is
// process-wide and guarded: the profile (one lock around every QSettings use),
// the log (spdlog behind a lock), the storage-id registry (a lock) and the
// serial libraries themselves (opened per port; the simulated one locks per
// port). Output lines carry their port's name and are written whole under one
// lock, so interleaved ports stay readable.
#include "cli/AllPorts.h"

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "ports/LinkProbe.h"
#include "ports/PortScan.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tessel::cli {

namespace {

// Serialises every whole line written by any port's thread or by the final table, so lines of
// ports running at the same time never mix within a line.
std::mutex g_outputMutex;

// Picks stderr for an error line, else stdout. It writes the text, the newline and a flush under
// the one lock, so each port's line appears whole and at once rather than when a buffer fills.
void writeLine(bool error, const std::string& line) {
    std::lock_guard lock(g_outputMutex);
    FILE* stream = error ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// One port where the scan found a camera, as findCameras builds it; the threads only read it.
struct Target {
    std::string port; // as --port takes it
    // Set only for a library port; a serial device leaves it empty, which the JSON row shows as
    // null.
    std::optional<int> index;
    std::string label; // the prefix of its lines and its row of the table
    std::string tag;   // the label as part of a file name
    std::string scannedModel;
};

// What one port's thread hands back; RunAll reads it only after every thread has joined.
struct Outcome {
    std::string model, serial;
    Exit exit = Exit::Ok;
    std::string message;
    // Wall-clock time from runOnPort's start to its return, session setup included.
    double seconds = 0;
    // The port's own JSON result as its Printer built it, with an error object when the command
    // threw a CliError.
    QJsonObject result;
};

// Runs the port scan to the end on a session of its own, then turns each scanned row with a camera
// into a Target. The probes' messages are captured on op so they do not reach the output. An
// interrupt between scan steps ends the loop and throws Exit::Interrupted.
std::vector<Target> findCameras(const Options& options, CliOperator& op) {
    Session scanSession(options, op);
    ports::LinkProbeSetup setup;
    setup.document = scanSession.InitialDocument();
    setup.errorCheckingDisabled = true; // a probe only looks
    setup.op = &op;
    op.BeginCapture();
    ports::PortScanner scanner(ports::CurrentScanSettings(), ports::LinkProbeFactory(setup));
    // Step returns false once the scan is done; checking Interrupted before each step lets an
    // interrupt stop a long scan between probes.
    while (!Interrupted() && scanner.Step()) {
    }
    op.EndCapture();
    if (Interrupted()) throw CliError(Exit::Interrupted, "--all: interrupted while looking for cameras");

    // Two libraries of the same file name in different folders are told
    // apart by their paths.
    auto nameTaken = [&](const ports::PortRow& row) {
        // A row compared with itself never counts, because its own path is equal.
        for (const ports::PortRow& other : scanner.Rows())
            if (other.kind == ports::RowKind::LibraryPort && other.library == row.library &&
                other.libraryPath != row.libraryPath)
                return true;
        return false;
    };
    std::vector<Target> targets;
    for (const ports::PortRow& row : scanner.Rows()) {
        if (!ports::HasCamera(row)) continue;
        Target t;
        t.scannedModel = row.camera;
        if (row.kind == ports::RowKind::LibraryPort) {
            t.port = row.libraryPath;
            t.index = row.portIndex;
            // Example: a library "libx.so" whose name no other folder's library shares, at port
            // index 1, gets the label "libx.so:1". A shared name puts the whole library path in
            // front of ":1" instead.
            t.label = (nameTaken(row) ? row.libraryPath : row.library) + ":" + std::to_string(row.portIndex);
        } else {
            t.port = row.port;
            t.label = row.port;
        }
        // The label as part of a file name: "libclsersim.so-1", "pts-7".
        t.tag = t.label.starts_with("/dev/") ? t.label.substr(5) : t.label;
        for (char& ch : t.tag)
            if (ch == '/' || ch == ':') ch = '-';
        // Example: "/dev/pts/7" loses "/dev/" and becomes "pts-7". A label "/opt/a/libx.so:0"
        // keeps its leading slash, so it becomes "-opt-a-libx.so-0", and this step trims it to
        // "opt-a-libx.so-0".
        if (t.tag.starts_with("-")) t.tag.erase(0, 1);
        targets.push_back(std::move(t));
    }
    return targets;
}

// FILE of "dump FILE" for one port: the port's tag before the extension.
std::string perPortFile(const std::string& path, const std::string& tag) {
    // Example: "out/regs.txt" with tag "pts-7" gives "out/regs-pts-7.txt". A path without an
    // extension, "regs", gives "regs-pts-7".
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + "-" + tag + p.extension().string())).string();
}

// Runs the command on one port with a CliOperator, Printer and Session of its own, so the ports
// share only the guarded output and process-wide services. CliError and std::exception are caught
// here and turned into the Outcome.
Outcome runOnPort(const Options& all, const Target& target) {
    const auto start = std::chrono::steady_clock::now();
    // The copy clears all so the command runs as a plain single-port run, and fills port and
    // index, which --all requires to be empty.
    Options options = all;
    options.all = false;
    options.port = target.port;
    options.index = target.index;
    // Each port's dump goes to its own FILE, so the threads never write one file; operands[0]
    // exists because dump takes exactly one operand.
    if (std::string_view(options.command->name) == "dump")
        options.operands[0] = perPortFile(options.operands[0], target.tag);
    const std::string prefix = "[" + target.label + "] ";
    // Every line of this port, output or error, reaches writeLine with the label in front, e.g.
    // "[pts/7] ".
    auto sink = [prefix](bool error, const std::string& line) { writeLine(error, prefix + line); };

    Outcome outcome;
    outcome.model = target.scannedModel;
    CliOperator op(options.yes);
    op.SetSink([sink](const std::string& line) { sink(true, line); });
    Printer out(options.json, sink);
    try {
        Session session(options, op);
        // Splits the trace text at CR or LF, drops empty pieces and indents the rest by two
        // spaces. The appended "\n" ends the last piece. Example: "a\r\nb" gives "  a" and "  b".
        session.SetTraceSink([sink](const std::string& text) {
            std::string line;
            for (char ch : text + "\n") {
                if (ch != '\r' && ch != '\n') {
                    line += ch;
                } else if (!line.empty()) {
                    sink(true, "  " + line);
                    line.clear();
                }
            }
        });
        Context context{options, op, out, session};
        try {
            RunCommand(context);
        } catch (const CliError&) {
            if (session.Link().IsIdentified()) {
                outcome.model = session.Link().ModelName();
                outcome.serial = session.Link().SerialNumber();
            }
            throw;
        }
        // On success the identified model replaces the name the scan found.
        outcome.model = session.Link().ModelName();
        outcome.serial = session.Link().SerialNumber();
    } catch (const CliError& e) {
        outcome.exit = e.GetExit();
        outcome.message = e.what();
        // Besides the error line, the error object goes into the port's result, which becomes the
        // row's "output".
        out.Error(std::string("tessel-cli: ") + e.what());
        QJsonObject error;
        error["message"] = Q(e.what());
        error["cause"] = ExitName(e.GetExit());
        error["exitStatus"] = static_cast<int>(e.GetExit());
        if (e.CameraError() >= 0) error["cameraError"] = e.CameraError();
        out.Result()["error"] = error;
    } catch (const std::exception& e) {
        outcome.exit = Exit::Failed;
        outcome.message = e.what();
        out.Error(std::string("tessel-cli: ") + e.what());
    }
    outcome.result = out.Result();
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

// Two decimals and a unit, e.g. 1.5 gives "1.50 s".
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

} // namespace

// Scans first and stops with NoCamera when no camera answers. Then it runs one thread per target
// and, once all have joined, prints one JSON object or a table. The return value is the highest
// exit status of the ports.
int RunAll(const Options& options) {
    CliOperator op(options.yes);
    Printer out(options.json);
    const auto start = std::chrono::steady_clock::now();
    std::vector<Target> targets;
    try {
        targets = findCameras(options, op);
        if (targets.empty()) throw CliError(Exit::NoCamera, "--all: no camera answers on any port");
    } catch (const CliError& e) {
        std::fprintf(stderr, "tessel-cli: %s\n", e.what());
        if (out.Json()) {
            QJsonObject error;
            error["message"] = Q(e.what());
            error["cause"] = ExitName(e.GetExit());
            error["exitStatus"] = static_cast<int>(e.GetExit());
            out.Result()["error"] = error;
            out.Result()["ports"] = QJsonArray();
            out.Flush();
        }
        return static_cast<int>(e.GetExit());
    }

    // Several threads would otherwise draw progress bars on the same terminal.
    DisableProgressBars();
    std::vector<Outcome> outcomes(targets.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(targets.size());
        for (size_t i = 0; i < targets.size(); ++i)
            threads.emplace_back([&, i] { outcomes[i] = runOnPort(options, targets[i]); });
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Statuses compare as integers, e.g. ports ending 0, 4 and 1 give 4.
    int worst = 0;
    QJsonArray list;
    for (size_t i = 0; i < targets.size(); ++i) {
        const Target& t = targets[i];
        const Outcome& o = outcomes[i];
        worst = std::max(worst, static_cast<int>(o.exit));
        QJsonObject row;
        row["port"] = Q(t.port);
        row["index"] = t.index ? QJsonValue(*t.index) : QJsonValue();
        row["label"] = Q(t.label);
        row["model"] = Q(o.model);
        row["serial"] = o.serial.empty() ? QJsonValue() : QJsonValue(Q(o.serial));
        row["result"] = ExitName(o.exit);
        row["exitStatus"] = static_cast<int>(o.exit);
        if (!o.message.empty()) row["message"] = Q(o.message);
        row["seconds"] = o.seconds;
        row["output"] = o.result;
        list.append(row);
    }
    if (out.Json()) {
        out.Result()["command"] = options.command->name;
        out.Result()["ports"] = list;
        out.Result()["exitStatus"] = worst;
        out.Result()["seconds"] = total;
        out.Flush();
        return worst;
    }
    // Widths start at the header words (PORT 4, MODEL 5, SERIAL 6) and grow to the longest value
    // of each column.
    size_t portWidth = 4, modelWidth = 5, serialWidth = 6;
    for (size_t i = 0; i < targets.size(); ++i) {
        portWidth = std::max(portWidth, targets[i].label.size());
        modelWidth = std::max(modelWidth, outcomes[i].model.size());
        serialWidth = std::max(serialWidth, outcomes[i].serial.size());
    }
    auto row = [&](const std::string& port, const std::string& model, const std::string& serial,
                   const std::string& result, const std::string& time) {
        // snprintf cuts a line longer than the 512-byte buffer. Trailing padding is stripped so no
        // line ends in blanks.
        char line[512];
        std::snprintf(line, sizeof line, "%-*s  %-*s  %-*s  %-13s  %s", static_cast<int>(portWidth),
                      port.c_str(), static_cast<int>(modelWidth), model.c_str(),
                      static_cast<int>(serialWidth), serial.c_str(), result.c_str(), time.c_str());
        std::string text = line;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        writeLine(false, text);
    };
    // A blank line separates the ports' own output from the table.
    writeLine(false, "");
    row("PORT", "MODEL", "SERIAL", "RESULT", "TIME");
    for (size_t i = 0; i < targets.size(); ++i)
        row(targets[i].label, outcomes[i].model, outcomes[i].serial.empty() ? "-" : outcomes[i].serial,
            ExitName(outcomes[i].exit), seconds(outcomes[i].seconds));
    // Example: three ports in 12.3 seconds print "3 ports in 12.30 s"; a single port says "1
    // port".
    writeLine(false, std::to_string(targets.size()) + (targets.size() == 1 ? " port" : " ports") + " in " +
                         seconds(total));
    return worst;
}

} // namespace tessel::cli
