// tessel-camsim through a real pseudo-terminal: the program prints the
// terminal's path, answers at the camera's rate only, and ends with its input.
#include "sim/SimCamera.h"
#include "sim/SimPort.h"
#include "tests/sim/SimTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

using namespace tessel::sim;
using namespace tessel::sim::test;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// Reads from `fd` until `count` bytes came or `timeout` passed; with
// `firstOnly`, what the first read that gets anything returns.
Bytes ReadSome(int fd, size_t count, std::chrono::milliseconds timeout, bool firstOnly = false) {
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (out.size() < count && !(firstOnly && !out.empty())) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        uint8_t buffer[64];
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - out.size()));
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

// tessel-camsim as a child process with pipes on its input and output.
class CamSim {
public:
    explicit CamSim(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), CAMSIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, CAMSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~CamSim() {
        if (m_tty >= 0) close(m_tty);
        if (m_input >= 0) close(m_input);
        if (m_pid > 0 && Wait(1000ms) < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) close(m_output);
    }
    // The first line of its output.
    std::string Line() {
        std::string line;
        for (Bytes c; (c = ReadSome(m_output, 1, 5000ms)).size() == 1 && c[0] != '\n';)
            line += static_cast<char>(c[0]);
        return line;
    }
    // Opens the terminal raw 8N1 at `rate`.
    bool OpenTerminal(const std::string& path, speed_t rate) {
        m_tty = open(path.c_str(), O_RDWR | O_NOCTTY);
        return m_tty >= 0 && SetRate(rate);
    }
    bool SetRate(speed_t rate) {
        termios tio{};
        if (tcgetattr(m_tty, &tio) != 0) return false;
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        cfsetispeed(&tio, rate);
        cfsetospeed(&tio, rate);
        return tcsetattr(m_tty, TCSANOW, &tio) == 0;
    }
    size_t Write(const Bytes& frame) {
        const ssize_t n = write(m_tty, frame.data(), frame.size());
        return n < 0 ? 0 : static_cast<size_t>(n);
    }
    int Terminal() const { return m_tty; }
    Bytes Transact(const Bytes& frame, size_t answer, std::chrono::milliseconds timeout) {
        if (write(m_tty, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return {};
        return ReadSome(m_tty, answer, timeout);
    }
    void CloseInput() {
        close(m_input);
        m_input = -1;
    }
    // The exit status, or -1 when it is still running after `timeout`.
    int Wait(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            usleep(10000);
        } while (std::chrono::steady_clock::now() < end);
        return -1;
    }
    std::string Output() {
        std::string text;
        for (uint8_t c : ReadSome(m_output, 4096, 2000ms)) text += static_cast<char>(c);
        return text;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_tty = -1;
};

} // namespace

TEST(CamSim, ServesPingAndNameOnThePrintedTerminal) {
    CamSim sim({"--model", "color"});
    const std::string path = sim.Line();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    ASSERT_TRUE(sim.OpenTerminal(path, B9600));
    EXPECT_EQ(sim.Transact(ReadFrame(reg::kPing), 5, 2000ms), AckValue(kPingValue));
    std::string name;
    for (uint16_t a = 0x702C; a <= 0x7038; a += 4) {
        Bytes r = sim.Transact(ReadFrame(a), 5, 2000ms);
        ASSERT_EQ(r.size(), 5u);
        name += UnpackText(uint32_t(r[1]) << 24 | r[2] << 16 | r[3] << 8 | r[4]);
    }
    EXPECT_EQ(name, "TKA-V2505C-3002");

    // The terminal's speed is the host's rate: at another one nothing is understood.
    ASSERT_TRUE(sim.SetRate(B115200));
    EXPECT_TRUE(sim.Transact(ReadFrame(reg::kPing), 5, 300ms).empty());
    // Switching the camera: the acknowledge comes at the old rate.
    ASSERT_TRUE(sim.SetRate(B9600));
    EXPECT_EQ(sim.Transact(WriteFrame(reg::kBaudRates, 4), 1, 2000ms), Ack());
    ASSERT_TRUE(sim.SetRate(B115200));
    EXPECT_EQ(sim.Transact(ReadFrame(reg::kPing), 5, 2000ms), AckValue(kPingValue));

    sim.CloseInput();
    EXPECT_EQ(sim.Wait(5000ms), 0) << "ends when its input ends";
}

TEST(CamSim, InitialRateFaultsAndWireTime) {
    CamSim sim({"--baud", "57600", "--fault", "refuse=8", "--wire-time"});
    const std::string path = sim.Line();
    ASSERT_TRUE(sim.OpenTerminal(path, B57600));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.Transact(ReadFrame(reg::kPing), 2, 2000ms), Refused(kErrNotSupported));
    EXPECT_GE(std::chrono::steady_clock::now() - start, SimPort::WireTime(5, 57600));
}

// An answer reaches the terminal whole, when its last byte would have
// crossed the wire: never one wake-up of the simulator per byte, whose delays
// on a loaded machine would leave gaps longer than a host's per-byte limit.
TEST(CamSim, WireTimeAnswersArriveWhole) {
    CamSim sim({"--wire-time"});
    const std::string path = sim.Line();
    ASSERT_TRUE(sim.OpenTerminal(path, B9600)); // 1.04 ms a byte
    for (int i = 0; i < 5; ++i) {
        const Bytes frame = ReadFrame(reg::kPing);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(sim.Write(frame), frame.size());
        const Bytes first = ReadSome(sim.Terminal(), 5, 2000ms, true);
        EXPECT_GE(std::chrono::steady_clock::now() - start, SimPort::WireTime(8, 9600));
        EXPECT_EQ(first, AckValue(kPingValue)) << "read " << i;
        ReadSome(sim.Terminal(), 5 - first.size(), 2000ms);
    }
}

TEST(CamSim, HelpAndBadOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output;
    } cases[] = {
        {{"--help"}, 0, "--wire-time"}, {{"--model", "nobody"}, 2, ""}, {{"--baud", "1234"}, 2, ""},
        {{"--fault", "melt"}, 2, ""},   {{"--frobnicate"}, 2, ""},
    };
    for (const Case& c : cases) {
        CamSim sim(c.args);
        EXPECT_EQ(sim.Wait(5000ms), c.status) << c.args[0];
        EXPECT_NE(sim.Output().find(c.output), std::string::npos) << c.args[0];
    }
}
