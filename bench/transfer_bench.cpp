// Flash transfer benchmark: a full sector-5 upload (defect map: read-back of
// the rest of the sector, erase, 178 pages) and a 1 MiB firmware upload (16
// sector erases, 4096 pages, FPGA reset) on the simulated camera's in-process
// front with wire-time emulation at 115200 baud and the real clock.
//
// The engine is stepped back to back; the line "paced" adds what the Download
// Terminal's timer would: a step starts no sooner than one timer period (30
// or 50 ms) after the previous one.
// Prints per phase the steps, the bytes on the wire, the wall time, the
// wire-time limit (bytes x 10 bits / baud), the time the transfer itself waits
// (erase polls, the FPGA reset) and the ratio wall / (wire + waits) as well
// as wall / wire. Usage: transfer_bench [dpm|firmware]...
#include "base/Operator.h"
#include "link/CameraLink.h"
#include "model/CamDefDocument.h"
#include "sim/SimBank.h"
#include "transfer/FlashTransfer.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace tessel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kBaud = 115200;

// Counts the transfer's own waits (erase polls, FPGA reset) on the real clock.
class CountingClock final : public LinkClock {
public:
    Clock::time_point Now() const override { return Clock::now(); }
    void SleepFor(Milliseconds d) override {
        const auto start = Clock::now();
        DefaultLinkClock().SleepFor(d);
        waited += Clock::now() - start;
    }
    Clock::duration waited{};
};

struct Phase {
    const char* name;
    uint64_t steps = 0;
    uint64_t bytes = 0;
    double wallMs = 0;
    double waitMs = 0;
};

void print(const char* run, const Phase& p) {
    const double wireMs = double(p.bytes) * 10.0 * 1000.0 / kBaud;
    std::printf("%-9s %-9s %7llu %9llu %10.1f %10.1f %9.1f %8.3f %8.3f\n", run, p.name,
                static_cast<unsigned long long>(p.steps), static_cast<unsigned long long>(p.bytes), p.wallMs,
                wireMs, p.waitMs, wireMs + p.waitMs > 0 ? p.wallMs / (wireMs + p.waitMs) : 0.0,
                wireMs > 0 ? p.wallMs / wireMs : 0.0);
}

const char* phaseOf(const CFlashTransfer& t) {
    if (t.Timer() == CFlashTransfer::TimerKind::ReadBack) return "read-back";
    if (t.Code() == kTypeRegisterList) return "commands";
    return t.LoadStarted() ? "pages" : "erase";
}

struct Setup {
    QTemporaryDir home;
    CountingClock clock;
    std::unique_ptr<CCameraLink> link;
    std::string folder;
};

bool open(Setup& s) {
    sim::SimBank& bank = sim::SimBank::Process();
    bank.Reset();
    if (auto errors = bank.Apply("port 0 = mono\nbaud 0 = 115200\nwire-time = on")) {
        std::fprintf(stderr, "%s\n", errors->c_str());
        return false;
    }
    s.link = std::make_unique<CCameraLink>();
    s.link->SetClock(s.clock);
    auto doc = CamDefDocument::LoadResource(kCamDefStandard, DefaultOperator());
    if (!doc || s.link->LoadCatalogue(doc) != 0) return false;
    if (s.link->InitWithApi("in-process clser", sim::InProcessClSerialApi()) != 0 ||
        s.link->CheckPort(0) != 0 || s.link->CurrentBaudRate() != kBaud) {
        std::fprintf(stderr, "the simulated camera was not found at %u baud\n", kBaud);
        return false;
    }
    s.link->CheckConnectedCamera();
    s.folder = s.home.path().toStdString();
    return s.link->IsConnected();
}

// Runs one upload back to back; prints each phase and the total. False when
// it did not complete.
bool run(const char* name, int code, const std::string& path, Setup& s) {
    CFlashTransfer t(*s.link, DefaultOperator(), flash::Hooks{&s.clock, nullptr, {}});
    if (t.Load(code, path, CameraFactsOf(*s.link)) != 0) {
        std::fprintf(stderr, "%s: the file was not converted\n", name);
        return false;
    }
    std::vector<Phase> phases;
    Phase total{"total"};
    Phase paced{"paced"};
    while (t.IsBusy()) {
        const char* phase = phaseOf(t);
        const int period = t.TimerPeriodMs();
        if (phases.empty() || std::string(phases.back().name) != phase) phases.push_back(Phase{phase});
        s.link->ResetCounters();
        s.clock.waited = {};
        const auto start = Clock::now();
        t.Step();
        const auto end = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        Phase& p = phases.back();
        ++p.steps;
        p.bytes += s.link->Counters().bytesWritten + s.link->Counters().bytesRead;
        p.wallMs += end;
        p.waitMs += std::chrono::duration<double, std::milli>(s.clock.waited).count();
        // A window timer of `period` starts the next step a period after this
        // one started, or at once when the step took longer.
        paced.wallMs += std::max(end, double(period));
    }
    for (const Phase& p : phases) {
        print(name, p);
        total.steps += p.steps;
        total.bytes += p.bytes;
        total.wallMs += p.wallMs;
        total.waitMs += p.waitMs;
    }
    print(name, total);
    paced.steps = total.steps;
    paced.bytes = total.bytes;
    paced.waitMs = total.waitMs;
    print(name, paced);
    const bool ok = t.GetOutcome() == CFlashTransfer::Outcome::Completed;
    if (!ok) std::fprintf(stderr, "%s did not complete:\n%s\n", name, t.JournalText().c_str());
    return ok;
}

std::string dpmFile(const std::string& folder) {
    std::string text = ":Table\r\n";
    for (int i = 0; i < 100; ++i) text += std::to_string(1 + 2 * i) + "," + std::to_string(i) + "\r\n";
    const std::string path = folder + "/bench.dpm";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string firmwareFile(const std::string& folder) {
    std::string data(1 << 20, '\0');
    uint32_t x = 1;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    const std::string path = folder + "/TKA-V0707M_bench.rpd";
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> runs;
    for (int i = 1; i < argc; ++i) runs.push_back(argv[i]);
    if (runs.empty()) runs = {"dpm", "firmware"};

    Setup s;
    // A profile and log of its own, not the user's.
    ::setenv("XDG_DATA_HOME", s.home.path().toLocal8Bit().constData(), 1);
    if (!open(s)) return 1;
    std::printf("%-9s %-9s %7s %9s %10s %10s %9s %8s %8s\n", "upload", "phase", "steps", "bytes", "wall ms",
                "wire ms", "waits ms", "ratio", "w/wire");
    bool ok = true;
    for (const std::string& r : runs) {
        if (r == "dpm")
            ok &= run("sector-5", kTypeDpm, dpmFile(s.folder), s);
        else if (r == "firmware")
            ok &= run("firmware", kTypeFirmware, firmwareFile(s.folder), s);
        else
            std::fprintf(stderr, "unknown run %s\n", r.c_str());
    }
    return ok ? 0 : 1;
}
