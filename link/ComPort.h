// A serial port on a tty device (a USB adapter, a built-in UART, a pseudo-
// terminal), opened exclusively and run raw. Reads and writes follow the
// classic COM port time-out model: a read of N bytes ends when N bytes have
// arrived, when the gap after a byte exceeds the read interval, or when the
// read total (multiplier x N + constant) has passed; a write likewise ends
// within the write total. write() hands bytes to the driver before they are
// on the line, so a read's total counts from the moment the bytes written
// before it have gone out at the port's rate. Bytes that came in show that
// everything written before has gone out: the mark never lies further ahead
// than the line time of the bytes written since the last byte came in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tessel {

inline constexpr uint32_t kCommMaxDword = 0xFFFFFFFFu;

// Milliseconds; 0 means "no limit" for a total or an interval. A read interval
// of kCommMaxDword with both read totals 0 returns at once with what is there.
struct CommTimeouts {
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;
};

// The line settings the link cares about. Parity 0 none, 1 odd, 2 even;
// stop bits 0 one, 2 two.
struct CommState {
    uint32_t baudRate = 0;
    int byteSize = 8;
    int parity = 0;
    int stopBits = 0;
    bool outxCtsFlow = false;
    bool outxDsrFlow = false; // no separate DSR flow control on a tty: always false
    bool outX = false;        // XON/XOFF on output
    bool inX = false;         // XON/XOFF on input
};

class ComPort {
public:
    ComPort() = default;
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Opens the device for reading and writing, without making it the
    // controlling terminal, and takes it exclusively (TIOCEXCL and an advisory
    // lock). A terminal is switched to raw mode. Returns 0 or an errno value.
    int Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    const std::string& Path() const { return m_path; }

    // Both fail (errno ENOTTY) when the device is not a terminal.
    bool GetTimeouts(CommTimeouts& timeouts) const;
    bool SetTimeouts(const CommTimeouts& timeouts);
    bool GetState(CommState& state) const;
    // Fails for a rate the system has no constant for.
    bool SetState(const CommState& state);

    // True when every byte was handed to the device within the write total.
    bool Write(const uint8_t* data, size_t size);
    // Reads up to `size` bytes under the read time-outs; returns how many came.
    size_t Read(uint8_t* data, size_t size);
    // Drops bytes received but not yet read.
    void DiscardInput();

    // The errno of the last failing call.
    int LastError() const { return m_lastError; }

    // Called about every 30 ms while a read or write waits.
    void SetKeepAlive(std::function<void()> keepAlive) { m_keepAlive = std::move(keepAlive); }

    // The rate constant of the system for a rate in bits per second (0 when none).
    static unsigned SpeedConstant(uint32_t baudRate);

private:
    // Waits for `events` until `deadlineUs` (microseconds on the steady clock,
    // negative: no deadline); false when time ran out or the port failed.
    bool waitFor(short events, int64_t deadlineUs);

    int m_fd = -1;
    bool m_isTty = false;
    std::string m_path;
    CommTimeouts m_timeouts;
    mutable int m_lastError = 0;
    uint32_t m_baudRate = 0;     // the rate set last, for the line time of a write
    int64_t m_transmittedUs = 0; // when the bytes written last have left the port
    std::function<void()> m_keepAlive;
};

} // namespace tessel
