/*
 * Times a scope with the steady clock, from construction to Stop or destruction. A process-wide
 * atomic depth counts the counters running on all threads. Trace lines are tab-indented by that
 * depth and go to the debug output only while lines are enabled.
 */
#include "base/PerfCounter.h"

#include "base/Log.h"

#include <atomic>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessel {
namespace {
std::atomic<int> g_nesting{0};
std::atomic<bool> g_lines{false};

std::string indent(int n) {
    return std::string(static_cast<size_t>(n > 0 ? n : 0), '\t');
}
} // namespace

PerfCounter::PerfCounter(const char* function, int line, const char* tag)
    : m_threadId(static_cast<unsigned>(syscall(SYS_gettid))) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s:%d %s", function, line, tag ? tag : "");
    m_text = buf;
    // The depth before the increment, so an outermost counter gets no indent.
    int depth = g_nesting.fetch_add(1);
    if (LinesEnabled())
        kl::DebugOutput(indent(depth) +
                        kl::KLGetErrorStrW("+PerfCounter[%u] \"%s\"\n", m_threadId, m_text.c_str()));
    // The clock starts after the trace line, so writing it is not timed.
    m_start = std::chrono::steady_clock::now();
}

PerfCounter::~PerfCounter() {
    Stop();
}

double PerfCounter::Stop() {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    // After the first Stop, later calls only return the growing elapsed time, without touching the
    // depth or writing lines.
    if (!m_running) return ms;
    m_running = false;
    // Gives the same depth the opening line used, so its closing lines line up with it.
    int depth = g_nesting.fetch_sub(1) - 1;
    if (!LinesEnabled()) return ms;
    std::string pad = indent(depth);
    kl::DebugOutput(pad + kl::KLGetErrorStrW("-PerfCounter[%u] \"%s\"\n", m_threadId, m_text.c_str()));
    kl::DebugOutput(pad +
                    kl::KLGetErrorStrW("=PerfCounter[%u] \"%s\": %fms\n", m_threadId, m_text.c_str(), ms));
    return ms;
}

int PerfCounter::Nesting() {
    return g_nesting.load();
}

void PerfCounter::SetLinesEnabled(bool on) {
    g_lines.store(on);
}

bool PerfCounter::LinesEnabled() {
    return g_lines.load();
}

} // namespace tessel
