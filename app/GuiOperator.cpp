/*
 * Answers the Operator calls with modal Qt message boxes, file dialogs and CDlgErr, all parented
 * by MessageParent. The window set with SetWindow comes before the parent. Both are QPointers, so
 * a destroyed window reads as null and is passed over.
 */
#include "app/GuiOperator.h"

#include "app/DlgErr.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tessel {

namespace {
QString q(const std::string& s) {
    return QString::fromUtf8(s.c_str());
}
} // namespace

QWidget* GuiOperator::SetWindow(QWidget* window) {
    QWidget* previous = m_window;
    m_window = window;
    return previous;
}

QWidget* GuiOperator::MessageParent() const {
    if (m_window) return m_window;
    QWidget* active = QApplication::activeWindow();
    // Walks up from the active window through its parents. If the main parent is met, the active
    // window is used, for instance an option dialog whose parent is the main window.
    for (QWidget* w = active; w && m_parent; w = w->parentWidget())
        if (w == m_parent) return active;
    return m_parent;
}

void GuiOperator::Inform(const std::string& text, const std::string& title, Icon icon) {
    QMessageBox::Icon i = icon == Icon::Error     ? QMessageBox::Critical
                          : icon == Icon::Warning ? QMessageBox::Warning
                                                  : QMessageBox::Information;
    QMessageBox box(i, q(title), q(text), QMessageBox::Ok, MessageParent());
    box.exec();
}

bool GuiOperator::Ask(const std::string& text, const std::string& title) {
    return QMessageBox::question(MessageParent(), q(title), q(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

int GuiOperator::Choose(const std::string& text, const std::vector<std::string>& buttons, int cancelIndex,
                        const std::string& title) {
    if (title == kErrorMessageTitle && buttons.size() == 2) {
        CDlgErr dlg(q(text), MessageParent());
        // Any ending but OK, including Disable Error Checking or closing the window, answers 1.
        return dlg.exec() == CDlgErr::Ok ? 0 : 1;
    }
    QMessageBox box(QMessageBox::Question, q(title), q(text), QMessageBox::NoButton, MessageParent());
    std::vector<QAbstractButton*> added;
    for (const auto& b : buttons) added.push_back(box.addButton(q(b), QMessageBox::ActionRole));
    box.exec();
    // Returns the index of the clicked added button; closing the box without one returns
    // cancelIndex.
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i]) return static_cast<int>(i);
    return cancelIndex;
}

std::optional<std::string> GuiOperator::ChooseFile(bool save, const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& suggestedName) {
    QString f = save ? QFileDialog::getSaveFileName(MessageParent(), q(title), q(suggestedName), q(filter))
                     : QFileDialog::getOpenFileName(MessageParent(), q(title), q(suggestedName), q(filter));
    // An empty name means the dialog was cancelled.
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
}

} // namespace tessel
