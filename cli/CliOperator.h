// The operator of the command line: messages go to standard error, questions
// are answered yes by --yes and no otherwise, and nobody is asked for a file.
#pragma once

#include "base/Operator.h"

#include <functional>
#include <string>
#include <vector>

namespace tessel::cli {

class CliOperator : public Operator {
public:
    struct Message {
        std::string text;
        std::string title;
        Icon icon;
    };

    explicit CliOperator(bool yes) : m_yes(yes) {}

    void Inform(const std::string& text, const std::string& title, Icon icon) override;
    bool Ask(const std::string& text, const std::string& title) override;
    // --yes takes the first button, else the cancel button; never the button
    // that would switch the link's error checking off (the command-line tool
    // always checks, and must not change that setting in the profile).
    int Choose(const std::string& text, const std::vector<std::string>& buttons, int cancelIndex,
               const std::string& title) override;
    std::optional<std::string> ChooseFile(bool save, const std::string& title, const std::string& filter,
                                          const std::string& suggestedName) override;

    // While capturing, messages are kept for the command instead of printed;
    // questions and their answers are always printed.
    void BeginCapture();
    std::vector<Message> EndCapture();
    // Questions answered no since the last call (a command ends "not permitted").
    int TakeRefusals();

    // Printed lines go to `sink` instead of standard error.
    void SetSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

    // A message as one line: line breaks become "; ", runs of blanks one blank.
    static std::string OneLine(const std::string& text);

private:
    void print(const std::string& line) const;

    bool m_yes;
    std::function<void(const std::string&)> m_sink;
    bool m_capturing = false;
    std::vector<Message> m_captured;
    int m_refusals = 0;
};

} // namespace tessel::cli
