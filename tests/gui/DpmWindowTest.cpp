// The Defect Pixel Map window on the simulated camera: the list it shows, the
// switch to hot pixels, saving, and a read that fails.
#include "transfer/DlgDPM.h"

#include "tests/transfer/TransferSim.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

std::vector<std::vector<QString>> Rows(const QTreeWidget* list) {
    std::vector<std::vector<QString>> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back({item->text(0), item->text(1), item->text(2)});
    }
    return rows;
}

TEST(DpmWindow, ListsSwitchesAndSaves) {
    TransferSim sim;
    sim.PutParamWords(0x50000, {0xC005000A, 0});
    sim.PutParamWords(0x50200, {0x40070003, 0x80070004, 0});
    CDlgDPM dlg(sim.Link(), sim.Op());
    dlg.SetHooks(sim.Hooks());
    ASSERT_EQ(dlg.List()->headerItem()->text(1), "X ");
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.DeadButton()->isChecked());
    using R = std::vector<std::vector<QString>>;
    EXPECT_EQ(Rows(dlg.List()), (R{{"1", "5", "10"}, {"2", "6", "10"}}));
    EXPECT_EQ(dlg.StatusLabel()->text(), "2 dead pixels");

    sim.Op().AnswerFile(sim.Folder() + "/dead"); // no extension typed
    dlg.SaveButton()->click();
    EXPECT_EQ(ReadFileText(sim.Folder() + "/dead.dpm"), ":Table\r\n5,10\r\n6,10\r\n");

    dlg.HotButton()->click();
    EXPECT_EQ(dlg.Kind(), PixelMapKind::Hot);
    EXPECT_EQ(Rows(dlg.List()), (R{{"1", "7", "3"}, {"2", "8", "4"}}));
    sim.Op().AnswerFile(sim.Folder() + "/hot.hpm");
    dlg.OnSaveToFile();
    EXPECT_EQ(ReadFileText(sim.Folder() + "/hot.hpm"), ":Table\r\n7,3\r\n8,4\r\n");

    // A file that cannot be written is reported.
    sim.Op().AnswerFile(sim.Folder() + "/no/such/folder/x.hpm");
    dlg.OnSaveToFile();
    EXPECT_EQ(sim.Op().Count("Cannot write <"), 1u);
    // Cancelled file choice: nothing.
    dlg.OnSaveToFile();
    EXPECT_EQ(sim.Op().Log().size(), 5u)
        << testing::PrintToString(sim.Op().Texts()); // four file choices, one message
}

TEST(DpmWindow, FailedReadIsShown) {
    TransferSim sim;
    sim.PutParamWords(0x50000, {0xC005000A, 0});
    sim.Bank().Apply("fault 0 = silent");
    CDlgDPM dlg(sim.Link(), sim.Op());
    dlg.SetHooks(sim.Hooks());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(dlg.LastRead().Ok());
    EXPECT_TRUE(dlg.StatusLabel()->text().startsWith("The read stopped"))
        << dlg.StatusLabel()->text().toStdString();
    // Part of a map would pass for the whole one in a file.
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
    sim.Bank().Apply("fault 0 = none");
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.LastRead().Ok());
    EXPECT_TRUE(dlg.SaveButton()->isEnabled());
}

} // namespace
} // namespace tessel::test
