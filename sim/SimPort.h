// The cable between the host and one simulated camera: it carries bytes both
// ways, optionally at the speed of the wire (10 bits per byte at the current
// rate), loses what is sent at a rate the other end does not listen at, and
// applies the cable faults (lost, inverted bytes, pulled cable). Thread-safe:
// the serial library's entry points may run on any thread.
#pragma once

#include "sim/SimCamera.h"
#include "sim/SimClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessel::sim {

class SimPort {
public:
    SimPort(std::unique_ptr<SimCamera> camera, std::shared_ptr<Clock> clock);

    // ---- Host side ----
    // Sends bytes; returns at once (the host's transmitter is buffered). With
    // wire time each byte reaches the camera one byte time after the previous.
    void Write(const uint8_t* data, size_t count);
    // Waits until `count` bytes are readable or `timeout` has passed, sleeping
    // exactly until the next byte is due; returns how many bytes it took.
    size_t Read(uint8_t* out, size_t count, std::chrono::nanoseconds timeout);
    size_t Available();
    // Discards every byte the camera has sent, in flight or arrived.
    void Flush();
    void SetHostBaud(uint32_t rate);
    uint32_t HostBaud();
    void SetWireTime(bool on);

    // ---- For a serving loop (the pseudo-terminal) ----
    // Appends the answers whose last byte is readable now, each whole: a
    // process that wakes up once per byte falls behind the wire on a loaded
    // machine, and a gap inside an answer trips the host's per-byte read
    // limit. An answer thus ends exactly when it would on the wire.
    void TakeReadable(std::vector<uint8_t>& out);
    // When something next happens without new input (an answer becomes
    // readable, the camera hears a byte, a partial frame times out).
    std::optional<SimTime> NextEvent();

    // ---- Inspection (hold the lock while other threads use the port) ----
    std::unique_lock<std::mutex> Lock() { return std::unique_lock(m_mutex); }
    SimCamera& Camera() { return *m_camera; }
    Clock& GetClock() { return *m_clock; }
    // Seconds of wire time for `bytes` bytes at `baud`.
    static SimTime WireTime(size_t bytes, uint32_t baud) {
        return ByteTime(baud) * static_cast<int64_t>(bytes);
    }

private:
    struct InByte {
        uint8_t value;
        SimTime at;        // when its stop bit reaches the camera
        uint32_t hostBaud; // the rate it was sent at
    };
    struct OutByte {
        uint8_t value;
        SimTime at;      // when the host can read it
        uint64_t answer; // the answer it belongs to
    };

    void Advance(SimTime now);
    void Emit(const std::vector<uint8_t>& bytes, SimTime t, uint32_t cameraBaud);
    std::optional<SimTime> NextEventLocked(bool wholeAnswers) const;
    // When the last byte of the answer that m_out's first byte belongs to is readable.
    SimTime FrontAnswerEnd() const;
    bool Pulled() const;
    SimTime Due(SimTime start, SimTime& lineFree, uint32_t baud) const;

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::unique_ptr<SimCamera> m_camera;
    std::shared_ptr<Clock> m_clock;
    std::deque<InByte> m_in;
    std::deque<OutByte> m_out;
    uint64_t m_answers = 0;
    SimTime m_hostLineFree{0};
    SimTime m_cameraLineFree{0};
    uint32_t m_hostBaud = 9600;
    bool m_wireTime = false;
};

} // namespace tessel::sim
