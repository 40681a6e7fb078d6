/*
 * SilentOperator answers without asking anyone. Messages and questions are logged at severity 1.
 * Questions get no, choices get the cancel index and file prompts get nothing. DefaultOperator
 * hands out one shared instance.
 */
#include "base/Operator.h"

#include "base/Log.h"

namespace tessel {

void SilentOperator::Inform(const std::string& text, const std::string& title, Icon) {
    KLOG(1, 0, "[%s] %s", title.c_str(), text.c_str());
}

bool SilentOperator::Ask(const std::string& text, const std::string& title) {
    KLOG(1, 0, "[%s] %s -> No", title.c_str(), text.c_str());
    return false;
}

int SilentOperator::Choose(const std::string& text, const std::vector<std::string>&, int cancelIndex,
                           const std::string& title) {
    KLOG(1, 0, "[%s] %s -> %d", title.c_str(), text.c_str(), cancelIndex);
    return cancelIndex;
}

std::optional<std::string> SilentOperator::ChooseFile(bool, const std::string&, const std::string&,
                                                      const std::string&) {
    return std::nullopt;
}

Operator& DefaultOperator() {
    // Created on the first call and kept until the program exits.
    static SilentOperator silent;
    return silent;
}

} // namespace tessel
