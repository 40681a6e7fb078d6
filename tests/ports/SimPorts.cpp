#include "tests/ports/SimPorts.h"

#include "app/Profile.h"
#include "model/CamDefDocument.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessel::test {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Reads one line from `fd` within `timeoutMs`.
std::optional<std::string> readLine(int fd, int timeoutMs) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
}

} // namespace

SimPorts::SimPorts() {
    CreateUserFolder();
    Profile::SetPath(m_home.IniPath());
    if (!QFile::exists(q(BinDir() + "/libclsersim.so"))) m_error = "libclsersim.so is not built";
    m_doc = CamDefDocument::LoadResource(kCamDefStandard, m_op);
    if (!m_doc) m_error = "the built-in definition document does not load";
}

SimPorts::~SimPorts() {
    for (TtyCamera& camera : m_cameras) {
        ::close(camera.input);
        ::close(camera.output);
        ::kill(camera.pid, SIGTERM);
        ::waitpid(camera.pid, nullptr, 0);
    }
}

bool SimPorts::AddLibrary(const std::string& name, const std::string& conf) {
    const QString path = m_libs.filePath(q(name));
    if (!QFile::copy(q(BinDir() + "/libclsersim.so"), path)) return false;
    QFile file(path + ".conf");
    return file.open(QIODevice::WriteOnly) && file.write(q(conf + "\n").toUtf8()) > 0;
}

bool SimPorts::AddBrokenLibrary(const std::string& name) {
    QFile file(m_libs.filePath(q(name)));
    return file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0;
}

bool SimPorts::RemoveLibrary(const std::string& name) {
    return QFile::remove(m_libs.filePath(q(name)));
}

std::string SimPorts::StartTtyCamera(const std::vector<std::string>& args) {
    const std::string program = BinDir() + "/tessel-camsim";
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        m_error = std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> argv_ = {program};
    argv_.insert(argv_.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        m_error = "tessel-camsim does not start: " + std::string(std::strerror(rc));
        return {};
    }
    m_cameras.push_back({pid, in[1], out[0]});
    std::optional<std::string> line = readLine(out[0], 5000);
    if (!line || line->empty() || line->front() != '/') {
        m_error = "tessel-camsim printed no terminal path";
        return {};
    }
    return *line;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* previous = std::getenv(name)) m_previous = previous;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace tessel::test
