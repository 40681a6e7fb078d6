/*
 * Builds the terminal tests' link on the simulated camera: the process-wide bank is reset and put
 * on its fake clock, the catalogue for the port is loaded, and the link is opened and checked on
 * that port through the in-process serial API.
 */
#include "tests/terminal/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace tessel::test {

SimLinkFixture::SimLinkFixture(int p) : port(p) {
    Bank().Reset();
    Bank().UseFakeClock();
    link = std::make_unique<CCameraLink>();
    link->SetOperator(op);
    link->SetClock(clock);
    doc = CamDefDocument::LoadResource(port == 2 ? kCamDefSdi : kCamDefStandard, op);
    EXPECT_TRUE(doc);
    EXPECT_EQ(link->LoadCatalogue(doc), 0);
    EXPECT_EQ(link->InitWithApi("libclsersim.so", sim::InProcessClSerialApi()), 0);
    EXPECT_EQ(link->CheckPort(port), 0);
    link->CheckConnectedCamera();
    EXPECT_TRUE(link->IsConnected());
}

uint32_t SimLinkFixture::Register(uint16_t address) {
    return Bank().Camera(static_cast<size_t>(port)).Peek(address, Bank().GetClock().Now());
}

void SimLinkFixture::CollectTerminal() {
    link->SetTerminalSink([this](const std::string& line) { terminal.push_back(line); });
}

} // namespace tessel::test
