// The Download Terminal window on the simulated camera: what it offers, how
// its controls follow the transfer, its timers, and Cancel / close during a
// transfer. The transfer itself is tested in tests/transfer.
#include "transfer/DlgDownloadTerminal.h"

#include "base/Profile.h"
#include "tests/transfer/TransferSim.h"
#include "transfer/Converters.h"
#include "transfer/FlashTransfer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tessel::test {
namespace {

using Dlg = CDlgDownloadTerminal;

std::string LutFile() {
    std::string s = ":Table\r\n";
    // The file holds 4096 lines after the header, with line i mapping i to i % 1024; for example,
    // 1500 maps to 476. The upload test checks that entry.
    for (int i = 0; i < 4096; ++i) s += std::to_string(i) + "," + std::to_string(i % 1024) + "\r\n";
    return s;
}

class DownloadTerminal : public ::testing::Test {
protected:
    void Open(const std::string& model = "mono", int factory = 0) {
        // The window is built on the simulation's link and operator, so it is destroyed before the
        // simulation.
        dlg.reset();
        sim.reset();
        sim = std::make_unique<TransferSim>(model);
        // Factory is written before the window is built. A value above zero shows the Erase and
        // Zero buttons.
        Profile::WriteInt(ini::Communications, "Factory", factory);
        dlg = std::make_unique<Dlg>(sim->Link(), sim->Op());
        dlg->SetHooks(sim->Hooks());
        dlg->OnInitDialog();
    }
    // Fires whichever timer runs until none does.
    void RunTimers(int limit = 5000) {
        // The read-back timer is fired first while it runs. The limit of 5000 ticks turns a
        // transfer that never ends into a failure instead of a hang.
        for (int i = 0; i < limit; ++i) {
            if (dlg->TimerActive(Dlg::kTimerReadBack))
                dlg->OnTimer(Dlg::kTimerReadBack);
            else if (dlg->TimerActive(Dlg::kTimerTransfer))
                dlg->OnTimer(Dlg::kTimerTransfer);
            else
                return;
        }
        FAIL() << "timers still running";
    }
    // The codes are collected in list order, so the expectations check the order as well.
    std::vector<int> OfferedCodes() const {
        std::vector<int> codes;
        for (int i = 0; i < dlg->FileTypeList()->count(); ++i)
            codes.push_back(dlg->FileTypeList()->itemData(i).toInt());
        return codes;
    }

    std::unique_ptr<TransferSim> sim;
    std::unique_ptr<Dlg> dlg;
};

TEST_F(DownloadTerminal, OffersTheCamerasTypesAndFactoryButtons) {
    struct Case {
        const char* model;
        int factory;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"mono", 0, {kTypeDpm, kTypeHpm, kTypeFfc, kTypeLut1, kTypeLut2, kTypeFirmware, kTypeRegisterList}},
        {"sdi", 1, {kTypeDpm, kTypeHpm, kTypeLut1, kTypeLut2, kTypeFirmware, kTypeRegisterList}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Open(c.model, c.factory);
        EXPECT_EQ(OfferedCodes(), c.codes);
        // isVisibleTo is used because the window is never shown here.
        EXPECT_EQ(dlg->EraseButton()->isVisibleTo(dlg.get()), c.factory > 0);
        EXPECT_EQ(dlg->ZeroButton()->isVisibleTo(dlg.get()), c.factory > 0);
        // A type is selected, no path yet: browse, but no Load File.
        EXPECT_TRUE(dlg->BrowseButton()->isEnabled());
        EXPECT_FALSE(dlg->LoadButton()->isEnabled());
        EXPECT_TRUE(dlg->CancelButton()->isEnabled());
        EXPECT_FALSE(dlg->ProgressBar()->isEnabled());
    }
}

TEST_F(DownloadTerminal, TypeChangeKeepsOnlyAMatchingPath) {
    Open();
    // LUT1 and LUT2 accept the same .LUT path, so it survives the switch. DPM does not, so the
    // path is cleared and Load File is disabled.
    ASSERT_TRUE(dlg->SelectFileType(kTypeLut1));
    dlg->SetPath("/data/gamma.LUT");
    EXPECT_TRUE(dlg->LoadButton()->isEnabled());
    ASSERT_TRUE(dlg->SelectFileType(kTypeLut2));
    EXPECT_EQ(dlg->PathEdit()->text(), "/data/gamma.LUT");
    ASSERT_TRUE(dlg->SelectFileType(kTypeDpm));
    EXPECT_TRUE(dlg->PathEdit()->text().isEmpty());
    EXPECT_FALSE(dlg->LoadButton()->isEnabled());
    // Browse for firmware of another camera: refused, path not taken.
    ASSERT_TRUE(dlg->SelectFileType(kTypeFirmware));
    // The operator answers the browse with a file named for another camera model.
    sim->Op().AnswerFile(sim->WriteFile("TKB-X1234M.rpd", std::string(256, '\1')));
    dlg->OnBrowse();
    EXPECT_EQ(sim->Op().Count("Incorrect camera type"), 1u);
    EXPECT_TRUE(dlg->PathEdit()->text().isEmpty());
}

// A LUT upload driven by the window's timers: the controls lock while it
// runs, the progress and the journal follow, all unlock at the end.
TEST_F(DownloadTerminal, UploadFromTheTimers) {
    Open("mono", 1);
    ASSERT_TRUE(dlg->SelectFileType(kTypeLut1));
    sim->Op().AnswerFile(sim->WriteFile("gamma.lut", LutFile()));
    dlg->OnBrowse();
    ASSERT_TRUE(dlg->LoadButton()->isEnabled());
    // Load starts the transfer timer at 30 ms. While it runs, only Cancel and the progress bar
    // stay enabled.
    dlg->OnBnClickedBtLoad();
    EXPECT_TRUE(dlg->TimerActive(Dlg::kTimerTransfer));
    EXPECT_EQ(dlg->TimerInterval(Dlg::kTimerTransfer), 30);
    for (QWidget* w :
         std::initializer_list<QWidget*>{dlg->FileTypeList(), dlg->PathEdit(), dlg->BrowseButton(),
                                         dlg->LoadButton(), dlg->EraseButton(), dlg->ZeroButton()})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(dlg->CancelButton()->isEnabled());
    EXPECT_TRUE(dlg->ProgressBar()->isEnabled());

    // Each tick writes a 64-entry page, and the first tick also erases. After 11 ticks 704 of 4096
    // entries are written, which at four bytes per entry is 2.75KB of 16.00KB.
    for (int i = 0; i < 11; ++i) dlg->OnTimer(Dlg::kTimerTransfer); // the erase with page 1, pages 2 to 11
    EXPECT_EQ(dlg->ProgressBar()->maximum(), 4096);
    EXPECT_EQ(dlg->ProgressBar()->value(), 11 * 64);
    EXPECT_EQ(dlg->ProgressTextEdit()->text(), "2.75KB/16.00KB");
    EXPECT_TRUE(dlg->JournalEdit()->toPlainText().endsWith("Page <11> from <64> written "));

    RunTimers();
    EXPECT_EQ(dlg->Engine().GetOutcome(), CFlashTransfer::Outcome::Completed);
    EXPECT_FALSE(dlg->TimerActive(Dlg::kTimerTransfer));
    EXPECT_EQ(dlg->JournalEdit()->toPlainText(),
              "Erase sectors before programming\nSector# 0x03 erased\nPage <64> from <64> written \nDone!");
    EXPECT_EQ(dlg->ProgressTextEdit()->text(), "16.00KB/16.00KB");
    // After completion the bar is reset to zero, while the text keeps the full size.
    EXPECT_EQ(dlg->ProgressBar()->value(), 0);
    EXPECT_TRUE(dlg->LoadButton()->isEnabled());
    EXPECT_TRUE(dlg->FileTypeList()->isEnabled());
    // The entry is read back as a 4-byte word: entry 1500 holds 1500 % 1024 = 476.
    EXPECT_EQ(sim->ParamWord(0x30000 + 4 * 1500), 1500u % 1024);
}

TEST_F(DownloadTerminal, ReadBackTimerThenTheSlowTransferTimer) {
    Open();
    ASSERT_TRUE(dlg->SelectFileType(kTypeHpm));
    dlg->SetPath(QString::fromStdString(sim->WriteFile("hot.hpm", ":Table\r\n9,9\r\n")));
    dlg->OnBnClickedBtLoad();
    // An HPM load first runs the read-back timer at 30 ms and only then the transfer timer, at 50
    // ms.
    EXPECT_TRUE(dlg->TimerActive(Dlg::kTimerReadBack));
    EXPECT_EQ(dlg->TimerInterval(Dlg::kTimerReadBack), 30);
    EXPECT_FALSE(dlg->TimerActive(Dlg::kTimerTransfer));
    while (dlg->TimerActive(Dlg::kTimerReadBack)) dlg->OnTimer(Dlg::kTimerReadBack);
    EXPECT_TRUE(dlg->TimerActive(Dlg::kTimerTransfer));
    EXPECT_EQ(dlg->TimerInterval(Dlg::kTimerTransfer), 50);
    RunTimers();
    EXPECT_EQ(dlg->Engine().GetOutcome(), CFlashTransfer::Outcome::Completed);
    EXPECT_EQ(sim->ParamWord(0x50200), 0x40090009u);
}

// Cancel stops a running transfer and keeps the window; the next Cancel
// closes it. Closing the window during a transfer cancels it first.
TEST_F(DownloadTerminal, CancelAndCloseDuringATransfer) {
    // The same transfer is stopped once by Cancel and once by closing the window.
    for (const bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose ? "close" : "Cancel");
        Open("mono", 1);
        // Zero starts a transfer, and four ticks put the camera in supervisor mode, so the stop
        // comes mid-transfer.
        dlg->OnBnClickedBtZero();
        EXPECT_EQ(dlg->TimerInterval(Dlg::kTimerTransfer), 30);
        for (int i = 0; i < 4; ++i) dlg->OnTimer(Dlg::kTimerTransfer);
        ASSERT_EQ(sim->Register(flash::kSupervisorMode), flash::kSupervisorCode);
        // The window is shown so that its visibility after Cancel or close can be checked.
        dlg->show();
        if (viaClose) {
            dlg->close();
            EXPECT_FALSE(dlg->isVisible());
        } else {
            // The first Cancel only stops the transfer and re-enables the buttons. The second
            // Cancel closes the window.
            dlg->CancelButton()->click();
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_TRUE(dlg->JournalEdit()->toPlainText().endsWith("Operation aborted."));
            EXPECT_TRUE(dlg->EraseButton()->isEnabled());
            dlg->CancelButton()->click();
            EXPECT_FALSE(dlg->isVisible());
        }
        EXPECT_EQ(dlg->Engine().GetOutcome(), CFlashTransfer::Outcome::Cancelled);
        EXPECT_FALSE(dlg->TimerActive(Dlg::kTimerTransfer));
        // Stopping the transfer also takes the camera out of supervisor mode.
        EXPECT_EQ(sim->Register(flash::kSupervisorMode), 0u);
    }
}

TEST_F(DownloadTerminal, EraseButtonUsesTheSlowTimer) {
    Open("mono", 1);
    // The range is filled first so that the erase has something to clear.
    sim->FillParamFlash(0x50000, 0x60000);
    dlg->EraseButton()->click();
    EXPECT_EQ(dlg->TimerInterval(Dlg::kTimerTransfer), 50);
    RunTimers();
    EXPECT_EQ(dlg->JournalEdit()->toPlainText(),
              "Erase sectors before programming\nSector# 0x05 erased\nDone!");
    // Erased flash reads back as all ones.
    EXPECT_EQ(sim->ParamWord(0x50000), 0xFFFFFFFFu);
}

} // namespace
} // namespace tessel::test
