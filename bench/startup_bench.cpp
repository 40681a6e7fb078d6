// Start-up of the main window on the simulated camera: wall time from the
// program's start to the window showing the camera's values, and the register
// transactions that costs. Runs once without and once with wire-time emulation
// at 115200 baud. Then the search for a lost camera: the wall time one tick of
// the frame-time timer blocks the window while nothing answers.
#include "app/Tessel_5Dlg.h"
#include "base/Banner.h"
#include "sim/SimBank.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessel;

namespace {

struct Figures {
    double ms = 0;
    uint64_t transactions = 0;
    uint64_t bytes = 0;
    QString size;
};

Figures startOnce(bool wireTime, uint32_t baud) {
    test::TempDataHome home;
    auto& bank = sim::SimBank::Process();
    bank.Reset();
    bank.UseRealClock();
    bank.SetWireTime(wireTime);
    bank.Apply("baud 0 = " + std::to_string(baud));
    test::ScriptedOperator op;
    QElapsedTimer clock;
    clock.start();
    Figures f;
    {
        CTessel_5Dlg w;
        w.SetOperator(&op);
        w.SetPortChooser([](CTessel_5Dlg&) { return test::SimulatedPort(0); });
        w.Link().ResetCounters();
        if (!w.OnInitDialog()) return f;
        w.show();
        QApplication::processEvents();
        f.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        f.transactions = w.Link().Counters().transactions;
        f.bytes = w.Link().Counters().bytesWritten + w.Link().Counters().bytesRead;
        f.size = w.CameraInfo()->SizeText();
    }
    return f;
}

// Wall time of each search tick while the camera is silent.
std::vector<double> searchTicks(int ticks) {
    test::TempDataHome home;
    auto& bank = sim::SimBank::Process();
    bank.Reset();
    bank.UseRealClock();
    test::ScriptedOperator op;
    CTessel_5Dlg w;
    w.SetOperator(&op);
    w.SetPortChooser([](CTessel_5Dlg&) { return test::SimulatedPort(0); });
    std::vector<double> ms;
    if (!w.OnInitDialog()) return ms;
    bank.PortFaults(0).silent = true;
    w.OnTimer(kTimerFrameTime); // notices the loss
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer clock;
        clock.start();
        w.OnTimer(kTimerFrameTime);
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    std::printf("%-28s %10s %13s %8s %14s %7s  %s\n", "start-up", "wall ms", "transactions", "bytes",
                "wire limit ms", "ratio", "size shown");
    for (bool wire : {false, true}) {
        const uint32_t baud = 115200;
        Figures f = startOnce(wire, baud);
        const double limitMs = static_cast<double>(f.bytes) * 10.0 / baud * 1000.0;
        std::printf("%-28s %10.1f %13llu %8llu %14.1f %7.2f  %s\n",
                    wire ? "wire time at 115200 baud" : "no wire time", f.ms,
                    static_cast<unsigned long long>(f.transactions), static_cast<unsigned long long>(f.bytes),
                    limitMs, wire && limitMs > 0 ? f.ms / limitMs : 0.0, qPrintable(f.size));
    }
    const std::vector<double> ticks = searchTicks(10);
    if (!ticks.empty()) {
        double sum = 0;
        for (double t : ticks) sum += t;
        std::printf("\n%-28s %10.1f ms mean, %.1f ms longest (%zu ticks)\n", "search tick, no answer",
                    sum / static_cast<double>(ticks.size()), *std::max_element(ticks.begin(), ticks.end()),
                    ticks.size());
    }
    return 0;
}
