/*
 * Starts tessel-camsim from the test binary's folder with its stdin and stdout on pipes, reads its
 * first output line as the pseudo-terminal path, and holds the write end of its input and the read
 * end of its output until stop. The constructor and destructor share m_pid: stop does nothing
 * while it is -1 and sets it back to -1 after reaping the child, so a second call is harmless.
 */
#include "tests/support/CamSimProcess.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessel::test {

CamSimProcess::CamSimProcess(const std::vector<std::string>& options) {
    std::vector<std::string> args{BinDir() + "/tessel-camsim"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay alive until posix_spawn has run.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (::pipe(in) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child closes all four original pipe descriptors after the dup2s; if it kept in[1], its
    // input would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    if (spawned != 0) {
        ::close(out[0]);
        ::close(m_stdin);
        m_pid = -1;
        throw std::runtime_error("tessel-camsim does not start: " + std::string(std::strerror(spawned)));
    }
    // The first line is the terminal's path.
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        char c = 0;
        // Each byte may wait up to 10 seconds; a timeout, end of output, read error or newline
        // ends the path.
        if (::poll(&p, 1, 10'000) <= 0 || ::read(out[0], &c, 1) != 1 || c == '\n') break;
        m_path.push_back(c);
    }
    m_stdout = out[0]; // kept open so that the camera may go on writing
    // stop is called by hand here because a throwing constructor never runs the destructor.
    if (m_path.empty() || m_path.front() != '/') {
        stop();
        throw std::runtime_error("tessel-camsim printed no terminal path");
    }
}

CamSimProcess::~CamSimProcess() {
    stop();
}

void CamSimProcess::stop() {
    if (m_pid <= 0) return;
    ::close(m_stdin); // camsim ends when its input ends
    ::close(m_stdout);
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the child is always reaped.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

} // namespace tessel::test
