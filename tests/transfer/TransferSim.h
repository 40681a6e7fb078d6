// A camera link on the simulated camera (in-process front, fake clock) for the
// transfer tests: the link and the transfer wait on the camera's own fake
// clock, so erase polls, the FPGA reset and read time-outs cost no wall time.
#pragma once

#include "link/CameraLink.h"
#include "link/LinkClock.h"
#include "link/WaitIndicator.h"
#include "model/CamDefDocument.h"
#include "sim/SimBank.h"
#include "tests/support/SimLinkClock.h"
#include "tests/support/TestSupport.h"
#include "transfer/FlashAccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessel::test {

// Records what the transfer shows in its wait indicator.
class RecordingWait final : public WaitIndicator {
public:
    void Start(const std::string& text) override {
        texts.push_back(text);
        ++depth;
        ++starts;
    }
    void Stop() override { --depth; }
    void KeepAlive() override {}
    std::vector<std::string> texts;
    int depth = 0;
    int starts = 0;
};

// The whole content of a file.
std::string ReadFileText(const std::string& path);

class TransferSim {
public:
    // Port 0 holds `model` ("mono", "sdi", ...), with `config` applied to the bank.
    explicit TransferSim(const std::string& model = "mono", const std::string& config = {});
    ~TransferSim();

    sim::SimBank& Bank() { return sim::SimBank::Process(); }
    sim::SimCamera& Camera() { return Bank().Camera(0); }
    sim::Faults& Faults() { return Bank().PortFaults(0); }
    CCameraLink& Link() { return *m_link; }
    ScriptedOperator& Op() { return m_op; }
    RecordingWait& Wait() { return m_wait; }
    flash::Hooks Hooks();
    const std::string& Folder() const { return m_folderPath; }

    // A file in the test's folder; returns its path.
    std::string WriteFile(const std::string& name, const std::string& content);
    // The register as the camera holds it now.
    uint32_t Register(uint16_t address);
    // Parameter flash word at a byte address (first byte most significant).
    uint32_t ParamWord(uint32_t address) { return Camera().ParamFlash().WordAt(address); }
    // Puts words into the parameter flash from a byte address on, as programmed.
    void PutParamWords(uint32_t address, const std::vector<uint32_t>& words);
    // Fills parameter flash bytes [from, to) with a pattern that differs at every word.
    void FillParamFlash(uint32_t from, uint32_t to);
    static uint32_t PatternWord(uint32_t address);

private:
    TempDataHome m_home;
    std::string m_folderPath;
    ScriptedOperator m_op;
    RecordingWait m_wait;
    sim::FakeClock* m_fake = nullptr;
    std::unique_ptr<SimLinkClock> m_clock;
    std::shared_ptr<CamDefDocument> m_doc;
    std::unique_ptr<CCameraLink> m_link;
};

} // namespace tessel::test
