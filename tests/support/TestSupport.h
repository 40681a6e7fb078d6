// Helpers for tests: a private per-user folder and a scripted operator.
#pragma once

#include "base/Operator.h"

#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessel::test {

// Points XDG_DATA_HOME at a fresh temporary folder for the lifetime of the
// object, so the per-user folder, profile and log of a test are its own.
class TempDataHome {
public:
    TempDataHome();
    ~TempDataHome();
    std::string Path() const;       // the temporary XDG_DATA_HOME
    std::string UserFolder() const; // <Path>/Norvex/Tessel/
    std::string IniPath() const;    // the profile in the per-user folder

private:
    QTemporaryDir m_dir;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Records every text it is shown and answers from a script; an unscripted
// question gets "no", the cancel button, or no file.
class ScriptedOperator : public Operator {
public:
    struct Entry {
        enum Kind { Inform, Ask, Choose, ChooseFile } kind;
        std::string text;
        QWidget* window = nullptr; // the window named when it was asked
    };

    void Inform(const std::string& text, const std::string& title, Icon icon) override;
    bool Ask(const std::string& text, const std::string& title) override;
    int Choose(const std::string& text, const std::vector<std::string>& buttons, int cancelIndex,
               const std::string& title) override;
    std::optional<std::string> ChooseFile(bool save, const std::string& title, const std::string& filter,
                                          const std::string& suggestedName) override;
    QWidget* SetWindow(QWidget* window) override;

    void AnswerAsk(bool yes) { m_asks.push_back(yes); }
    void AnswerChoose(int index) { m_chooses.push_back(index); }
    void AnswerFile(std::optional<std::string> file) { m_files.push_back(std::move(file)); }

    const std::vector<Entry>& Log() const { return m_log; }
    std::vector<std::string> Texts() const;
    // How many entries contain `fragment`.
    size_t Count(const std::string& fragment) const;
    void Clear() { m_log.clear(); }

private:
    std::vector<Entry> m_log;
    QWidget* m_window = nullptr;
    std::deque<bool> m_asks;
    std::deque<int> m_chooses;
    std::deque<std::optional<std::string>> m_files;
};

// A scripted operator whose messages run a piece of the program, as a message
// box's event loop runs the main window's timers.
class ReentrantOperator : public ScriptedOperator {
public:
    std::function<void()> onInform;
    void Inform(const std::string& text, const std::string& title, Icon icon) override {
        ScriptedOperator::Inform(text, title, icon);
        if (onInform) onInform();
    }
};

// Folder of the running test executable (where the build puts everything).
std::string BinDir();

// The whole content of a file; empty when it cannot be read.
std::string ReadAll(const std::string& path);

} // namespace tessel::test
