/*
 * Builds the Error Message dialog: a critical icon beside a wrapped, selectable copy of the
 * message, with OK and Disable Error Checking buttons. The buttons end the dialog with Ok (1) or
 * DisableErrorChecking (2). Closing it any other way gives QDialog's Rejected result (0).
 */
#include "app/DlgErr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessel {

CDlgErr::CDlgErr(const QString& message, QWidget* parent) : QDialog(parent), m_text(new QLabel(message)) {
    setWindowTitle("Error Message");
    setObjectName("CDlgErr");
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    m_text->setObjectName("text1271");
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(300);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    auto* disable = new QPushButton("Disable Error\nChecking");
    disable->setObjectName("disableErrorChecking");
    // done() makes exec() return these values instead of Accepted.
    connect(ok, &QPushButton::clicked, this, [this] { done(Ok); });
    connect(disable, &QPushButton::clicked, this, [this] { done(DisableErrorChecking); });

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(m_text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addSpacing(24);
    buttons->addWidget(disable);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

// Returns the label's text, which is the message given to the constructor.
QString CDlgErr::Message() const {
    return m_text->text();
}

} // namespace tessel
