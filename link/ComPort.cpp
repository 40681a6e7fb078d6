/*
 * Implements ComPort on a POSIX tty. Open takes the device exclusively and puts it in raw,
 * non-blocking mode, and GetState and SetState translate CommState to and from termios. The
 * time-outs are only held in memory and enforced by Read and Write themselves. Both loop over
 * non-blocking read() and write() calls and wait with ppoll in slices of at most 30 ms, so the
 * keep-alive runs while they wait. Write pushes m_transmittedUs ahead by the line time of its
 * bytes, Read starts its total from that mark, and incoming bytes pull the mark back to the
 * present.
 */
#include "link/ComPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tessel {
namespace {

constexpr int64_t kSliceUs = 30'000; // keep-alive period while waiting

int64_t nowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

struct RateEntry {
    uint32_t rate;
    speed_t constant;
};
// Searched linearly in both directions. A rate or constant missing from the table maps to 0, so
// GetState reports a baud rate of 0 for an unlisted speed.
constexpr RateEntry kRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

uint32_t rateOf(speed_t constant) {
    for (const auto& r : kRates)
        if (r.constant == constant) return r.rate;
    return 0;
}

} // namespace

unsigned ComPort::SpeedConstant(uint32_t baudRate) {
    for (const auto& r : kRates)
        if (r.rate == baudRate) return r.constant;
    return 0;
}

ComPort::~ComPort() {
    Close();
}

int ComPort::Open(const std::string& path) {
    Close();
    // O_NONBLOCK makes read() and write() return EAGAIN instead of blocking; all waiting happens
    // in waitFor, where the deadline and keep-alive are applied.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return m_lastError = errno;
    // Nobody else may use the port while it is ours: TIOCEXCL keeps further
    // opens out (except privileged ones), the advisory lock keeps out every
    // program that locks its serial ports, including another Tessel.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere is reported as EBUSY, and the descriptor is closed before
        // returning.
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return m_lastError = e;
    }
    // A device that is not a terminal skips all termios setup, and its time-out calls later fail
    // with ENOTTY.
    m_isTty = ::isatty(fd) != 0;
    if (m_isTty) {
        ::ioctl(fd, TIOCEXCL);
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            t.c_cflag |= CLOCAL | CREAD;
            // With VMIN and VTIME at 0, read() returns 0 at once when nothing is waiting; Read
            // depends on this.
            t.c_cc[VMIN] = 0;
            t.c_cc[VTIME] = 0;
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    m_fd = fd;
    CommState state;
    // The current rate is picked up so that Write can count line time before any SetState. A rate
    // of 0, from a failed query or an unlisted speed, turns line-time tracking off.
    m_baudRate = GetState(state) ? state.baudRate : 0;
    m_transmittedUs = 0;
    m_path = path;
    // All-zero time-outs mean no limits: a Read then waits until every requested byte has come.
    m_timeouts = {};
    m_lastError = 0;
    return 0;
}

void ComPort::Close() {
    if (m_fd < 0) return;
    if (m_isTty) ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd); // also drops the advisory lock
    m_fd = -1;
    m_path.clear();
}

bool ComPort::GetTimeouts(CommTimeouts& timeouts) const {
    if (m_fd < 0 || !m_isTty) {
        m_lastError = m_fd < 0 ? EBADF : ENOTTY;
        return false;
    }
    timeouts = m_timeouts;
    return true;
}

bool ComPort::SetTimeouts(const CommTimeouts& timeouts) {
    if (m_fd < 0 || !m_isTty) {
        m_lastError = m_fd < 0 ? EBADF : ENOTTY;
        return false;
    }
    // Only stored; Read and Write apply the time-outs themselves.
    m_timeouts = timeouts;
    return true;
}

bool ComPort::GetState(CommState& state) const {
    termios t{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0) {
        m_lastError = m_fd < 0 ? EBADF : errno;
        return false;
    }
    state.baudRate = rateOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5:
        state.byteSize = 5;
        break;
    case CS6:
        state.byteSize = 6;
        break;
    case CS7:
        state.byteSize = 7;
        break;
    default:
        state.byteSize = 8;
        break;
    }
    // For example, PARENB with PARODD gives 1 (odd), and PARENB alone gives 2 (even).
    state.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
    state.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
    state.outxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    state.outxDsrFlow = false;
    state.outX = (t.c_iflag & IXON) != 0;
    state.inX = (t.c_iflag & IXOFF) != 0;
    return true;
}

bool ComPort::SetState(const CommState& state) {
    termios t{};
    if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0) {
        m_lastError = m_fd < 0 ? EBADF : errno;
        return false;
    }
    // For example, 115200 maps to B115200, while 14400 has no entry and fails with EINVAL before
    // anything changes.
    speed_t speed = SpeedConstant(state.baudRate);
    if (speed == 0) {
        m_lastError = EINVAL;
        return false;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // These fields are cleared first so that settings already on the port do not mix with the
    // requested ones.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (state.byteSize) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    if (state.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (state.parity == 2) t.c_cflag |= PARENB;
    if (state.stopBits == 2) t.c_cflag |= CSTOPB;
    if (state.outxCtsFlow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (state.outX) t.c_iflag |= IXON;
    if (state.inX) t.c_iflag |= IXOFF;
    // Open's CLOCAL, CREAD and zero VMIN/VTIME are restored here, since Read relies on reads that
    // never block.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) {
        m_lastError = errno;
        return false;
    }
    // Updated only after tcsetattr succeeds, so the line-time arithmetic keeps the rate actually
    // in force.
    m_baudRate = state.baudRate;
    return true;
}

bool ComPort::waitFor(short events, int64_t deadlineUs) {
    for (;;) {
        int64_t sliceUs = kSliceUs;
        if (deadlineUs >= 0) {
            int64_t left = deadlineUs - nowUs();
            if (left <= 0) return false;
            // For example, with 45 ms left the waits are 30 ms and then 15 ms, after which `left`
            // drops to 0 and the call returns false.
            sliceUs = std::min(sliceUs, left);
        }
        pollfd p{m_fd, events, 0};
        timespec ts{static_cast<time_t>(sliceUs / 1'000'000),
                    static_cast<long>((sliceUs % 1'000'000) * 1000)};
        int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r < 0) {
            if (errno == EINTR) continue;
            m_lastError = errno;
            return false;
        }
        if (r > 0) {
            // Any requested event wins; only revents without one, such as POLLHUP or POLLERR
            // alone, count as a failure.
            if (p.revents & events) return true;
            // Hang-up or error without data: the other end is gone.
            m_lastError = (p.revents & POLLHUP) ? EIO : EBADF;
            return false;
        }
        // Runs only after a slice passes with nothing ready.
        if (m_keepAlive) m_keepAlive();
    }
}

bool ComPort::Write(const uint8_t* data, size_t size) {
    if (m_fd < 0) {
        m_lastError = EBADF;
        return false;
    }
    // The write total is the multiplier times the size plus the constant: for example, 2 ms × 10
    // bytes + 50 ms gives 70 ms. A total of 0 means no deadline (-1).
    uint64_t totalMs = uint64_t(m_timeouts.writeTotalMultiplier) * size + m_timeouts.writeTotalConstant;
    // Capping at 2^40 ms keeps the conversion to microseconds within int64_t.
    int64_t deadline = totalMs ? nowUs() + int64_t(std::min<uint64_t>(totalMs, 1ull << 40)) * 1000 : -1;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN, or a write of 0 bytes, falls through to a wait for POLLOUT.
        if (n < 0 && errno != EAGAIN) {
            m_lastError = errno;
            return false;
        }
        if (!waitFor(POLLOUT, deadline)) {
            // waitFor stores no error when the deadline simply passes, so ETIMEDOUT fills in when
            // the error is still 0.
            if (m_lastError == 0) m_lastError = ETIMEDOUT;
            return false;
        }
    }
    // 10 bits a byte (start, 8 data, stop) at the port's rate.
    if (m_baudRate) {
        // For example, 7 bytes at 9600 bit/s take 7 × 10 × 1,000,000 / 9600 = 7291 µs.
        const int64_t lineUs = int64_t(size) * 10 * 1'000'000 / m_baudRate;
        // An idle port starts counting from now; bytes still queued from an earlier write put the
        // new ones after them.
        m_transmittedUs = std::max(m_transmittedUs, nowUs()) + lineUs;
    }
    return true;
}

size_t ComPort::Read(uint8_t* data, size_t size) {
    if (m_fd < 0) {
        m_lastError = EBADF;
        return 0;
    }
    if (size == 0) return 0;
    const CommTimeouts& to = m_timeouts;
    // In this mode a single read() is made and whatever it returned is handed back.
    const bool returnAtOnce =
        to.readInterval == kCommMaxDword && to.readTotalMultiplier == 0 && to.readTotalConstant == 0;
    // In this mode the read waits up to the constant for the first bytes and returns as soon as
    // any arrive.
    const bool firstBytesOnly = to.readInterval == kCommMaxDword && to.readTotalMultiplier == kCommMaxDword &&
                                to.readTotalConstant > 0 && to.readTotalConstant < kCommMaxDword;
    // For example, a multiplier of 1 and a constant of 100 give 1 × 8 + 100 = 108 ms for an 8-byte
    // read.
    uint64_t totalMs = firstBytesOnly ? to.readTotalConstant
                                      : uint64_t(to.readTotalMultiplier) * size + to.readTotalConstant;
    // The answer cannot start before the command has left the port.
    const int64_t start = std::max(nowUs(), m_transmittedUs);
    const int64_t totalDeadline =
        totalMs ? start + int64_t(std::min<uint64_t>(totalMs, 1ull << 40)) * 1000 : -1;
    // The interval limit applies only once a byte has arrived (lastByte >= 0), never in the two
    // special modes.
    const bool useInterval = !firstBytesOnly && to.readInterval != 0 && to.readInterval != kCommMaxDword;
    int64_t lastByte = -1;
    size_t got = 0;
    bool saidReadable = false; // the last wait said there was something to read
    // Cleared so that a short result with error 0 means a time-out, not a failure.
    m_lastError = 0;
    while (got < size) {
        ssize_t n = ::read(m_fd, data + got, size - got);
        if (n > 0) {
            got += size_t(n);
            lastByte = nowUs();
            // An answer has come: what was written before it has left the
            // port. Without this the mark would run ahead of real time on a
            // line faster than its nominal rate (a pseudo-terminal), one
            // command's line time more at every exchange.
            m_transmittedUs = std::min(m_transmittedUs, lastByte);
            saidReadable = false;
            if (firstBytesOnly) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A raw terminal with VMIN = VTIME = 0 answers "nothing yet" with 0.
        // A 0 right after the wait said "readable", or from anything but a
        // terminal, is the end: the line was hung up.
        if ((n == 0 && (!m_isTty || saidReadable)) || (n < 0 && errno != EAGAIN)) {
            m_lastError = n == 0 ? EIO : errno;
            break;
        }
        if (returnAtOnce) break;
        int64_t deadline = totalDeadline;
        if (useInterval && lastByte >= 0) {
            int64_t intervalDeadline = lastByte + int64_t(to.readInterval) * 1000;
            // For example, with the total deadline at 500 ms and a 20 ms interval after a byte at
            // 100 ms, the wait ends at 120 ms.
            deadline = deadline < 0 ? intervalDeadline : std::min(deadline, intervalDeadline);
        }
        // A time-out or a port failure ends the read with the bytes gathered so far.
        if (!waitFor(POLLIN, deadline)) break;
        saidReadable = true;
    }
    return got;
}

void ComPort::DiscardInput() {
    // Applies only to a terminal; for any other device nothing is discarded.
    if (m_fd >= 0 && m_isTty) ::tcflush(m_fd, TCIFLUSH);
}

} // namespace tessel
