// tessel-camsim: serves one simulated camera on a pseudo-terminal. Prints the
// terminal's path as the first line of its output, then answers whatever a
// program sends to that terminal until it is killed or its input ends.
#include "sim/SimCamera.h"
#include "sim/SimPort.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tessel::sim;

namespace {

// Written only by the signal handler. The serving loop checks it each time round, after ppoll
// returns.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

const char* kUsage =
    "Usage: tessel-camsim [options]\n"
    "Serves one simulated camera on a pseudo-terminal and prints the terminal's path.\n"
    "  --model NAME      mono (default), color, sdi, wide, or a model name such as TKA-V0707C-1234\n"
    "  --baud RATE       the camera's rate at power-up (default: the BaudRates default, 9600)\n"
    "  --wire-time       answer no faster than the bytes would cross the wire at the current rate\n"
    "  --fault KIND[=N]  silent, drop=N, drop-in=N, corrupt=N, corrupt-in=N, refuse=CODE,\n"
    "                    disconnect=N, only-baud=RATE, flash-busy, refuse-pages=N, flash-error=N,\n"
    "                    delay=MS, read-only=ADDRESS, lose-write=ADDRESS (may be given more than once)\n"
    "  --camdef FILE     use this definition document instead of the built-in one\n"
    "  --ignore-stdin    keep serving when standard input ends (stop with a signal)\n"
    "  --help            this text\n";

// baud stays 0 unless --baud is given, and 0 is passed to the camera as its initial rate. faults
// hold the raw --fault texts, which are applied in order after the camera is built.
struct Options {
    SimModel model = *FindModel("mono");
    uint32_t baud = 0;
    bool wireTime = false;
    bool ignoreStdin = false;
    std::vector<std::string> faults;
    std::string camDef;
};

// Every setup or argument error prints one line on stderr and exits with status 2.
int Fail(const std::string& text) {
    std::fprintf(stderr, "tessel-camsim: %s\n", text.c_str());
    return 2;
}

// Speeds not in this list, such as B50, give 0.
uint32_t RateOfSpeed(speed_t speed) {
    switch (speed) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B921600:
        return 921600;
    default:
        return 0;
    }
}

// Raw 8N1 at 9600 until the program sets its own mode.
bool MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. Both are set after
    // cfmakeraw.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The host's rate: on Linux the master of a pseudo-terminal reports the
// termios of its slave, which is where the program sets its speed.
uint32_t HostRate(int master) {
    termios tio{};
    if (tcgetattr(master, &tio) != 0) return 0;
    return RateOfSpeed(cfgetospeed(&tio));
}

int Serve(const Options& o) {
    std::unique_ptr<SimCamera> camera;
    auto clock = std::make_shared<SteadyClock>();
    CameraOptions cameraOptions;
    cameraOptions.initialBaud = o.baud;
    // Errors while building the camera, from either the built-in or the given definition, become a
    // status-2 exit.
    try {
        if (o.camDef.empty()) {
            camera = std::make_unique<SimCamera>(o.model, clock->Now(), cameraOptions);
        } else {
            std::ifstream in(o.camDef, std::ios::binary);
            if (!in) return Fail("cannot read " + o.camDef);
            std::stringstream text;
            text << in.rdbuf();
            camera = std::make_unique<SimCamera>(o.model, text.str(), clock->Now(), cameraOptions);
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    for (const std::string& f : o.faults)
        if (auto e = ApplyFault(f, camera->GetFaults())) return Fail(*e);
    // An only-baud fault moves the camera to that rate, overriding --baud.
    if (camera->GetFaults().onlyBaud) camera->SetBaud(camera->GetFaults().onlyBaud);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // posix_openpt, grantpt and unlockpt must succeed in this order before the slave name can be
    // looked up and opened.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return Fail(std::strerror(errno));
    const char* slaveName = ptsname(master);
    if (!slaveName) return Fail(std::strerror(errno));
    const std::string slavePath = slaveName;
    // Holding the slave open keeps the master from hanging up while no
    // program has the terminal open.
    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0 || !MakeRaw(slave)) return Fail("cannot set up " + slavePath);
    // With a non-blocking master, the write loop stops when the terminal's buffer is full instead
    // of blocking, and the rest waits in pending.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    SimPort port(std::move(camera), clock);
    port.SetWireTime(o.wireTime);
    port.SetHostBaud(HostRate(master));
    // The path is the first output line and is flushed at once, so a parent reading a pipe gets it
    // before any traffic.
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    bool watchStdin = !o.ignoreStdin;
    std::vector<uint8_t> pending; // answers the terminal has not taken yet
    uint8_t buffer[4096];
    while (!g_stop) {
        // The rate is read again on every turn because the program can change its speed at any
        // time.
        port.SetHostBaud(HostRate(master));
        port.TakeReadable(pending);
        while (!pending.empty()) {
            ssize_t n = write(master, pending.data(), pending.size());
            // A short or failed write, including EAGAIN from the non-blocking master, leaves the
            // remainder for the next turn.
            if (n <= 0) break;
            pending.erase(pending.begin(), pending.begin() + n);
        }
        // Sleep until the next byte is due; look at the terminal's speed at
        // least every 100 ms even when nothing happens.
        SimTime wait = std::chrono::milliseconds(100);
        if (std::optional<SimTime> next = port.NextEvent())
            wait = std::clamp(*next - clock->Now(), SimTime(0), wait);
        // The SimTime count is split into whole seconds and nanoseconds, so 150 ms becomes 0 s and
        // 150000000 ns.
        timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000),
                         static_cast<long>(wait.count() % 1'000'000'000)};
        // POLLOUT is asked for only while answers are waiting. Otherwise ppoll would return at
        // once on every turn.
        pollfd fds[2] = {{master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
                         {STDIN_FILENO, POLLIN, 0}};
        // With --ignore-stdin, only the first entry is passed, so standard input is not watched.
        int ready = ppoll(fds, watchStdin ? 2 : 1, &timeout, nullptr);
        if (ready < 0) {
            // A signal interrupts ppoll with EINTR, and the loop goes round again to see g_stop.
            if (errno == EINTR) continue;
            return Fail(std::strerror(errno));
        }
        if (fds[0].revents & POLLIN) {
            // The rate is read again just before the bytes are handed over, so they are timed at
            // the rate in force when they arrived.
            port.SetHostBaud(HostRate(master));
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) port.Write(buffer, static_cast<size_t>(n));
        }
        if (watchStdin && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char sink[256];
            // Input on stdin is discarded. End of input or a read error ends serving.
            if (read(STDIN_FILENO, sink, sizeof sink) <= 0) break;
        }
    }
    // The slave is closed only here, so the master stays usable for the whole run.
    close(slave);
    close(master);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "--name=value" gives the text after the first '='; otherwise the next argument is taken
        // and skipped. Both "--fault=drop=3" and "--fault drop=3" give "drop=3".
        auto value = [&]() -> std::optional<std::string> {
            if (size_t eq = arg.find('=');
                eq != std::string::npos && arg.rfind("--", 0) == 0 && arg != "--fault")
                return arg.substr(eq + 1);
            if (i + 1 < argc) return std::string(argv[++i]);
            return std::nullopt;
        };
        // name is the part before the first '=', so "--baud=9600" matches "--baud".
        std::string name = arg.substr(0, arg.find('='));
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (name == "--wire-time") {
            o.wireTime = true;
        } else if (name == "--ignore-stdin") {
            o.ignoreStdin = true;
        } else if (name == "--model" || name == "--baud" || name == "--fault" || name == "--camdef") {
            std::optional<std::string> v = value();
            if (!v) return Fail(name + " needs a value");
            if (name == "--model") {
                std::optional<SimModel> m = FindModel(*v);
                if (!m) return Fail("unknown model " + *v);
                o.model = *m;
            } else if (name == "--baud") {
                // Text that is not a number gives 0, which the check below rejects.
                o.baud = static_cast<uint32_t>(std::strtoul(v->c_str(), nullptr, 10));
                if (o.baud != 9600 && o.baud != 19200 && o.baud != 38400 && o.baud != 57600 &&
                    o.baud != 115200)
                    return Fail("--baud takes 9600, 19200, 38400, 57600 or 115200");
            } else if (name == "--fault") {
                o.faults.push_back(*v);
            } else {
                o.camDef = *v;
            }
        } else {
            std::fputs(kUsage, stderr);
            return Fail("unknown option " + arg);
        }
    }
    // The handlers only set g_stop. The loop ends at its next check and closes both terminal ends.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // With SIGPIPE ignored, writes to a closed pipe fail with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    // Wake-ups as close to the due time of each byte as the kernel allows.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    // Serve's status becomes the exit status: 0 after a signal or the end of stdin, 2 on an error.
    return Serve(o);
}
