/*
 * Keeps a stack of wait windows so that nested Start calls stack up. Stop and SetText act on the
 * innermost window and do nothing when the stack is empty.
 */
#include "app/GuiWaitIndicator.h"

namespace tessel {

void GuiWaitIndicator::Start(const std::string& text) {
    m_stack.push_back(std::make_unique<CWaitGUIThread>(QString::fromStdString(text)));
}

void GuiWaitIndicator::Stop() {
    if (!m_stack.empty()) m_stack.pop_back();
}

void GuiWaitIndicator::SetText(const std::string& text) {
    if (!m_stack.empty()) m_stack.back()->SetText(QString::fromStdString(text));
}

std::string GuiWaitIndicator::Text() const {
    if (m_stack.empty() || !m_stack.back()->Window()) return {};
    return m_stack.back()->Window()->Text().toStdString();
}

} // namespace tessel
