/*
 * Draws one progress line on standard error. The most recently constructed enabled bar registers
 * itself as the active one, so ClearProgressLine can clear it before messages are written.
 * DisableProgressBars affects only bars constructed after it is called.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace tessel::cli {

namespace {
ProgressBar* g_active = nullptr;       // the bar being drawn
std::atomic<bool> g_barsAllowed{true}; // false while several ports run at once
} // namespace

void DisableProgressBars() {
    g_barsAllowed = false;
}

void ClearProgressLine() {
    if (g_active) g_active->Clear();
}

ProgressBar::ProgressBar() : m_enabled(g_barsAllowed && ::isatty(STDERR_FILENO) == 1) {
    if (m_enabled) g_active = this;
}

ProgressBar::~ProgressBar() {
    Finish();
    if (g_active == this) g_active = nullptr;
}

std::string ProgressBar::Render(int minimum, int maximum, int position, const std::string& text, int width) {
    const double span = maximum > minimum ? double(maximum - minimum) : 0.0;
    const double done = span > 0 ? std::clamp(double(position - minimum) / span, 0.0, 1.0) : 0.0;
    // Example: min 0, max 200, position 50 and width 30 give done 0.25, 8 '#' cells, 22 '.' cells
    // and " 25%".
    const int cells = static_cast<int>(done * width + 0.5);
    std::string line = "[" + std::string(static_cast<size_t>(cells), '#') +
                       std::string(static_cast<size_t>(width - cells), '.') + "]";
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(done * 100 + 0.5));
    line += percent;
    if (!text.empty()) line += "  " + text;
    return line;
}

void ProgressBar::Update(int minimum, int maximum, int position, const std::string& text) {
    if (!m_enabled) return;
    const std::string line = Render(minimum, maximum, position, text);
    // An unchanged line is not rewritten. "\r" returns to the line start, and "\033[K" erases any
    // leftover of a longer earlier line.
    if (m_drawn && line == m_last) return;
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    m_last = line;
    m_drawn = true;
}

void ProgressBar::Clear() {
    if (!m_drawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_drawn = false;
}

void ProgressBar::Finish() {
    if (!m_drawn) return;
    // Unlike Clear, this keeps the last bar visible and moves to a new line.
    std::fputc('\n', stderr);
    std::fflush(stderr);
    m_drawn = false;
}

} // namespace tessel::cli
