/*
 * Builds one simulated camera behind the chosen front and opens it on a link. Each front gets the
 * same settings: model on port 0, optional baud, faults and wire-time. In-process they are applied
 * as configuration lines to the process-wide bank. For a library they are written to a .conf file
 * beside a private copy of libclsersim.so in the object's temporary directory. For a pty they are
 * passed as options to a camsim process, whose pseudo-terminal becomes the port name. The
 * destructor stops camsim and resets the process bank when it was used.
 */
#include "tests/link/SimFronts.h"

#include "sim/SimBank.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessel::test {
namespace {

// Where the build put this program, the simulator's library and camsim.
std::string binDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Falls back to the working directory when /proc/self/exe cannot be read.
    return ec ? std::string(".") : exe.parent_path().string();
}

} // namespace

std::string FrontName(Front front) {
    switch (front) {
    case Front::InProcess:
        return "InProcess";
    case Front::Library:
        return "Library";
    // Every value other than the first two is named Pty.
    default:
        return "Pty";
    }
}

SimFront::SimFront(Front front, const SimSetup& setup) : m_front(front) {
    switch (front) {
    case Front::InProcess: {
        sim::SimBank& bank = sim::SimBank::Process();
        // The shared bank is reset before it is configured, so an earlier camera's ports and
        // faults do not carry over. Apply's error text is thrown, so the constructor fails.
        bank.Reset();
        std::string config = "port 0 = " + setup.model + "\n";
        if (setup.baud) config += "baud 0 = " + std::to_string(setup.baud) + "\n";
        for (const auto& f : setup.faults) config += "fault 0 = " + f + "\n";
        if (setup.wireTime) config += "wire-time = on\n";
        if (auto errors = bank.Apply(config)) throw std::runtime_error(*errors);
        m_portName = "in-process clser";
        break;
    }
    case Front::Library: {
        // A copy of its own per camera: a fresh bank, set up by the file beside it.
        m_portName = m_dir.filePath("libclsersim.so").toStdString();
        std::filesystem::copy_file(binDir() + "/libclsersim.so", m_portName);
        std::ofstream conf(m_portName + ".conf");
        conf << "port 0 = " << setup.model << "\n";
        if (setup.baud) conf << "baud 0 = " << setup.baud << "\n";
        for (const auto& f : setup.faults) conf << "fault 0 = " << f << "\n";
        if (setup.wireTime) conf << "wire-time = on\n";
        break;
    }
    case Front::Pty: {
        std::vector<std::string> args{"--model", setup.model};
        if (setup.baud) args.insert(args.end(), {"--baud", std::to_string(setup.baud)});
        for (const auto& f : setup.faults) args.insert(args.end(), {"--fault", f});
        if (setup.wireTime) args.push_back("--wire-time");
        m_camsim.emplace(args);
        m_portName = m_camsim->Path();
        break;
    }
    }
}

SimFront::~SimFront() {
    // camsim is stopped first, then the process bank is cleared for the next front.
    m_camsim.reset();
    if (m_front == Front::InProcess) sim::SimBank::Process().Reset();
}

int SimFront::Open(CCameraLink& link) {
    if (m_front == Front::Pty) return link.Init(m_portName);
    // In-process, the link uses the in-process serial entry points directly. The library front
    // loads the copied library by its path.
    const int r = m_front == Front::InProcess ? link.InitWithApi(m_portName, sim::InProcessClSerialApi())
                                              : link.Init(m_portName);
    if (r != 0) return r;
    const int port = link.CheckPort(0);
    return port == 0 ? 0 : port;
}

} // namespace tessel::test
