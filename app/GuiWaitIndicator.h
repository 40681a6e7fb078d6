// The link's wait indicator with real windows: Start shows a CWaitGUIThread,
// Stop takes the innermost down, KeepAlive animates it while a wait blocks.
#pragma once

#include "app/WaitIndicator.h"
#include "link/WaitIndicator.h"

#include <memory>
#include <vector>

namespace tessel {

class GuiWaitIndicator final : public WaitIndicator {
public:
    void Start(const std::string& text) override;
    void Stop() override;
    void KeepAlive() override { CWaitGUIThread::KeepAlive(); }
    // Puts a text into the innermost indicator.
    void SetText(const std::string& text);
    bool IsUp() const { return !m_stack.empty(); }
    std::string Text() const;

private:
    std::vector<std::unique_ptr<CWaitGUIThread>> m_stack;
};

} // namespace tessel
