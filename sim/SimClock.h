// Time for the simulated camera: a steady clock for real runs and a fake one
// that tests move by hand. All simulated time is nanoseconds since the clock's
// own epoch.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tessel::sim {

using SimTime = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    virtual SimTime Now() const = 0;
    // Blocks until Now() >= t. The fake clock jumps there instead of waiting,
    // so a read time-out in a test costs no wall time.
    virtual void SleepUntil(SimTime t) = 0;
    // True for a clock whose time only moves when told (or when slept on).
    virtual bool IsVirtual() const { return false; }
};

class SteadyClock final : public Clock {
public:
    SimTime Now() const override;
    // Sleeps close to the deadline and finishes the last few tens of
    // microseconds by yielding, so byte timing at 115200 baud stays exact.
    void SleepUntil(SimTime t) override;
    // The steady clock's value for a simulated time (for condition waits).
    static std::chrono::steady_clock::time_point ToSteady(SimTime t) {
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(t));
    }
};

class FakeClock final : public Clock {
public:
    explicit FakeClock(SimTime start = SimTime(0)) : m_now(start.count()) {}
    SimTime Now() const override { return SimTime(m_now.load()); }
    void SleepUntil(SimTime t) override;
    bool IsVirtual() const override { return true; }
    void Advance(SimTime d) { m_now += d.count(); }
    void Set(SimTime t) { m_now = t.count(); }

private:
    std::atomic<int64_t> m_now;
};

// Time one byte takes on the wire: 10 bits (start, 8 data, stop) at `baud`.
constexpr SimTime ByteTime(uint32_t baud) {
    return baud == 0 ? SimTime(0) : SimTime(10'000'000'000LL / baud);
}

} // namespace tessel::sim
