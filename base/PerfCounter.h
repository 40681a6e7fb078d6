// Scope timer: "+PerfCounter[tid] "text"" on creation, "-PerfCounter..." and
// "=PerfCounter...: <ms>ms" when stopped, on the debug-output channel, indented
// by one tab per timer already open in the process. The lines are written only
// while timing lines are switched on (the program does so at debug level 1 and
// more); the timer measures and nests either way.
#pragma once

#include <chrono>
#include <string>

namespace tessel {

class PerfCounter {
public:
    // The text is "%s:%d %s": function, line, tag.
    PerfCounter(const char* function, int line, const char* tag);
    ~PerfCounter();
    PerfCounter(const PerfCounter&) = delete;
    PerfCounter& operator=(const PerfCounter&) = delete;

    // Ends the measurement early; returns the elapsed milliseconds.
    double Stop();
    static int Nesting();
    // Process-wide; off until switched on.
    static void SetLinesEnabled(bool on);
    static bool LinesEnabled();

private:
    std::string m_text;
    unsigned m_threadId = 0;
    std::chrono::steady_clock::time_point m_start;
    bool m_running = true;
};

} // namespace tessel

#define TESSEL_PERF_CAT2(a, b) a##b
#define TESSEL_PERF_CAT(a, b) TESSEL_PERF_CAT2(a, b)
#define TESSEL_PERF(tag)                                                                                     \
    ::tessel::PerfCounter TESSEL_PERF_CAT(perfCounter_, __LINE__)(__func__, __LINE__, (tag))
