// The camera link's clock on the simulated camera's fake clock: the link's
// waits move the camera's time, so erase polls, post-write delays and read
// time-outs cost no wall time. Shared by the tests, the fuzz targets and the
// fault soak.
#pragma once

#include "link/LinkClock.h"
#include "sim/SimClock.h"

#include <chrono>

namespace tessel::test {

class SimLinkClock final : public LinkClock {
public:
    explicit SimLinkClock(sim::FakeClock& clock) : m_clock(clock) {}
    std::chrono::steady_clock::time_point Now() const override {
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_clock.Now()));
    }
    void SleepFor(Milliseconds duration) override { m_clock.Advance(duration); }

private:
    sim::FakeClock& m_clock;
};

} // namespace tessel::test
