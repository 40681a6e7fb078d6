#include "sim/SimClock.h"

#include <sys/prctl.h>

#include <thread>

namespace tessel::sim {

SimTime SteadyClock::Now() const {
    return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::SleepUntil(SimTime t) {
    // The kernel lets a sleep end up to its timer slack (50 us) late: ask for
    // the smallest slack once per thread, sleep until shortly before the
    // deadline and yield for the rest.
    thread_local bool precise = prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
    (void)precise;
    constexpr SimTime kMargin = std::chrono::microseconds(30);
    SimTime now = Now();
    if (t - now > kMargin) std::this_thread::sleep_until(ToSteady(t - kMargin));
    while (Now() < t) std::this_thread::yield();
}

void FakeClock::SleepUntil(SimTime t) {
    int64_t want = t.count();
    int64_t cur = m_now.load();
    while (cur < want && !m_now.compare_exchange_weak(cur, want)) {
    }
}

} // namespace tessel::sim
