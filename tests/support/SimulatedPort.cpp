/*
 * Builds port choices that put the main window on the in-process simulated serial bank, and starts
 * a window whose port chooser returns that port every time it is asked.
 */
#include "tests/support/SimulatedPort.h"

#include "sim/SimBank.h"

namespace tessel::test {

PortChoice SimulatedPort(int port) {
    PortChoice c;
    c.accepted = true;
    c.name = "libclsersim.so";
    c.index = port;
    c.api = sim::InProcessClSerialApi();
    return c;
}

std::unique_ptr<CTessel_5Dlg> StartOnSimulatedPort(int port, Operator& op) {
    auto w = std::make_unique<CTessel_5Dlg>();
    w->SetOperator(&op);
    w->SetPortChooser([port](CTessel_5Dlg&) { return SimulatedPort(port); });
    if (!w->OnInitDialog()) return nullptr;
    return w;
}

} // namespace tessel::test
