// A camera link on the simulated camera (in-process front) with the built-in
// catalogue, for the terminal's tests.
#pragma once

#include "link/CameraLink.h"
#include "link/LinkClock.h"
#include "model/CamDefDocument.h"
#include "sim/SimBank.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace tessel::test {

// Time moves only when the link sleeps (the post-write delays cost nothing).
class NoWaitLinkClock final : public LinkClock {
public:
    std::chrono::steady_clock::time_point Now() const override { return m_now; }
    void SleepFor(Milliseconds d) override { m_now += d; }

private:
    std::chrono::steady_clock::time_point m_now{};
};

class SimLinkFixture {
public:
    // Port 0 holds the monochrome camera, 1 the colour one, 2 one of the SDI series.
    explicit SimLinkFixture(int port = 0);
    static sim::SimBank& Bank() { return sim::SimBank::Process(); }
    // The register as the camera holds it now.
    uint32_t Register(uint16_t address);
    // Starts collecting what the link sends to the terminal.
    void CollectTerminal();

    TempDataHome home;
    ScriptedOperator op;
    NoWaitLinkClock clock;
    std::shared_ptr<CamDefDocument> doc;
    std::unique_ptr<CCameraLink> link;
    std::vector<std::string> terminal;
    int port;
};

} // namespace tessel::test
