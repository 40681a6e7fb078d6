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
    return ec ? std::string(".") : exe.parent_path().string();
}

// The first line camsim prints (the terminal's path); waits at most `ms` for it.
std::string readLine(int fd, int ms) {
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return line;
        char c = 0;
        if (::read(fd, &c, 1) != 1 || c == '\n') return line;
        line.push_back(c);
    }
}

} // namespace

std::string FrontName(Front front) {
    switch (front) {
    case Front::InProcess:
        return "InProcess";
    case Front::Library:
        return "Library";
    default:
        return "Pty";
    }
}

SimFront::SimFront(Front front, const SimSetup& setup) : m_front(front) {
    switch (front) {
    case Front::InProcess: {
        sim::SimBank& bank = sim::SimBank::Process();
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
        std::vector<std::string> args{binDir() + "/tessel-camsim", "--model", setup.model};
        if (setup.baud) args.insert(args.end(), {"--baud", std::to_string(setup.baud)});
        for (const auto& f : setup.faults) args.insert(args.end(), {"--fault", f});
        if (setup.wireTime) args.push_back("--wire-time");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        int e = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        if (e != 0) {
            ::close(out[0]);
            m_pid = -1;
            throw std::runtime_error("cannot start tessel-camsim");
        }
        m_portName = readLine(out[0], 10'000);
        ::close(out[0]);
        if (m_portName.empty()) throw std::runtime_error("tessel-camsim printed no terminal");
        break;
    }
    }
}

SimFront::~SimFront() {
    if (m_pid > 0) {
        ::close(m_stdin); // camsim ends when its input ends
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_front == Front::InProcess) sim::SimBank::Process().Reset();
}

int SimFront::Open(CCameraLink& link) {
    if (m_front == Front::Pty) return link.Init(m_portName);
    const int r = m_front == Front::InProcess ? link.InitWithApi(m_portName, sim::InProcessClSerialApi())
                                              : link.Init(m_portName);
    if (r != 0) return r;
    const int port = link.CheckPort(0);
    return port == 0 ? 0 : port;
}

} // namespace tessel::test
