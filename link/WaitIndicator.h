// The wait indicator as the link sees it: long operations (register files,
// writing all registers) start it with a text and stop it at their end, also
// when they fail. While a blocking wait runs (post-write delays, serial reads
// on a COM port), the link calls KeepAlive() about every kKeepAlivePeriod so
// that the GUI can advance and repaint its indicator without an event loop.
#pragma once

#include <chrono>
#include <string>

namespace tessel {

class WaitIndicator {
public:
    static constexpr std::chrono::milliseconds kKeepAlivePeriod{30};

    virtual ~WaitIndicator() = default;
    virtual void Start(const std::string& text) = 0;
    virtual void Stop() = 0;
    virtual void KeepAlive() = 0;
};

// Does nothing; the link's default.
class NullWaitIndicator final : public WaitIndicator {
public:
    void Start(const std::string&) override {}
    void Stop() override {}
    void KeepAlive() override {}
};
WaitIndicator& NullWaitIndicatorInstance();

// Starts an indicator and stops it when the scope ends.
class WaitScope {
public:
    WaitScope(WaitIndicator& indicator, const std::string& text) : m_indicator(indicator) {
        m_indicator.Start(text);
    }
    ~WaitScope() { m_indicator.Stop(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    WaitIndicator& m_indicator;
};

} // namespace tessel
