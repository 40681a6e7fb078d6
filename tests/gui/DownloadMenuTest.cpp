// The main window's "Download Terminal" and "DPM" menu items: each opens its
// window modally; while the Download Terminal is open the option dialogs are
// disabled and status polling sends nothing.
#include "app/Tessel_5Dlg.h"
#include "sim/SimBank.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestSupport.h"
#include "transfer/DlgDPM.h"
#include "transfer/DlgDownloadTerminal.h"

#include <QComboBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tessel;

namespace {

class DownloadMenu : public ::testing::Test {
protected:
    // The simulated bank is shared by the whole process, so it is reset and given the fake clock
    // before the window is built on its port 0.
    void SetUp() override {
        bank().Reset();
        bank().UseFakeClock();
        w = std::make_unique<CTessel_5Dlg>();
        w->SetOperator(&op);
        w->SetPortChooser([](CTessel_5Dlg&) { return test::SimulatedPort(0); });
        ASSERT_TRUE(w->OnInitDialog());
    }
    // The window is destroyed before the shared bank is reset for the next test.
    void TearDown() override {
        w.reset();
        bank().Reset();
    }
    static sim::SimBank& bank() { return sim::SimBank::Process(); }
    // Runs `act` once a window of type W is shown (inside its modal loop);
    // the window is closed afterwards whatever `act` found.
    template <typename W, typename F>
    void whenShown(F act) {
        // OnCommand opens the window modally and returns only when it closes. The checks therefore
        // run from a timer inside that modal loop, polling every 5 ms until the window exists and
        // is visible.
        auto* poll = new QTimer(w.get());
        QObject::connect(poll, &QTimer::timeout, w.get(), [this, poll, act] {
            W* dlg = w->findChild<W*>();
            if (!dlg || !dlg->isVisible()) return;
            // The timer is stopped and deleted before act runs, so act runs only once. reject then
            // closes the window and lets OnCommand return.
            poll->stop();
            poll->deleteLater();
            act(*dlg);
            dlg->reject();
        });
        poll->start(5);
    }
    std::vector<COptionDialog*> dialogs() const {
        std::vector<COptionDialog*> all;
        // Only dialog ids that have a dialog are collected.
        for (size_t i = 0; i < kDialogCount; ++i)
            if (COptionDialog* d = w->Dialog(static_cast<DialogId>(i))) all.push_back(d);
        return all;
    }

    test::TempDataHome home;
    test::ScriptedOperator op;
    std::unique_ptr<CTessel_5Dlg> w;
};

TEST_F(DownloadMenu, DownloadTerminalHoldsPollingAndTheDialogs) {
    // This guards the loops below against passing on an empty list.
    ASSERT_FALSE(dialogs().empty());
    bool seen = false;
    whenShown<CDlgDownloadTerminal>([&](CDlgDownloadTerminal& dlg) {
        seen = true;
        EXPECT_TRUE(dlg.isModal());
        EXPECT_GT(dlg.FileTypeList()->count(), 0);
        for (COptionDialog* d : dialogs()) EXPECT_FALSE(d->isEnabled()) << d->ClassName().toStdString();
        // While the terminal is open, ticks of both polling timers must leave the transaction
        // count unchanged.
        const uint64_t sent = w->Link().TransactionCount();
        w->OnTimer(kTimerFrameTime);
        w->OnTimer(kTimerTemperature);
        EXPECT_EQ(w->Link().TransactionCount(), sent);
    });
    w->OnCommand(cmd::DownloadTerminal);
    EXPECT_TRUE(seen);
    // Once the terminal closes it is destroyed, the dialogs are enabled again, and a single
    // frame-time tick sends a transaction.
    EXPECT_EQ(w->findChild<CDlgDownloadTerminal*>(), nullptr);
    for (COptionDialog* d : dialogs()) EXPECT_TRUE(d->isEnabled()) << d->ClassName().toStdString();
    const uint64_t sent = w->Link().TransactionCount();
    w->OnTimer(kTimerFrameTime);
    EXPECT_GT(w->Link().TransactionCount(), sent);
}

TEST_F(DownloadMenu, DpmReadsTheMapInItsWindow) {
    std::vector<uint8_t>& flash = bank().Camera(0).ParamFlash().Bytes();
    const uint8_t word[] = {0xC0, 0x05, 0x00, 0x0A, 0, 0, 0, 0};
    // The window reads the eight bytes placed in camera 0's parameter flash, and the test expects
    // two list rows from them.
    std::copy(std::begin(word), std::end(word), flash.begin() + 0x50000);
    // rows starts at -1 so that a window that never shows fails the check.
    int rows = -1;
    whenShown<CDlgDPM>([&](CDlgDPM& dlg) {
        EXPECT_TRUE(dlg.isModal());
        rows = dlg.List()->topLevelItemCount();
    });
    w->OnCommand(cmd::DPM);
    EXPECT_EQ(rows, 2);
}

} // namespace
