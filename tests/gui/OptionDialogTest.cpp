// The option dialog framework with a small test dialog: docking, the button
// protocol, and the shapes' writing rules.
#include "dialogs/OptionDialog.h"
#include "controls/DrawButton.h"
#include "controls/SpinEdit.h"
#include "dialogs/ParamControls.h"
#include "model/RegisterBinding.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// Counts camera writes through the write callback.
std::vector<std::pair<std::string, int64_t>>* g_writes = nullptr;
int recordWrite(int, _KivStParam* p) {
    if (g_writes) g_writes->push_back({p->name, p->type == KivParam_Bool ? p->value.b : p->value.i});
    return 0;
}

class Store : public KivParamStorage {
public:
    Store() : KivParamStorage(NextStorageId()) {}
    void AddInt(const std::string& name, int64_t value, int64_t min, int64_t max,
                const std::string& nodePath = {}) {
        _KivStParam p{};
        p.type = KivParam_Int;
        p.access = KivAccess_ReadWrite;
        p.name = name;
        p.defaultValue.i = value;
        p.nMin = min;
        p.nMax = max;
        p.pfnWrite = recordWrite;
        AddParam(&p);
        if (!nodePath.empty()) {
            RegisterBinding b;
            b.SetNodePath(nodePath);
            LinkParamData(name, &b, sizeof b);
        }
    }
};

class TestDialog : public COptionDialog {
public:
    TestDialog(const DialogEnv& env, QWidget* main)
        : COptionDialog(env, "CDlgTest", 1004, main), combo(new QComboBox),
          slider(new QSlider(Qt::Horizontal)), edit(new VuSpinEdit), other(new VuSpinEdit) {
        auto* l = new QVBoxLayout(this);
        l->addWidget(combo);
        l->addWidget(slider);
        l->addWidget(edit);
        l->addWidget(other);
        list = Bind<ParamList>("Mode", combo, ParamList::Writes::Id);
        number = Bind<ParamNumber>("Exposure", edit, slider, ScaleKind::Log10);
        Bind<ParamNumber>("Other", other);
    }
    QComboBox* combo;
    QSlider* slider;
    VuSpinEdit* edit;
    VuSpinEdit* other;
    ParamList* list;
    ParamNumber* number;
};

const char* kDoc = R"(<Camera><G><Mode default="16"><address>0x100</address>
  <val id="0x10">Sixteen</val><val id="010">Eight</val><val id="3">Three</val></Mode></G></Camera>)";

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_writes = &writes;
        store.AddInt("Mode", 16, 0, 100, "Camera/G/Mode");
        store.AddInt("Exposure", 100, 1, 16777215);
        store.AddInt("Other", 5, 0, 10);
        env.storage = &store;
        env.op = &op;
        main.setGeometry(100, 100, 300, 400);
        main.show();
        button = new CDrawButton(1004, "Exposure", QIcon(), &main);
        button->setGeometry(10, 120, 150, 26);
        button->show();
        dialog = std::make_unique<TestDialog>(env, &main);
        dialog->SetMainWindow(&main);
        dialog->SetButton(button);
        dialog->SetAnimationDisabled(true);
        test::ScriptedOperator quiet;
        dialog->SetCameraDefinition(CamDefDocument::LoadText(kDoc, "doc", quiet));
        store.AddParamChangedListener("Mode", dialog.get());
        store.AddParamChangedListener("Exposure", dialog.get());
        dialog->InitControls();
    }
    void TearDown() override { g_writes = nullptr; }

    std::vector<std::pair<std::string, int64_t>> writes;
    Store store;
    test::ScriptedOperator op;
    DialogEnv env;
    QWidget main;
    CDrawButton* button = nullptr;
    std::unique_ptr<TestDialog> dialog;
};

} // namespace

TEST_F(FrameworkTest, ListItemsCarryIdsWithBaseDetection) {
    ASSERT_EQ(dialog->combo->count(), 3);
    EXPECT_EQ(dialog->combo->itemData(0).toLongLong(), 16);
    EXPECT_EQ(dialog->combo->itemData(1).toLongLong(), 8);
    EXPECT_EQ(dialog->combo->currentIndex(), 0); // the stored 16
    dialog->combo->activated(1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (std::pair<std::string, int64_t>{"Mode", 8})); // the id, not the position
    // A change the storage reports moves the selection without writing.
    store.SetParamInt("Mode", 3, false);
    _KivStParam p;
    store.GetParamData("Mode", &p);
    dialog->OnParamChanged(p);
    EXPECT_EQ(dialog->combo->currentIndex(), 2);
    EXPECT_EQ(writes.size(), 1u);
}

TEST_F(FrameworkTest, SliderWritesOnceAtTheEndOfADrag) {
    dialog->show();
    QSlider* s = dialog->slider;
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 723); // trunc(100 log10(16777215)) + 1
    EXPECT_EQ(s->value(), 200);   // log scale of 100
    s->setSliderDown(true);
    for (int pos = 210; pos <= 400; pos += 10) s->setValue(pos);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(dialog->edit->Value(), 10000); // the readout follows the drag
    s->setSliderDown(false);                 // emits sliderReleased
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second, 10000);
    // Positions at the ends clamp to the range.
    s->setValue(0);
    s->setValue(723);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1].second, 1);
    EXPECT_EQ(writes[2].second, 16777215);
}

TEST_F(FrameworkTest, TypedValuesAreRangeChecked) {
    dialog->edit->committed("0");
    EXPECT_EQ(op.Count("You must enter a number between 1 and 16777215"), 1u);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(dialog->edit->Value(), 100); // the old value is back
    dialog->edit->committed("abc");
    EXPECT_EQ(op.Count("You must enter a number between"), 2u);
    dialog->edit->committed("5000");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second, 5000);
    EXPECT_EQ(dialog->slider->value(), 369);
}

TEST_F(FrameworkTest, EnterCommitsTheFieldAndMovesTheFocus) {
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    dialog->other->setFocus();
    QLineEdit* line = dialog->other->findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClicks(line, "7");
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), (std::pair<std::string, int64_t>{"Other", 7}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->other->hasFocus());
}

TEST_F(FrameworkTest, DockingSnapsWithinFifteenPixels) {
    const QPoint dock = dialog->DockedPosition();
    struct Case {
        int dx, dy;
        bool docks;
    } cases[] = {{0, 0, true},    {15, 0, true}, {-15, 0, true}, {16, 0, false},
                 {-16, 0, false}, {0, 26, true}, {0, -26, true}, {0, 27, false}};
    for (const auto& c : cases) {
        QPoint got = dialog->OnWindowPosChanging(dock + QPoint(c.dx, c.dy));
        EXPECT_EQ(dialog->IsDocked(), c.docks) << c.dx << "," << c.dy;
        EXPECT_EQ(got, c.docks ? dock : dock + QPoint(c.dx, c.dy)) << c.dx << "," << c.dy;
    }
}

TEST_F(FrameworkTest, HoverShowsPinKeepsAndCloseUnpins) {
    dialog->hide();
    button->SetHover(true);
    dialog->OnCommand(kCmdMouseEnter, 1004);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->AnimationCalls(), 0); // animation disabled: shown without one
    // Leaving for another button hides it ...
    button->SetHover(false);
    dialog->OnCommand(kCmdMouseEnter, 1005);
    EXPECT_FALSE(dialog->isVisible());
    // ... unless the button is pinned.
    button->SetHover(true);
    dialog->OnCommand(kCmdMouseEnter, 1004);
    button->click();
    EXPECT_TRUE(button->IsPinned());
    dialog->OnCommand(kCmdMouseLeave, 1004);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    EXPECT_FALSE(button->IsPinned());
    // The status icon is never pinned.
    CDrawButton status(kStatusIconId, "", QIcon());
    status.click();
    EXPECT_FALSE(status.IsPinned());
}

TEST_F(FrameworkTest, AnimationRunsWhenEnabled) {
    dialog->hide();
    dialog->SetAnimationDisabled(false);
    button->SetHover(true);
    dialog->OnCommand(kCmdMouseEnter, 1004);
    EXPECT_EQ(dialog->AnimationCalls(), 1);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(FrameworkTest, UnknownParameterLeavesTheControlAlone) {
    QComboBox combo;
    combo.addItem("template");
    auto* list = new ParamList(*dialog, "Missing", &combo, ParamList::Writes::Index);
    list->Init();
    EXPECT_FALSE(list->Known());
    EXPECT_EQ(combo.count(), 1);
    delete list;
}

TEST(SpinEdit, AccelerationTable) {
    struct Case {
        qint64 ms;
        int64_t step;
    } cases[] = {{0, 1}, {1999, 1}, {2000, 10}, {6999, 10}, {7000, 100}, {17000, 1000}, {27000, 10000}};
    for (const auto& c : cases) EXPECT_EQ(VuSpinEdit::AcceleratedStep(c.ms), c.step) << c.ms;
}
