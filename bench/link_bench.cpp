// Camera link benchmark: register reads and writes through the simulated
// camera's serial library (libclsersim.so) and through tessel-camsim on a
// pseudo-terminal, with the simulator emulating the wire time of the rate.
// Prints per run the transactions, the bytes on the wire, the wall time, the
// wire-time limit (bytes x 10 bits / baud) and their ratio.
#include "base/Operator.h"
#include "link/CameraLink.h"
#include "model/CamDefDocument.h"
#include "tests/link/SimFronts.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tessel;
using namespace tessel::test;

namespace {

struct Figures {
    uint64_t transactions = 0;
    uint64_t bytes = 0;
    double wallMs = 0;
};

template <typename F>
Figures measure(CCameraLink& link, int count, F&& op) {
    link.ResetCounters();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) op(i);
    const auto end = std::chrono::steady_clock::now();
    Figures f;
    f.transactions = link.Counters().transactions;
    f.bytes = link.Counters().bytesWritten + link.Counters().bytesRead;
    f.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    return f;
}

void print(const char* front, uint32_t baud, const char* what, const Figures& f) {
    const double wireMs = double(f.bytes) * 10.0 * 1000.0 / baud;
    std::printf("%-8s %7u  %-6s %12llu %8llu %10.1f %10.1f %7.3f\n", front, baud, what,
                static_cast<unsigned long long>(f.transactions), static_cast<unsigned long long>(f.bytes),
                f.wallMs, wireMs, wireMs > 0 ? f.wallMs / wireMs : 0.0);
}

bool run(Front front, uint32_t baud, int count, bool wireTime) {
    SimFront sim(front, {.model = "mono", .baud = baud, .faults = {}, .wireTime = wireTime});
    CCameraLink link;
    auto doc = CamDefDocument::LoadResource(kCamDefStandard, DefaultOperator());
    if (!doc || link.LoadCatalogue(doc) != 0) return false;
    if (sim.Open(link) != 0 || link.CurrentBaudRate() != baud) {
        std::fprintf(stderr, "%s at %u: the camera was not found\n", FrontName(front).c_str(), baud);
        return false;
    }
    const char* name =
        front == Front::Library ? (wireTime ? "library" : "lib-fast") : (wireTime ? "pty" : "pty-fast");
    int failures = 0;
    print(name, baud, "read", measure(link, count, [&](int) {
              int64_t v = 0;
              failures += link.GetParamInt("ExposureDuration", v) != 0;
          }));
    print(name, baud, "write", measure(link, count, [&](int i) {
              failures += link.SetParamInt("ExposureDuration", 1000 + i, true) != 0;
          }));
    if (failures) std::fprintf(stderr, "%s at %u: %d failed transactions\n", name, baud, failures);
    return failures == 0;
}

} // namespace

int main(int argc, char** argv) {
    // A profile and log of its own, not the user's.
    QTemporaryDir home;
    ::setenv("XDG_DATA_HOME", home.path().toLocal8Bit().constData(), 1);
    const int fast = argc > 1 ? std::atoi(argv[1]) : 300; // transactions per run at 115200
    std::printf("%-8s %7s  %-6s %12s %8s %10s %10s %7s\n", "front", "baud", "op", "transactions", "bytes",
                "wall ms", "wire ms", "ratio");
    bool ok = true;
    for (Front front : {Front::Library, Front::Pty})
        for (uint32_t baud : {115200u, 9600u}) ok &= run(front, baud, baud == 9600 ? fast / 10 : fast, true);
    // Without wire time: what the link and the transport cost by themselves
    // (the ratio column is then wall time over a wire time that was not waited for).
    std::printf("without wire-time emulation:\n");
    for (Front front : {Front::Library, Front::Pty}) ok &= run(front, 115200, fast, false);
    return ok ? 0 : 1;
}
