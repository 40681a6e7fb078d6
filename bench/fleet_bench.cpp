// --all benchmark: tessel-cli's verify on N simulated cameras at once, at
// 115200 baud with the simulator emulating the wire time, against verify on
// one camera. The ports run in parallel, so N cameras should take about the
// time of one. Runs tessel-cli's commands in-process on the simulated serial
// library beside the program; prints the times and their ratio for N = 3 and 8.
#include "cli/AllPorts.h"
#include "cli/Commands.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace tessel;

namespace {

constexpr int kMaxPorts = 8;

// Runs `f` with standard output going to `sink` (the commands print their results there).
template <typename F>
double timedQuietly(F&& f, const char* sink = "/dev/null") {
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open(sink, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(null);
    ::close(saved);
    return s;
}

// The longest time of one port in the JSON summary of --all.
double longestPort(const std::string& jsonPath) {
    QFile f(QString::fromStdString(jsonPath));
    f.open(QIODevice::ReadOnly);
    double longest = 0;
    for (const QJsonValue& port : QJsonDocument::fromJson(f.readAll()).object()["ports"].toArray())
        longest = std::max(longest, port.toObject()["seconds"].toDouble());
    return longest;
}

void writeProfile(const std::string& path, int ports) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(QString("[Communications]\nCOMPorts=0\nLast Port=%1\n").arg(ports).toUtf8());
}

int runOne(const std::vector<std::string>& args) {
    const cli::Options options = cli::ParseArgs(args);
    cli::CliOperator op(true);
    cli::Printer out(true);
    try {
        cli::Session session(options, op);
        cli::Context context{options, op, out, session};
        cli::RunCommand(context);
    } catch (const cli::CliError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return static_cast<int>(e.GetExit());
    }
    return 0;
}

} // namespace

int main() {
    // Every camera a monochrome one at 115200 baud, bytes taking their wire time.
    ::setenv(
        "CLSERSIM_CONFIG",
        ("ports = " + std::to_string(kMaxPorts) + "; port * = mono; baud * = 115200; wire-time = on").c_str(),
        1);
    ::unsetenv("CLSERIALPATH");
    test::TempDataHome home;
    const std::string library = test::BinDir() + "/libclsersim.so";
    const std::string rgs = home.Path() + "/approved.rgs";
    writeProfile(home.IniPath(), kMaxPorts);
    if (runOne({"--port", library, "save-rgs", rgs}) != 0) return 1;

    int failures = 0;
    const double single = timedQuietly([&] { failures += runOne({"--port", library, "verify", rgs}) != 0; });
    std::printf("verify on one camera (--port):  %5.2f s\n", single);
    double baseline = 0;
    for (int n : {1, 3, 8}) {
        writeProfile(home.IniPath(), n);
        const cli::Options options = cli::ParseArgs({"--all", "--json", "verify", rgs});
        const std::string json = home.Path() + "/all.json";
        const double s = timedQuietly([&] { failures += cli::RunAll(options) != 0; }, json.c_str());
        const double port = longestPort(json);
        if (n == 1) baseline = s;
        std::printf("--all verify, %d camera%s:  %5.2f s = %.2f x one camera through --all, %.2f x --port"
                    " (finding the cameras %.2f s, slowest port %.2f s)\n",
                    n, n == 1 ? " " : "s", s, s / baseline, s / single, s - port, port);
    }
    if (failures) std::fprintf(stderr, "%d runs failed\n", failures);
    return failures ? 1 : 0;
}
