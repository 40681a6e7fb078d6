// Running the built tessel-cli as a program, and the simulated cameras it
// talks to: tessel-camsim on a pseudo-terminal, or a private copy of
// libclsersim.so with its own configuration.
#pragma once

#include "tests/support/CamSimProcess.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <string>
#include <sys/types.h>
#include <vector>

namespace tessel::test {

struct CliResult {
    int exit = -1; // the exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
    // Standard output parsed as one JSON object (empty when it is none).
    QJsonObject Json() const;
    // Standard error's lines.
    std::vector<std::string> ErrLines() const;
};

struct CliRun {
    std::string input;            // written to standard input, which then ends
    bool stderrTerminal = false;  // standard error on a pseudo-terminal instead of a pipe
    std::vector<std::string> env; // more "NAME=value" entries
    int timeoutMs = 180'000;
};

// Runs bin/tessel-cli with `args` in the test's environment.
CliResult RunCli(const std::vector<std::string>& args, const CliRun& run = {});

// tessel-camsim serving one camera on a pseudo-terminal for the test's lifetime.
using CamSim = CamSimProcess;

// Writes the profile of a test's private per-user folder: section
// [Communications] with `lines`, and a read time-out constant long enough for
// tessel-camsim to answer on a loaded machine (the default 30 ms is meant for
// a UART, not for a process that shares two cores with a test run).
void WriteTestProfile(const std::string& iniPath, const std::string& lines = {});

// A copy of libclsersim.so in a folder of its own, set up by `config` (the
// library's configuration text), so that the program's port scan never sees it.
class SimLibrary {
public:
    explicit SimLibrary(const std::string& config = {}, const std::string& fileName = "libclsersim.so");
    const std::string& Path() const { return m_path; }
    std::string Folder() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
    std::string m_path;
};

// Writes `text` to a file.
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

} // namespace tessel::test
