// The wait indicator: shown at once, animated by the keep-alive of blocking
// waits, texts from any thread, nested operations.
#include "app/WaitIndicator.h"
#include "app/GuiWaitIndicator.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace tessel;

// Checks that a CWaitGUIThread is reported as Current only while it exists, and that its window is
// already visible and showing the given text as soon as the constructor returns.
TEST(WaitIndicator, ShownAtOnceAndGoneAtTheEnd) {
    EXPECT_EQ(CWaitGUIThread::Current(), nullptr);
    {
        CWaitGUIThread wait("Reset. Please Wait");
        ASSERT_NE(wait.Window(), nullptr);
        EXPECT_TRUE(wait.Window()->isVisible());
        EXPECT_EQ(wait.Window()->Text(), "Reset. Please Wait");
        EXPECT_EQ(CWaitGUIThread::Current(), &wait);
    }
    EXPECT_EQ(CWaitGUIThread::Current(), nullptr);
    // An empty text keeps the window's own.
    CWaitGUIThread plain;
    EXPECT_EQ(plain.Window()->Text(), "Wait please");
}

// The text is set from a second thread, and the checks run only after KeepAlive on the test
// thread. The test therefore passes whether the window takes the text at once or at the next
// keep-alive.
TEST(WaitIndicator, KeepAliveMovesTheBarAndTakesTextsFromOtherThreads) {
    CWaitGUIThread wait("Write dump to file. Wait please");
    const int before = wait.Window()->Position();
    std::thread other([&] { wait.SetText("Read Defect Pixel Map. Page#3.\\n Wait please"); });
    other.join();
    QThread::msleep(35); // past the keep-alive period
    // KeepAlive is static and takes no indicator, so it acts on the one live CWaitGUIThread, here
    // `wait`.
    CWaitGUIThread::KeepAlive();
    // Only inequality is checked, so a step in either direction passes.
    EXPECT_NE(wait.Window()->Position(), before);
    EXPECT_EQ(wait.Window()->Text(), "Read Defect Pixel Map. Page#3.\\n Wait please");
}

TEST(WaitIndicator, TheBarBouncesBetweenItsEnds) {
    CWaitDlg dlg;
    // The bounds start inverted, so the first position seen replaces both of them.
    int lowest = 100, highest = 0;
    for (int i = 0; i < 100; ++i) {
        dlg.Step();
        lowest = std::min(lowest, dlg.Position());
        highest = std::max(highest, dlg.Position());
    }
    // Both ends must be reached within 100 steps. A bar that only climbed would leave lowest above
    // 0, so this shows that it turns back at the top.
    EXPECT_EQ(highest, 100);
    EXPECT_EQ(lowest, 0);
}

// Start stacks a new operation with its own text, and Stop returns to the text of the one beneath
// it.
TEST(WaitIndicator, NestedOperationsStackForTheLink) {
    GuiWaitIndicator indicator;
    indicator.Start("Reset. Please Wait");
    indicator.Start("Initializing configuration. Wait please");
    EXPECT_EQ(indicator.Text(), "Initializing configuration. Wait please");
    indicator.SetText("Initializing Exposure Dialog. Wait please");
    EXPECT_EQ(indicator.Text(), "Initializing Exposure Dialog. Wait please");
    indicator.Stop();
    EXPECT_EQ(indicator.Text(), "Reset. Please Wait");
    indicator.Stop();
    EXPECT_FALSE(indicator.IsUp());
    indicator.Stop(); // one stop too many does nothing
}
