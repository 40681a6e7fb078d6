// The operator interface with real windows: message boxes, file dialogs and
// the error dialog.
#pragma once

#include "base/Operator.h"

#include <QPointer>
#include <QWidget>

namespace tessel {

// The title of the refusal question that the error dialog answers.
inline constexpr const char* kErrorMessageTitle = "Error Message";

class GuiOperator : public Operator {
public:
    explicit GuiOperator(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    QWidget* SetWindow(QWidget* window) override;
    // The parent of the next message box: the window named with SetWindow;
    // else the active window when it is the parent or one of its windows (an
    // option dialog the operator works in); else the parent.
    QWidget* MessageParent() const;

    void Inform(const std::string& text, const std::string& title, Icon icon) override;
    bool Ask(const std::string& text, const std::string& title) override;
    // With the title "Error Message" and two buttons the error dialog answers.
    int Choose(const std::string& text, const std::vector<std::string>& buttons, int cancelIndex,
               const std::string& title) override;
    std::optional<std::string> ChooseFile(bool save, const std::string& title, const std::string& filter,
                                          const std::string& suggestedName) override;

private:
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_window;
};

} // namespace tessel
