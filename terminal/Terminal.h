// The "Command Terminal" window: a console in which the operator types raw
// register frames, named commands and "help", and sees the camera link's
// traffic. It also carries three settings other parts read: "Disable Polling"
// and "Polling Time:" for the main window's status polling, and "Disable
// ErrorChecking" for the link's error reporting.
//
// The window is modeless and owned by the main window, which creates it once
// and shows or hides it with its "Command Terminal" command; the close box
// asks for that command (closeRequested) instead of closing. While the window
// exists the link writes its echo and trace lines into the history.
#pragma once

#include "terminal/TerminalInterpreter.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTextCharFormat;

namespace tessel {

class CCameraLink;

class CTerminal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHistoryLines = 1000;
    // Polling periods offered, in milliseconds.
    static constexpr int kMinPollingTime = 100;
    static constexpr int kMaxPollingTime = 3600000;
    // The layout rule: margins left and right, the input line above the
    // bottom edge, the history between the settings row and the input line.
    static constexpr int kSideMargin = 11;
    static constexpr int kBottomMargin = 10;
    static constexpr int kHistoryTop = 30;
    static constexpr int kVerticalSpace = 45; // history height = height - input height - 45
    // The history's answer to a line that names no command.
    static constexpr const char* kUnknownCommand = "Unknown command ('help' lists the commands)";

    // Loads the three settings and starts taking the link's echo.
    explicit CTerminal(CCameraLink& link, QWidget* owner = nullptr);
    // Writes the error checking setting and stops the link's echo.
    ~CTerminal() override;

    // Appends one entry to the history (CR LF, LF and CR end lines; one
    // closing line break adds no empty line). Only the newest 1000 lines are
    // kept. When the operator placed the caret or a selection somewhere else
    // than at the end, or scrolled the view up, the view and the selection
    // stay where they were.
    virtual void AppendHistory(const std::string& text);
    // "Clear": empties the history (the main window does this on a port switch).
    void OnBnClickedBtClear();
    // The main window's reset: the history is emptied and the command list is
    // built again at the next "help" (another camera has other mnemonics).
    void Reset();
    // Runs the input line as Enter does.
    void RunInput();

    // Settings read by other parts.
    bool PollingDisabled() const;
    int PollingTime() const; // milliseconds
    bool ErrorCheckingDisabled() const;
    // The error dialog's "Disable Error Checking": ticks the box.
    void SetErrorCheckingDisabled(bool disabled);

    CTerminalInterpreter& Interpreter() { return m_interpreter; }
    CCommandRecall& Recall() { return m_recall; }
    QString HistoryText() const;
    int HistoryLineCount() const { return m_lineCount; }

    // The controls, for the main window's tests and the renderer.
    QPlainTextEdit* History() const { return m_history; }
    QLineEdit* Input() const { return m_input; }
    QCheckBox* PollingBox() const { return m_polling; }
    QSpinBox* PollingTimeField() const { return m_pollingTime; }
    QCheckBox* ErrorCheckingBox() const { return m_errorChecking; }
    QPushButton* ClearButton() const { return m_clear; }

signals:
    // The close box: the owner runs its "Command Terminal" command.
    void closeRequested();
    // "Disable Polling" or "Polling Time:" changed: the polling restarts.
    void pollingChanged();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWindow();
    void loadSettings();
    void layoutControls();
    void completeInput();
    void pollingTimeEdited();
    QTextCharFormat lineFormat(const std::string& line, bool typed) const;

    CCameraLink& m_link;
    CTerminalInterpreter m_interpreter;
    CCommandRecall m_recall;
    int m_lineCount = 0;
    int m_appliedPollingTime = 0;
    std::optional<std::string> m_typed; // the line being run

    QWidget* m_bar = nullptr;
    QCheckBox* m_polling = nullptr;
    QLabel* m_pollingLabel = nullptr;
    QSpinBox* m_pollingTime = nullptr;
    QCheckBox* m_errorChecking = nullptr;
    QPushButton* m_clear = nullptr;
    QPlainTextEdit* m_history = nullptr;
    QLineEdit* m_input = nullptr;
};

} // namespace tessel
