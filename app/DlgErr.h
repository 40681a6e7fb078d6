// "Error Message": a refused or unanswered camera write before a camera was
// identified, or one that got no answer at all. Offers to switch error
// checking off.
#pragma once

#include <QDialog>

class QLabel;

namespace tessel {

class CDlgErr : public QDialog {
    Q_OBJECT
public:
    enum Result { Ok = 1, DisableErrorChecking = 2 };
    explicit CDlgErr(const QString& message, QWidget* parent = nullptr);
    QString Message() const;

private:
    QLabel* m_text; // 1271
};

} // namespace tessel
