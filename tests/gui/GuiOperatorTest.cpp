// The operator with real windows: which window each message box opens over.
#include "app/GuiOperator.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tessel;

namespace {

// Runs `ask` and reports the parent of the modal window it opened (which is
// then closed).
QWidget* parentOfModal(const std::function<void()>& ask) {
    QWidget* parent = nullptr;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen) return;
        seen = true;
        parent = modal->parentWidget();
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
    });
    poll.start(10);
    ask();
    EXPECT_TRUE(seen);
    return parent;
}

class GuiOperatorTest : public ::testing::Test {
protected:
    QWidget main;
    QDialog dialog{&main, Qt::Tool}; // an option dialog: a window of its own
    GuiOperator op{&main};
    const std::function<void()> asks[4] = {
        [this] { op.Inform("text", "Tessel", Icon::Warning); },
        [this] { op.Ask("question?", "Tessel"); },
        [this] {
            op.Choose("which?", {"One", "Two", "Three"}, 2, "Tessel");
        },
        [this] {
            op.Choose("refused", {"OK", "Disable Error Checking"}, 1, kErrorMessageTitle);
        },
    };
};

} // namespace

// A window named through the operator interface is the parent of every kind
// of message until the scope ends.
TEST_F(GuiOperatorTest, NamedWindowIsTheParent) {
    for (size_t i = 0; i < std::size(asks); ++i) {
        {
            OperatorWindow over(op, &dialog);
            EXPECT_EQ(parentOfModal(asks[i]), &dialog) << i;
            {
                OperatorWindow inner(op, &main);
                EXPECT_EQ(op.MessageParent(), &main);
            }
            EXPECT_EQ(op.MessageParent(), &dialog); // the outer scope's again
        }
        EXPECT_EQ(parentOfModal(asks[i]), &main) << i;
    }
}

// Without a name, the window the operator works in (the active one, when it
// belongs to the program's main window) is the parent.
TEST_F(GuiOperatorTest, ActiveDialogIsTheParent) {
    main.show();
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(op.MessageParent(), &dialog);
    EXPECT_EQ(parentOfModal(asks[0]), &dialog);
    // A window of another owner is not used.
    QWidget stranger;
    stranger.show();
    stranger.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stranger));
    EXPECT_EQ(op.MessageParent(), &main);
}
