// The progress bar of long transfers: drawn on standard error, one line
// redrawn in place, only when standard error is a terminal.
#pragma once

#include <string>

namespace tessel::cli {

class ProgressBar {
public:
    ProgressBar();
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool Shown() const { return m_enabled; }
    // Redraws when something changed; `text` follows the bar ("12.50KB/44.50KB").
    void Update(int minimum, int maximum, int position, const std::string& text);
    // Takes the bar off its line, so that other output can go there; the next
    // Update draws it again.
    void Clear();
    // Ends the bar's line (nothing when nothing was drawn).
    void Finish();

    // The line as drawn, without the carriage return: a bar of `width` cells and the percentage.
    static std::string Render(int minimum, int maximum, int position, const std::string& text,
                              int width = 30);

private:
    bool m_enabled;
    bool m_drawn = false;
    std::string m_last;
};

// Takes the bar that is drawn now, if any, off its line: messages written to
// standard error go on a line of their own.
void ClearProgressLine();
// No bar is drawn from now on (the --all runner: many transfers share one terminal).
void DisableProgressBars();

} // namespace tessel::cli
