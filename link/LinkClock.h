// Time for the camera link: the post-write delays of the register protocol
// sleep through a LinkClock, so tests can give the link a fake clock and check
// the waits without waiting.
#pragma once

#include <chrono>

namespace tessel {

class LinkClock {
public:
    using Milliseconds = std::chrono::milliseconds;
    virtual ~LinkClock() = default;
    virtual std::chrono::steady_clock::time_point Now() const = 0;
    virtual void SleepFor(Milliseconds duration) = 0;
};

// The real clock (stateless; one instance serves every link).
class SteadyLinkClock final : public LinkClock {
public:
    std::chrono::steady_clock::time_point Now() const override;
    void SleepFor(Milliseconds duration) override;
};
LinkClock& DefaultLinkClock();

} // namespace tessel
