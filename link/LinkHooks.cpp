/*
 * Provides the shared default instances: a LinkClock backed by the steady clock that sleeps the
 * calling thread, and the NullWaitIndicator. Each is a function-local static, created on the first
 * call and shared by every caller.
 */
#include "link/LinkClock.h"
#include "link/WaitIndicator.h"

#include <thread>

namespace tessel {

std::chrono::steady_clock::time_point SteadyLinkClock::Now() const {
    return std::chrono::steady_clock::now();
}

void SteadyLinkClock::SleepFor(Milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

LinkClock& DefaultLinkClock() {
    static SteadyLinkClock clock;
    return clock;
}

WaitIndicator& NullWaitIndicatorInstance() {
    static NullWaitIndicator indicator;
    return indicator;
}

} // namespace tessel
