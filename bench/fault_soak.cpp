// The fault soak at length: fault_soak [operations] [seed]. Prints per fault
// kind and per step: steps tried, ended cleanly, reported failures, wrong
// successes, half-written files and steps over the time bound; exits 1 when a
// step did not end cleanly.
#include "tests/soak/FaultSoak.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace tessel::soak;
    QTemporaryDir home; // the link's per-user folder and profile
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QTemporaryDir folder;
    SoakOptions options;
    options.operations = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
    options.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    options.folder = folder.path().toStdString();
    std::printf("fault soak: %zu steps, seed %llu\n\n", options.operations,
                static_cast<unsigned long long>(options.seed));
    const SoakReport report = RunSoak(options);
    std::fputs(report.Table().c_str(), stdout);
    const Tally total = report.Total();
    return total.endedCleanly == total.tried ? 0 : 1;
}
