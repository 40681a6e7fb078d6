// The operator interface: every question or message to the person at the
// program goes through one of these, so the core never opens a window itself.
// The GUI answers with message boxes and file dialogs, the command-line tool on
// the terminal, and tests with a script.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget; // a window of the GUI; the core only passes it on

namespace tessel {

enum class Icon { Information, Warning, Error, Question };

class Operator {
public:
    virtual ~Operator() = default;
    // A message the operator acknowledges.
    virtual void Inform(const std::string& text, const std::string& title = "Tessel",
                        Icon icon = Icon::Information) = 0;
    // A yes/no question; true for yes.
    virtual bool Ask(const std::string& text, const std::string& title = "Tessel") = 0;
    // A choice between buttons; returns the index of the button pressed (or
    // `cancelIndex` when the window is closed).
    virtual int Choose(const std::string& text, const std::vector<std::string>& buttons, int cancelIndex,
                       const std::string& title = "Tessel") = 0;
    // A file to open or save; nothing when cancelled. `filter` is "Label (*.ext)".
    virtual std::optional<std::string> ChooseFile(bool save, const std::string& title,
                                                  const std::string& filter,
                                                  const std::string& suggestedName = {}) = 0;
    // Names the window the operator works in: the messages and questions that
    // follow open over it (null: the operator's own choice). Returns the window
    // named before. Operators without windows ignore it.
    virtual QWidget* SetWindow(QWidget* window) {
        (void)window;
        return nullptr;
    }
};

// Names `window` to `op` for the lifetime of the scope, then the one before:
//   OperatorWindow over(op, this); op.Inform(...);
class OperatorWindow {
public:
    OperatorWindow(Operator& op, QWidget* window) : m_op(op), m_previous(op.SetWindow(window)) {}
    ~OperatorWindow() { m_op.SetWindow(m_previous); }
    OperatorWindow(const OperatorWindow&) = delete;
    OperatorWindow& operator=(const OperatorWindow&) = delete;

private:
    Operator& m_op;
    QWidget* m_previous;
};

// Writes messages to the log and answers every question with its default:
// "no", the cancel button, no file. Used where nobody can be asked.
class SilentOperator : public Operator {
public:
    void Inform(const std::string& text, const std::string& title, Icon icon) override;
    bool Ask(const std::string& text, const std::string& title) override;
    int Choose(const std::string& text, const std::vector<std::string>& buttons, int cancelIndex,
               const std::string& title) override;
    std::optional<std::string> ChooseFile(bool save, const std::string& title, const std::string& filter,
                                          const std::string& suggestedName) override;
};

// The process-wide fallback for objects that were given no operator.
Operator& DefaultOperator();

} // namespace tessel
