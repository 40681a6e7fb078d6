/*
 * Answers the core's operator questions with no person present. Messages and questions become
 * single lines prefixed "tessel-cli: ", written to standard error or to a sink. The --yes flag
 * alone decides Ask and Choose, and each "no" is counted until TakeRefusals reads and resets the
 * count. Between BeginCapture and EndCapture, Inform messages and the error reports Choose meets
 * are stored instead of printed.
 */
#include "cli/CliOperator.h"

#include "cli/Progress.h"

#include <cstdio>
#include <utility>

namespace tessel::cli {

namespace {
constexpr const char* kDisableErrorChecking = "Disable Error Checking";
}

// Trace: "A\r\n  B\tC" gives "A; B C", and "Note:\nX" gives "Note: X".
std::string CliOperator::OneLine(const std::string& text) {
    std::string out;
    bool pendingBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // A break before any text is dropped, and a run of breaks counts as one.
            pendingBreak = !out.empty();
            continue;
        }
        if (pendingBreak) {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
            // No ';' is added after a colon or semicolon, which already separate.
            if (!out.empty() && out.back() != ':' && out.back() != ';') out += ';';
            out += ' ';
            pendingBreak = false;
            // Blanks that follow a break are skipped, since the separator already ends in one.
            if (c == ' ' || c == '\t') continue;
        }
        if ((c == ' ' || c == '\t') && !out.empty() && out.back() == ' ') continue;
        out += (c == '\t') ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void CliOperator::print(const std::string& line) const {
    // The sink gets the prefixed line and the progress line is left as it is.
    if (m_sink) return m_sink("tessel-cli: " + line);
    ClearProgressLine();
    std::fprintf(stderr, "tessel-cli: %s\n", line.c_str());
    std::fflush(stderr);
}

void CliOperator::Inform(const std::string& text, const std::string& title, Icon icon) {
    if (m_capturing) {
        m_captured.push_back({text, title, icon});
        return;
    }
    print(OneLine(text));
}

bool CliOperator::Ask(const std::string& text, const std::string&) {
    if (m_yes) {
        print(OneLine(text) + " -> yes (--yes)");
        return true;
    }
    // Each refusal is counted so the command can end "not permitted" after TakeRefusals.
    ++m_refusals;
    print(OneLine(text) + " -> no (give --yes to agree)");
    return false;
}

int CliOperator::Choose(const std::string& text, const std::vector<std::string>& buttons, int cancelIndex,
                        const std::string& title) {
    auto isSafe = [&](int i) {
        return i >= 0 && i < static_cast<int>(buttons.size()) && buttons[i] != kDisableErrorChecking;
    };
    // With --yes the first button is taken, otherwise the cancel index.
    int choice = m_yes ? 0 : cancelIndex;
    // An index out of range, or the error-checking button, is answered 0 and handled as a report.
    // Example: buttons {"OK"}, cancelIndex -1, no --yes gives 0, printed without an arrow and not
    // counted.
    if (!isSafe(choice)) {
        // An error report: acknowledging it is the only answer.
        choice = 0;
        if (m_capturing) {
            m_captured.push_back({text, title, Icon::Error});
            return choice;
        }
        print(OneLine(text));
        return choice;
    }
    // Only a real question answered without --yes counts as a refusal.
    if (!m_yes) ++m_refusals;
    const std::string answer =
        choice >= 0 && choice < static_cast<int>(buttons.size()) ? buttons[choice] : "";
    print(OneLine(text) + " -> " + answer + (m_yes ? " (--yes)" : " (give --yes to go on)"));
    return choice;
}

std::optional<std::string> CliOperator::ChooseFile(bool, const std::string&, const std::string&,
                                                   const std::string&) {
    return std::nullopt; // files are named on the command line
}

void CliOperator::BeginCapture() {
    m_capturing = true;
    m_captured.clear();
}

std::vector<CliOperator::Message> CliOperator::EndCapture() {
    m_capturing = false;
    // Empties the stored list so the next capture starts clean.
    return std::exchange(m_captured, {});
}

int CliOperator::TakeRefusals() {
    // Returns the count and resets it to zero.
    return std::exchange(m_refusals, 0);
}

} // namespace tessel::cli
