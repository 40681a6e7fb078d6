/*
 * Builds the simulated camera that the transfer tests talk to: a reset sim bank configured for
 * port 0, a fake clock, and a CCameraLink. The link is opened through the in-process serial API
 * and identified against a catalogue. Construction throws if any of these steps fails. The bank is
 * shared state, so construction resets it, and destruction resets it again after releasing the
 * link. Helpers write files into a scratch folder, peek camera registers at the fake clock's time,
 * collect wait texts through Hooks, and place words directly into parameter flash.
 */
#include "tests/transfer/TransferSim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessel::test {

TransferSim::TransferSim(const std::string& model, const std::string& config) {
    m_folderPath = m_home.Path() + "/files";
    std::filesystem::create_directories(m_folderPath);
    sim::SimBank& bank = Bank();
    bank.Reset();
    // Any error text from the port and config lines aborts construction, so no test runs against a
    // half-configured camera.
    if (auto errors = bank.Apply("port 0 = " + model + "\n" + config)) throw std::runtime_error(*errors);
    m_fake = &bank.UseFakeClock();
    m_clock = std::make_unique<SimLinkClock>(*m_fake);

    m_link = std::make_unique<CCameraLink>();
    m_link->SetOperator(m_op);
    m_link->SetClock(*m_clock);
    if (m_link->InitWithApi("in-process clser", sim::InProcessClSerialApi()) != 0 ||
        m_link->CheckPort(0) != 0)
        throw std::runtime_error("the simulated camera's port did not open");
    // Identified with the standard catalogue, then given the one of its series.
    m_doc = CamDefDocument::LoadResource(kCamDefStandard, m_op);
    if (!m_doc || m_link->LoadCatalogue(m_doc) != 0) throw std::runtime_error("no catalogue");
    if (m_link->CheckConnectedCamera() != 0 || !m_link->IsConnected() || m_link->ModelName().empty())
        throw std::runtime_error("the simulated camera was not identified");
    // The "_IDS" series gets the SDI catalogue. Every other series reloads the standard one.
    m_doc = CamDefDocument::LoadResource(m_link->SeriesTag() == "_IDS" ? kCamDefSdi : kCamDefStandard, m_op);
    if (!m_doc || m_link->LoadCatalogue(m_doc) != 0) throw std::runtime_error("no catalogue");
    m_op.Clear();
}

TransferSim::~TransferSim() {
    // The link is released before the bank is reset, so it is gone before the simulated camera it
    // talks to is cleared.
    m_link.reset();
    Bank().Reset();
}

flash::Hooks TransferSim::Hooks() {
    // The callback appends each wait text to m_wait, which the tests read back as Wait().texts.
    return flash::Hooks{m_clock.get(), &m_wait,
                        [this](const std::string& text) { m_wait.texts.push_back(text); }};
}

std::string TransferSim::WriteFile(const std::string& name, const std::string& content) {
    const std::string path = m_folderPath + "/" + name;
    // Binary mode writes CRLF line ends byte for byte.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

uint32_t TransferSim::Register(uint16_t address) {
    // Registers are read at the fake clock's current time.
    return Camera().Peek(address, m_fake->Now());
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void TransferSim::PutParamWords(uint32_t address, const std::vector<uint32_t>& words) {
    std::vector<uint8_t>& bytes = Camera().ParamFlash().Bytes();
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes[address++] = static_cast<uint8_t>(w >> (24 - 8 * i));
}

uint32_t TransferSim::PatternWord(uint32_t address) {
    // The top byte is 0x12 and the low 24 bits are the address, so 0x50204 gives 0x12050204.
    return 0x12000000u | (address & 0xFFFFFF);
}

void TransferSim::FillParamFlash(uint32_t from, uint32_t to) {
    std::vector<uint8_t>& bytes = Camera().ParamFlash().Bytes();
    // The start is rounded down to a word boundary and whole words are written while a < to.
    // Filling from 0x50003 to 0x50005 therefore writes bytes 0x50000 to 0x50007.
    for (uint32_t a = from & ~3u; a < to; a += 4) {
        const uint32_t w = PatternWord(a);
        for (uint32_t i = 0; i < 4; ++i) bytes[a + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    }
}

} // namespace tessel::test
