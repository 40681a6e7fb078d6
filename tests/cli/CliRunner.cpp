/*
 * Runs the built tessel-cli as a child process and captures what it prints, with helpers that
 * prepare its profile, a private simulator library and files. RunCli copies the environment,
 * spawns the program with posix_spawn on pipes, and writes the whole input before reading
 * anything. It then polls standard output and standard error until both close, killing the child
 * once the deadline passes, and finally reaps it for the exit status. Standard error can sit on a
 * pseudo-terminal instead, whose slave end the parent holds until the child has been reaped.
 */
#include "tests/cli/CliRunner.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace tessel::test {

namespace {

// The pointers point into `strings`, so those strings must stay alive and unresized while the
// array is in use; the trailing null ends the list as exec-style calls require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A pseudo-terminal pair: the master end and the slave's path.
int openTerminal(std::string& slavePath) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal; any
    // failure throws.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("openpt");
    slavePath = ::ptsname(master);
    return master;
}

} // namespace

QJsonObject CliResult::Json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out));
    // Anything but a single JSON object, such as an array or invalid text, yields an empty object.
    return doc.isObject() ? doc.object() : QJsonObject();
}

std::vector<std::string> CliResult::ErrLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    // getline drops each newline, so text ending in "\n" gives no empty last line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CliResult RunCli(const std::vector<std::string>& args, const CliRun& run) {
    std::vector<std::string> argv{BinDir() + "/tessel-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    // The test's own entries from run.env are appended after the inherited ones.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), run.env.begin(), run.env.end());

    int in[2], out[2], err[2] = {-1, -1};
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    int errRead = -1, errWrite = -1;
    std::string slavePath;
    if (run.stderrTerminal) {
        errRead = openTerminal(slavePath);
        errWrite = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(errWrite, &t);
        t.c_oflag &= ~OPOST; // the bytes as the program wrote them
        ::tcsetattr(errWrite, TCSANOW, &t);
    } else {
        if (::pipe(err) != 0) throw std::runtime_error("pipe");
        errRead = err[0];
        errWrite = err[1];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
    // The child drops the parent's ends; a child still holding in[1] would never see its standard
    // input end.
    for (int fd : {in[1], out[0], errRead}) posix_spawn_file_actions_addclose(&actions, fd);
    auto a = pointers(argv);
    auto e = pointers(env);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps a terminal's slave end open until the program has
    // exited: a terminal whose last slave closes may drop what is unread.
    int heldSlave = -1;
    if (run.stderrTerminal)
        heldSlave = errWrite;
    else
        ::close(errWrite);
    if (spawned != 0) throw std::runtime_error("cannot start tessel-cli");

    // Standard input first (small), then both outputs until they end.
    std::signal(SIGPIPE, SIG_IGN);
    for (size_t sent = 0; sent < run.input.size();) {
        const ssize_t n = ::write(in[1], run.input.data() + sent, run.input.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(in[1]);

    CliResult result;
    struct Source {
        int fd;
        std::string* text;
    } sources[] = {{out[0], &result.out}, {errRead, &result.err}};
    // With the default timeoutMs of 180000, the child gets three minutes before it is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(run.timeoutMs);
    int open = 2;
    bool killed = false;
    bool exited = false;
    int status = 0;
    while (open > 0) {
        // Standard output ends when the program does: then the terminal can let go.
        if (heldSlave >= 0 && sources[0].fd < 0) {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            exited = true;
            ::close(heldSlave);
            heldSlave = -1;
        }
        pollfd fds[2];
        for (int i = 0; i < 2; ++i) fds[i] = {sources[i].fd, POLLIN, 0};
        // The 200 ms wait lets the deadline be checked while nothing arrives; poll ignores entries
        // whose fd is -1.
        const int ready = ::poll(fds, 2, 200);
        // SIGKILL is sent at most once; the child's outputs then close and the loop ends.
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are included so that a closed source is read once more,
            // returning 0 or an error, and counted as closed.
            if (sources[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = ::read(sources[i].fd, buf, sizeof buf);
            if (n > 0) {
                sources[i].text->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(sources[i].fd); // a pseudo-terminal ends with EIO
                sources[i].fd = -1;
                --open;
            }
        }
    }
    if (heldSlave >= 0) ::close(heldSlave);
    // Skipped when the loop already reaped the child for the terminal.
    while (!exited && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal, such as the timeout's SIGKILL, reports -1.
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void WriteTestProfile(const std::string& iniPath, const std::string& lines) {
    QDir().mkpath(QFileInfo(QString::fromStdString(iniPath)).absolutePath());
    // `lines` come after the fixed RTTC entry in the same section.
    WriteFile(iniPath, "[Communications]\nRTTC=250\n" + lines);
}

SimLibrary::SimLibrary(const std::string& config, const std::string& fileName) {
    m_path = m_dir.filePath(QString::fromStdString(fileName)).toStdString();
    // With default options copy_file throws if m_path already exists.
    std::filesystem::copy_file(BinDir() + "/libclsersim.so", m_path);
    WriteFile(m_path + ".conf", config);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace tessel::test
