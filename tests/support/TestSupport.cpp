/*
 * TempDataHome points XDG_DATA_HOME at its temporary folder and restores the earlier value, or
 * unsets it, when destroyed. ScriptedOperator logs every prompt together with the window current
 * at that moment and answers from three first-in-first-out queues. When a queue is empty it
 * answers no, the cancel index, or no file. BinDir and ReadAll are small file helpers.
 */
#include "tests/support/TestSupport.h"

#include "base/Profile.h"

#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tessel::test {

TempDataHome::TempDataHome() {
    // Whether the variable existed is kept apart from its value, so an unset variable is unset
    // again and not set to an empty string.
    if (const char* prev = std::getenv("XDG_DATA_HOME")) {
        m_hadPrevious = true;
        m_previous = prev;
    }
    ::setenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit().constData(), 1);
}

TempDataHome::~TempDataHome() {
    if (m_hadPrevious)
        ::setenv("XDG_DATA_HOME", m_previous.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

std::string TempDataHome::Path() const {
    return m_dir.path().toStdString();
}
std::string TempDataHome::UserFolder() const {
    return Path() + "/Norvex/Tessel/";
}
std::string TempDataHome::IniPath() const {
    return UserFolder() + "Tessel.ini";
}

// Returning the previous window lets a caller restore it once a nested window is done.
QWidget* ScriptedOperator::SetWindow(QWidget* window) {
    QWidget* previous = m_window;
    m_window = window;
    return previous;
}

void ScriptedOperator::Inform(const std::string& text, const std::string&, Icon) {
    m_log.push_back({Entry::Inform, text, m_window});
}

bool ScriptedOperator::Ask(const std::string& text, const std::string&) {
    m_log.push_back({Entry::Ask, text, m_window});
    // A question with no scripted answer is still logged and gets false.
    if (m_asks.empty()) return false;
    bool a = m_asks.front();
    m_asks.pop_front();
    return a;
}

int ScriptedOperator::Choose(const std::string& text, const std::vector<std::string>&, int cancelIndex,
                             const std::string&) {
    m_log.push_back({Entry::Choose, text, m_window});
    if (m_chooses.empty()) return cancelIndex;
    int a = m_chooses.front();
    m_chooses.pop_front();
    return a;
}

std::optional<std::string> ScriptedOperator::ChooseFile(bool, const std::string& title, const std::string&,
                                                        const std::string&) {
    m_log.push_back({Entry::ChooseFile, title, m_window});
    if (m_files.empty()) return std::nullopt;
    auto f = m_files.front();
    m_files.pop_front();
    return f;
}

std::vector<std::string> ScriptedOperator::Texts() const {
    std::vector<std::string> t;
    for (const auto& e : m_log) t.push_back(e.text);
    return t;
}

size_t ScriptedOperator::Count(const std::string& fragment) const {
    size_t n = 0;
    for (const auto& e : m_log)
        if (e.text.find(fragment) != std::string::npos) ++n;
    return n;
}

std::string BinDir() {
    std::error_code ec;
    // This reads the Linux /proc link to the running executable; if the link cannot be read, it
    // falls back to ".".
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string ReadAll(const std::string& path) {
    // A file that cannot be opened leaves nothing to copy, so the result is an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tessel::test
