#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tessel::fuzz {

namespace {
std::string MakeHome() {
    // Memory-backed when the machine has it: every run writes a file.
    const std::filesystem::path shm = "/dev/shm";
    const auto base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tessel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    static const std::string removeAtExit = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(removeAtExit, ec);
    });
    return pattern;
}
} // namespace

const std::string& PrivateHome() {
    static const std::string home = MakeHome();
    return home;
}

std::string ScratchPath(const std::string& name) {
    return PrivateHome() + "/" + name;
}

void WriteScratch(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

SimSession& SimSession::Get() {
    static SimSession session;
    return session;
}

SimSession::SimSession() {
    PrivateHome();
    sim::SimBank& bank = Bank();
    bank.Reset();
    m_clock = std::make_unique<test::SimLinkClock>(bank.UseFakeClock());
    m_link = std::make_unique<CCameraLink>();
    m_link->SetOperator(m_op);
    m_link->SetClock(*m_clock);
    m_doc = CamDefDocument::LoadResource(kCamDefStandard, m_op);
    if (!m_doc || m_link->LoadCatalogue(m_doc) != 0) throw std::runtime_error("no catalogue");
    if (m_link->InitWithApi("in-process clser", sim::InProcessClSerialApi()) != 0 ||
        m_link->CheckPort(0) != 0)
        throw std::runtime_error("the simulated camera's port did not open");
    if (m_link->CheckConnectedCamera() != 0 || !m_link->IsConnected())
        throw std::runtime_error("the simulated camera was not identified");
}

void SimSession::Restart() {
    sim::SimBank& bank = Bank();
    {
        // A power cycle hashes the camera's whole configuration flash, which
        // would cost more than the run; every 64th run is enough to undo what
        // earlier runs changed.
        static unsigned runs = 0;
        sim::SimPort& port = bank.Port(0);
        auto lock = port.Lock();
        port.Camera().GetFaults() = {};
        if (runs++ % 64 == 0) port.Camera().PowerCycle(port.GetClock().Now());
    }
    // A run may have moved the host to another rate; the camera is back at its first.
    bank.Port(0).SetHostBaud(bank.Camera(0).Baud());
    bank.Port(0).Flush();
    m_op.SetBits({});
}

} // namespace tessel::fuzz
