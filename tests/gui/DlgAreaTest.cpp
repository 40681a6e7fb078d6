// The area piece on its own: titles and state captions per kind, its numbers
// bound to the area's parameters within the owner's limits, and the state
// the operator chooses.
#include "dialogs/DlgArea.h"
#include "controls/SpinEdit.h"
#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// Writes the camera accepted, as name and value in order; SetUp clears it before each AreaPiece
// test.
std::vector<std::pair<std::string, int64_t>> g_sent;
// The camera takes every area value but a width of 333.
int cameraTakes(int, _KivStParam* p) {
    // The nonzero return refuses the write before it is recorded, so a refused width never appears
    // in g_sent.
    if (p->name.starts_with("AOI_Area_Width") && p->value.i == 333) return 5;
    g_sent.push_back({p->name, p->value.i});
    return 0;
}

// A storage holding one area's four numbers, as the catalogue defines them.
class AreaStore : public KivParamStorage {
public:
    // The names take the index as a suffix, so index 7 gives "AOI_Area_X7". The starting area is X
    // 10, Y 20, width 100, height 50; each nMax is the parameter's own limit, which the owner's
    // limits override.
    explicit AreaStore(int index) : KivParamStorage(NextStorageId()) {
        const struct {
            const char* prefix;
            int64_t value, max;
        } numbers[] = {{"AOI_Area_X", 10, 647},
                       {"AOI_Area_Y", 20, 487},
                       {"AOI_Area_Width", 100, 648},
                       {"AOI_Area_Height", 50, 488}};
        for (const auto& n : numbers) {
            _KivStParam p{};
            p.name = n.prefix + std::to_string(index);
            p.defaultValue.i = n.value;
            p.nMax = n.max;
            p.access = KivAccess_ReadWrite;
            p.pfnWrite = cameraTakes;
            AddParam(&p);
        }
    }
};

// An owner with one area of the given kind.
class Owner : public COptionDialog {
public:
    // The limits are minimum width, maximum width, minimum height, maximum height, as
    // FitsItsLimits shows, so this area may span up to 400 columns and 300 rows.
    Owner(const DialogEnv& env, int index, CDlgArea::Kind kind)
        : COptionDialog(env, "CDlgOwner", 1000, nullptr),
          area(new CDlgArea(index, kind, {1, 400, 1, 300}, this)) {
        (new QVBoxLayout(this))->addWidget(area);
        // The area asks the owner to bind each name to its edit, so the numbers become the owner's
        // bindings and InitControls reads them from the store.
        area->BindNumbers(
            [this](std::string name, VuSpinEdit* edit) { return Bind<ParamNumber>(name, edit); });
    }
    CDlgArea* area;
};

class AreaPiece : public ::testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        env.storage = &store;
        env.op = &op;
        owner = std::make_unique<Owner>(env, 7, CDlgArea::Kind::Processing);
        owner->InitControls();
    }
    // Edits come in the order X, Y, Width, Height.
    VuSpinEdit* edit(int i) { return owner->area->Edits()[static_cast<size_t>(i)]; }

    AreaStore store{7};
    test::ScriptedOperator op;
    DialogEnv env;
    std::unique_ptr<Owner> owner;
};

} // namespace

TEST(AreaKinds, TitlesAndStateControls) {
    const struct {
        int index;
        CDlgArea::Kind kind;
        const char* title;
        std::vector<QString> states; // texts of the state controls, mnemonics removed
    } cases[] = {
        {0, CDlgArea::Kind::Master, "Master AOI", {"Enable", "Keep FrameRate"}},
        {3, CDlgArea::Kind::Numbered, "AOI #3", {"Off", "Include", "Exclude"}},
        {6, CDlgArea::Kind::Numbered, "AOI #6", {"Off", "Include", "Exclude"}},
        {7, CDlgArea::Kind::Processing, "Processing AOI", {"Off", "Lookup Table", "Enhancement"}},
    };
    for (const auto& c : cases) {
        CDlgArea area(c.index, c.kind, {});
        EXPECT_EQ(area.title(), c.title);
        EXPECT_EQ(area.Name("EnableAreas_"), "EnableAreas_" + std::to_string(c.index));
        std::vector<QString> texts;
        for (QWidget* w : area.StateControls())
            texts.push_back(qobject_cast<QAbstractButton*>(w)->text().remove('&'));
        EXPECT_EQ(texts, c.states) << c.title;
        EXPECT_EQ(area.KeepFrameRate() != nullptr, c.kind == CDlgArea::Kind::Master);
    }
    // Captions of the owner's choosing.
    CDlgArea own(7, CDlgArea::Kind::Processing, {}, nullptr, {"A", "B", "C"});
    EXPECT_EQ(own.ModeButton(2)->text(), "C");
}

TEST(AreaKinds, ChosenStateIsSignalledShownStateIsNot) {
    CDlgArea numbered(2, CDlgArea::Kind::Numbered, {});
    CDlgArea master(0, CDlgArea::Kind::Master, {});
    // A click reports the area index and the new mode. ShowMode changes only what is displayed and
    // emits nothing.
    QSignalSpy numberedSpy(&numbered, &CDlgArea::modeChosen), masterSpy(&master, &CDlgArea::modeChosen);
    numbered.ShowMode(2);
    master.ShowMode(1);
    EXPECT_EQ(numbered.Mode(), 2);
    EXPECT_EQ(master.Mode(), 1);
    EXPECT_TRUE(numberedSpy.isEmpty());
    EXPECT_TRUE(masterSpy.isEmpty());
    numbered.ModeButton(1)->click();
    master.ModeButton(1)->click(); // unticks Enable
    ASSERT_EQ(numberedSpy.size(), 1);
    EXPECT_EQ(numberedSpy[0], (QList<QVariant>{2, 1}));
    ASSERT_EQ(masterSpy.size(), 1);
    EXPECT_EQ(masterSpy[0], (QList<QVariant>{0, 0}));
    EXPECT_EQ(master.Mode(), 0);
}

TEST(AreaKinds, FitsItsLimits) {
    // Limits allow widths 8 to 320 and heights 4 to 240. Right and bottom edges are exclusive and
    // may not pass 320 or 240. For example, {1, 0, 321, 240} is 320 wide but ends at column 321,
    // so it does not fit.
    CDlgArea area(1, CDlgArea::Kind::Numbered, {8, 320, 4, 240});
    const struct {
        AreaEdges edges;
        bool fits;
    } cases[] = {
        {{0, 0, 320, 240}, true},   {{100, 10, 320, 240}, true}, {{1, 0, 321, 240}, false},
        {{0, 1, 320, 241}, false},  {{0, 0, 7, 240}, false},     {{0, 0, 8, 4}, true},
        {{-1, 0, 100, 100}, false}, {{0, 0, 320, 3}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(area.Fits(c.edges), c.fits)
            << c.edges.left << "," << c.edges.top << " " << c.edges.right << "," << c.edges.bottom;
}

TEST_F(AreaPiece, NumbersAreBoundToTheAreasParameters) {
    const AreaBinding::Numbers& n = owner->area->Numbers();
    EXPECT_EQ(n.x->Name(), "AOI_Area_X7");
    EXPECT_EQ(n.height->Name(), "AOI_Area_Height7");
    // The edges are left, top, right, bottom: 10 + 100 = 110 and 20 + 50 = 70.
    EXPECT_EQ(owner->area->Edges(), (AreaEdges{10, 20, 110, 70}));
    // The ranges follow the owner's limits, not the parameters' own.
    EXPECT_EQ(edit(2)->Maximum(), 400);
    EXPECT_EQ(edit(3)->Maximum(), 300);
    // Emits the commit directly; the width is sent because 10 + 250 stays within 400 columns.
    edit(2)->committed("250");
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0], (std::pair<std::string, int64_t>{"AOI_Area_Width7", 250}));
    owner->area->SetLimits({1, 200, 1, 100});
    EXPECT_EQ(edit(2)->Maximum(), 200);
}

TEST_F(AreaPiece, ValuesBeyondTheLimitsOrRefusedAreRestored) {
    const struct {
        int edit; // X, Y, Width, Height
        const char* typed;
        int64_t shown;
    } cases[] = {
        {2, "391", 100}, // X 10 + 391 leaves the 400 columns
        {0, "301", 10},  // X 301 + width 100 likewise
        {3, "281", 50},  // Y 20 + 281 leaves the 300 rows
        {2, "333", 100}, // the camera refuses it
    };
    for (const auto& c : cases) {
        edit(c.edit)->committed(c.typed);
        EXPECT_EQ(edit(c.edit)->Value(), c.shown) << c.typed;
        // The width parameter itself stays at 100, whether the value was rejected by the limits or
        // refused by the camera.
        EXPECT_EQ(owner->area->Numbers().width->Value(), 100) << c.typed;
    }
    // Values that do not fit are rejected before any write is made. The camera's refusal of 333
    // returns before anything is recorded.
    EXPECT_TRUE(g_sent.empty());
    // 10 + 390 = 400 reaches the last column exactly.
    edit(2)->committed("390"); // just fits
    EXPECT_EQ(g_sent.size(), 1u);
}

TEST(AreaView, OneAreaHighAndTheKeyboardScrollsToTheNextArea) {
    CDlgAreaView view;
    std::vector<CDlgArea*> areas;
    for (int i = 1; i <= 3; ++i) {
        areas.push_back(new CDlgArea(i, CDlgArea::Kind::Numbered, {}));
        view.Add(areas.back());
    }
    view.ShowFirst(2);
    view.show();
    // The window must be active for keyboard focus and Tab presses to reach the areas.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_FALSE(areas[2]->isVisible());
    EXPECT_EQ(view.viewport()->height(), areas[0]->height());
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    // Tab from the first area's last radio enters the second area, which scrolls into view.
    areas[0]->ModeButton(0)->setFocus();
    // At most eight Tab presses are allowed to reach the second area, so the loop cannot run
    // forever.
    for (int i = 0; i < 8 && !areas[1]->isAncestorOf(QApplication::focusWidget()); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(areas[1]->isAncestorOf(QApplication::focusWidget()));
    // The second area has scrolled to the top of the viewport.
    EXPECT_EQ(view.verticalScrollBar()->value(), areas[1]->y());
}
