// The main window on a port of the simulated camera's in-process bank.
#pragma once

#include "app/Tessel_5Dlg.h"

#include <memory>

namespace tessel::test {

// The port choice that opens port `port` of sim::SimBank::Process().
PortChoice SimulatedPort(int port);
// A main window whose port selection picks simulated port `port`, with `op`
// answering its questions, after OnInitDialog (null when it did not start).
std::unique_ptr<CTessel_5Dlg> StartOnSimulatedPort(int port, Operator& op);

} // namespace tessel::test
