// The option dialog framework with a small test dialog: docking, the button
// protocol, and the shapes' writing rules.
#include "dialogs/OptionDialog.h"
#include "controls/DrawButton.h"
#include "controls/NumericControl.h"
#include "controls/SpinEdit.h"
#include "dialogs/ParamControls.h"
#include "model/RegisterBinding.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// Counts camera writes through the write callback.
std::vector<std::pair<std::string, int64_t>>* g_writes = nullptr;
// Write callback that Store::AddInt gives every parameter: it appends the name and the value (the
// bool member for bool parameters, the int member otherwise) to whatever vector g_writes points
// at, and returns 0 so the write goes ahead. Each fixture points g_writes at its own vector in
// SetUp and clears it in TearDown, so writes made outside a fixture are dropped.
int recordWrite(int, _KivStParam* p) {
    if (g_writes) g_writes->push_back({p->name, p->type == KivParam_Bool ? p->value.b : p->value.i});
    return 0;
}

// Storage with a fresh id from NextStorageId, so fixtures do not share one. AddInt is the only way
// the tests add plain integer parameters: read-write, with a default, limits, the recording write
// callback and an optional check function.
class Store : public KivParamStorage {
public:
    Store() : KivParamStorage(NextStorageId()) {}
    void AddInt(const std::string& name, int64_t value, int64_t min, int64_t max,
                const std::string& nodePath = {}, KivValueFn check = nullptr) {
        _KivStParam p{};
        p.pfnCheck = check;
        p.type = KivParam_Int;
        p.access = KivAccess_ReadWrite;
        p.name = name;
        // The default is the value the controls first show, e.g. "Exposure" at 100 puts its log
        // slider at position 200.
        p.defaultValue.i = value;
        p.nMin = min;
        p.nMax = max;
        p.pfnWrite = recordWrite;
        AddParam(&p);
        // Only "Mode" gets a node path, "Camera/G/Mode", matching the element path in kDoc, so the
        // list bound to it can take its items from the camera definition.
        if (!nodePath.empty()) {
            RegisterBinding b;
            b.SetNodePath(nodePath);
            LinkParamData(name, &b, sizeof b);
        }
    }
};

// Dialog id 1004 matches the draw button the fixture creates and the id passed with the
// mouse-enter commands, which is how the hover and pin tests reach this dialog.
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
        // Writes::Id makes the list write the chosen item's id rather than its position:
        // activating row 1 writes 8, not 1.
        list = Bind<ParamList>("Mode", combo, ParamList::Writes::Id);
        // The log scale puts 100 slider positions in each decade: the stored 100 is log10 2,
        // position 200, and the maximum 16777215 gives trunc(722.47) + 1 = 723.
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

// The ids are parsed with C-style prefixes: "0x10" is hexadecimal 16, "010" octal 8 and "3"
// decimal, which is why the items carry 16, 8 and 3.
const char* kDoc = R"(<Camera><G><Mode default="16"><address>0x100</address>
  <val id="0x10">Sixteen</val><val id="010">Eight</val><val id="3">Three</val></Mode></G></Camera>)";

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything that might write, so every write during a test lands in this
        // fixture's vector.
        g_writes = &writes;
        store.AddInt("Mode", 16, 0, 100, "Camera/G/Mode");
        store.AddInt("Exposure", 100, 1, 16777215);
        store.AddInt("Other", 5, 0, 10);
        env.storage = &store;
        env.op = &op;
        main.setGeometry(100, 100, 300, 400);
        main.show();
        // The button shares the dialog's id 1004; its top edge is the height the docked dialog
        // lines up with.
        button = new CDrawButton(1004, "Exposure", QIcon(), &main);
        button->setGeometry(10, 120, 150, 26);
        button->show();
        dialog = std::make_unique<TestDialog>(env, &main);
        dialog->SetMainWindow(&main);
        dialog->SetButton(button);
        // With animation off a hover shows the dialog at once, so AnimationCalls stays 0 until a
        // test turns it back on.
        dialog->SetAnimationDisabled(true);
        test::ScriptedOperator quiet;
        // The definition loads with its own quiet operator, so any message it raises stays out of
        // op, whose message counts the tests check.
        dialog->SetCameraDefinition(CamDefDocument::LoadText(kDoc, "doc", quiet));
        // The dialog hears storage notifications for these two names; several tests also hand it
        // OnParamChanged directly.
        store.AddParamChangedListener("Mode", dialog.get());
        store.AddParamChangedListener("Exposure", dialog.get());
        // Reads the stored values into the bound controls; it comes after the definition is set
        // because the list's items come from it.
        dialog->InitControls();
    }
    // Clearing the pointer keeps later write callbacks from reaching the vector this fixture
    // destroys.
    void TearDown() override { g_writes = nullptr; }

    std::vector<std::pair<std::string, int64_t>> writes;
    Store store;
    test::ScriptedOperator op;
    DialogEnv env;
    QWidget main;
    CDrawButton* button = nullptr;
    // Declared last so it is destroyed first, while the main window and the button it refers to
    // still exist.
    std::unique_ptr<TestDialog> dialog;
};

} // namespace

TEST_F(FrameworkTest, ListItemsCarryIdsWithBaseDetection) {
    ASSERT_EQ(dialog->combo->count(), 3);
    EXPECT_EQ(dialog->combo->itemData(0).toLongLong(), 16);
    EXPECT_EQ(dialog->combo->itemData(1).toLongLong(), 8);
    // Index 0 is selected because its id, 16, equals the stored value, not because it is first.
    EXPECT_EQ(dialog->combo->currentIndex(), 0); // the stored 16
    dialog->combo->activated(1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (std::pair<std::string, int64_t>{"Mode", 8})); // the id, not the position
    // A change the storage reports moves the selection without writing.
    store.SetParamInt("Mode", 3, false);
    _KivStParam p;
    store.GetParamData("Mode", &p);
    dialog->OnParamChanged(p);
    // Id 3 is the third item, so the selection moves to index 2 and, with no operator action,
    // nothing more is written.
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
    // Steps up to position 400 while held down, i.e. 10^4 = 10000, which the spin edit shows at
    // once.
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
    // Below the minimum of 1: the operator is told the range, nothing is written and the field
    // returns to 100.
    dialog->edit->committed("0");
    EXPECT_EQ(op.Count("You must enter a number between 1 and 16777215"), 1u);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(dialog->edit->Value(), 100); // the old value is back
    // Text that is no number gets the same message; the count of 2 includes the earlier one.
    dialog->edit->committed("abc");
    EXPECT_EQ(op.Count("You must enter a number between"), 2u);
    dialog->edit->committed("5000");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].second, 5000);
    // 100 log10(5000) is 369.9, and the slider shows 369, so positions are taken down, not rounded
    // to 370.
    EXPECT_EQ(dialog->slider->value(), 369);
}

// Enter commits the field, writes, moves the focus on and leaves the dialog open rather than
// closing it.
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
        // Returns the position the window is allowed: the docked place when close enough,
        // otherwise the requested one unchanged.
        QPoint got = dialog->OnWindowPosChanging(dock + QPoint(c.dx, c.dy));
        EXPECT_EQ(dialog->IsDocked(), c.docks) << c.dx << "," << c.dy;
        EXPECT_EQ(got, c.docks ? dock : dock + QPoint(c.dx, c.dy)) << c.dx << "," << c.dy;
    }
}

TEST_F(FrameworkTest, HoverShowsPinKeepsAndCloseUnpins) {
    dialog->hide();
    button->SetHover(true);
    // A mouse-enter carrying the dialog's own id while its button is hovered shows it.
    dialog->OnCommand(kCmdMouseEnter, 1004);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->AnimationCalls(), 0); // animation disabled: shown without one
    // Leaving for another button hides it ...
    button->SetHover(false);
    // A mouse-enter with another button's id hides the dialog while its button is not pinned.
    dialog->OnCommand(kCmdMouseEnter, 1005);
    EXPECT_FALSE(dialog->isVisible());
    // ... unless the button is pinned.
    button->SetHover(true);
    dialog->OnCommand(kCmdMouseEnter, 1004);
    // Clicking the button pins it, so the following mouse-leave keeps the dialog visible; closing
    // the dialog releases the pin.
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

TEST_F(FrameworkTest, DockingPlaceStaysOnTheScreen) {
    dialog->setFixedSize(150, 100);
    dialog->show();
    const QRect m = main.frameGeometry();
    const QSize s = dialog->frameGeometry().size();
    const int top = button->mapToGlobal(QPoint(0, 0)).y();
    const struct {
        const char* what;
        QRect area;
        QPoint docked;
    } cases[] = {
        {"room on the right", {0, 0, 1000, 800}, {m.right() + 1, top}},
        {"the main window's left side",
         {m.left() - s.width(), 0, m.width() + s.width() + 10, 800},
         {m.left() - s.width(), top}},
        {"against the screen's right edge", {0, 0, m.right() + 50, 800}, {m.right() + 50 - s.width(), top}},
        {"lifted onto the screen", {0, 0, 1000, top + 50}, {m.right() + 1, top + 50 - s.height()}},
    };
    for (const auto& c : cases) {
        // SetScreenArea replaces the screen's geometry for the placement arithmetic, so each case
        // can shape the room around the main window.
        dialog->SetScreenArea(c.area);
        EXPECT_EQ(dialog->DockedPosition(), c.docked) << c.what;
        // A position 5 pixels off the docked place is within the snapping distance, so it is
        // pulled back.
        EXPECT_EQ(dialog->OnWindowPosChanging(c.docked + QPoint(5, 5)), c.docked) << c.what;
        EXPECT_TRUE(dialog->IsDocked()) << c.what;
        EXPECT_TRUE(c.area.contains(QRect(c.docked, s))) << c.what;
    }
}

TEST_F(FrameworkTest, SlideUncoversThePaintedBodyAndCoversItAgain) {
    // Showing once lets the layout give the dialog its final size before the hidden-then-animated
    // show.
    dialog->show(); // laid out at its size
    dialog->hide();
    dialog->SetAnimationDisabled(false);
    const QSize size = dialog->size();
    button->SetHover(true);
    dialog->OnCommand(kCmdMouseEnter, 1004);
    // The window has its full size from the first frame; a mask uncovers it from the left.
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->size(), size);
    EXPECT_LT(dialog->SlideShown(), 1.0);
    EXPECT_LT(dialog->mask().boundingRect().width(), size.width());
    EXPECT_EQ(dialog->mask().boundingRect().height(), size.height());
    // The mask shrinks each frame; once SlideShown reaches 1.0 the mask is dropped entirely.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->SlideShown() == 1.0; }, 5000));
    EXPECT_TRUE(dialog->mask().isEmpty());
    // Hiding covers it from the bottom up before the window goes.
    button->SetHover(false);
    dialog->OnCommand(kCmdMouseEnter, 1005);
    EXPECT_TRUE(dialog->isVisible());
    // Hiding runs the animation backwards, so the window stays visible while a shrinking mask
    // covers it from the bottom.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->SlideShown() < 1.0; }, 5000));
    EXPECT_EQ(dialog->mask().boundingRect().width(), size.width());
    EXPECT_LT(dialog->mask().boundingRect().height(), size.height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    EXPECT_TRUE(dialog->mask().isEmpty());
    EXPECT_EQ(dialog->size(), size);
    // One animation for showing and one for hiding.
    EXPECT_EQ(dialog->AnimationCalls(), 2);
}

TEST_F(FrameworkTest, UnknownParameterLeavesTheControlAlone) {
    QComboBox combo;
    combo.addItem("template");
    // Built directly rather than through Bind, and deleted before the combo it refers to goes out
    // of scope.
    auto* list = new ParamList(*dialog, "Missing", &combo, ParamList::Writes::Index);
    list->Init();
    // Known is false for a name the storage lacks, and the combo keeps its own item untouched.
    EXPECT_FALSE(list->Known());
    EXPECT_EQ(combo.count(), 1);
    delete list;
}

namespace {

// The camera refuses values above 50 of "Strict".
int refuseAbove50(int, _KivStParam*, const void* raw, size_t) {
    // The check sees the proposed value as raw bytes of an int64_t and returns 7 to refuse
    // anything above 50, 0 to accept.
    return *static_cast<const int64_t*>(raw) > 50 ? 7 : 0;
}

// A dialog made of rules: "On" enables "Value" and sets the status word;
// "Value" may go up to the watched "Max" (less 10 when "Mode" is 3); "Strict"
// restores a refused value; "Value" keeps the operator's typing while focused.
class RulesDialog : public COptionDialog {
public:
    explicit RulesDialog(const DialogEnv& env)
        : COptionDialog(env, "CDlgRules", 1009, nullptr), onBox(new QCheckBox("On")),
          valueEdit(new VuSpinEdit), strictEdit(new VuSpinEdit), bit0(new QCheckBox("Cross")),
          bit2(new QCheckBox("Grid")), fire(new QPushButton("Fire")), extra(new QLabel("Extra")) {
        auto* l = new QVBoxLayout(this);
        for (QWidget* w :
             std::initializer_list<QWidget*>{onBox, valueEdit, strictEdit, bit0, bit2, fire, extra})
            l->addWidget(w);
        // Each Bind ties a control to a named parameter; Watch only tracks a value the rules below
        // read.
        on = Bind<ParamCheck>("On", onBox);
        value = Bind<ParamNumber>("Value", valueEdit);
        max = Watch("Max");
        mode = Watch("Mode");
        strict = Bind<ParamNumber>("Strict", strictEdit);
        // A value the camera refuses is put back into the control and the stored state, instead of
        // leaving the refused text shown.
        strict->RestoreOnRefusal();
        value->KeepWhileFocused();
        // Masks 1 and 4 are bits 0 and 2 of "Overlay"; each box sets or clears only its own bit.
        overlay =
            Bind<ParamBits>("Overlay", std::vector<std::pair<QCheckBox*, uint32_t>>{{bit0, 1}, {bit2, 4}});
        // Clicking writes the fixed 5 to "Trig" each time.
        Bind<ParamCommand>("Trig", fire, 5);
        // The callback receives the two ends in order low first and records them for the tests to
        // check.
        pair = Bind<ParamPair>("Low", "High", extra, [this](int64_t lo, int64_t hi) {
            shownPair = {lo, hi};
        });
        // Enabling rules are evaluated again after any value changes, written or reported.
        EnableWhen(value, [this] { return on->Checked(); });
        EnableWhen({extra}, [this] { return !on->Checked(); });
        // The button shows the returned text in brackets, e.g. "[Off]".
        Status([this] { return on->Checked() ? "On" : "Off"; });
        // Example: "Max" 300 and "Mode" 3 give the range 0 to 290; with "Mode" not 3 it is 0 to
        // 300.
        RangeOf(value, [this] { return Limits{0, max->Value() - (mode->Is(3) ? 10 : 0)}; });
    }
    QCheckBox* onBox;
    VuSpinEdit *valueEdit, *strictEdit;
    QCheckBox *bit0, *bit2;
    QPushButton* fire;
    QLabel* extra;
    ParamCheck* on;
    ParamNumber *value, *strict;
    ParamWatch *max, *mode;
    ParamBits* overlay;
    ParamPair* pair;
    std::pair<int64_t, int64_t> shownPair;
};

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_writes = &writes;
        store.AddInt("On", 0, 0, 1);
        store.AddInt("Value", 20, 0, 1000);
        store.AddInt("Max", 100, 0, 1000);
        store.AddInt("Mode", 0, 0, 5);
        store.AddInt("Strict", 30, 0, 100, {}, refuseAbove50);
        // 0x13 has bits 0, 1 and 4 set and bit 2 clear; only bits 0 and 2 are in the group.
        store.AddInt("Overlay", 0x13, 0, 0xFF);
        store.AddInt("Trig", 0, 0, 10);
        store.AddInt("Low", 10, 0, 100);
        store.AddInt("High", 50, 0, 100);
        env.storage = &store;
        env.op = &op;
        button.setGeometry(0, 0, 150, 26);
        dialog = std::make_unique<RulesDialog>(env);
        dialog->SetButton(&button);
        dialog->SetAnimationDisabled(true);
        dialog->InitControls();
        // Clears whatever InitControls wrote, so each test counts only the writes it causes.
        writes.clear();
    }
    void TearDown() override { g_writes = nullptr; }
    // The camera changes a value and tells its listeners.
    void cameraSets(const std::string& name, int64_t value) {
        // Changes the stored value without notifying, then hands the dialog the parameter as a
        // camera report would arrive.
        store.SetParamInt(name, value, false);
        _KivStParam p;
        store.GetParamData(name, &p);
        dialog->OnParamChanged(p);
    }

    std::vector<std::pair<std::string, int64_t>> writes;
    Store store;
    test::ScriptedOperator op;
    DialogEnv env;
    CDrawButton button{1009, "Rules", QIcon()};
    std::unique_ptr<RulesDialog> dialog;
};

} // namespace

TEST_F(RulesTest, EnablingAndStatusFollowEveryValue) {
    // After InitControls: "On" is 0.
    EXPECT_FALSE(dialog->valueEdit->isEnabled());
    EXPECT_TRUE(dialog->extra->isEnabled());
    EXPECT_EQ(button.StatusText(), "[Off]");
    // A value the operator writes ...
    dialog->onBox->click();
    EXPECT_TRUE(dialog->valueEdit->isEnabled());
    EXPECT_FALSE(dialog->extra->isEnabled());
    EXPECT_EQ(button.StatusText(), "[On]");
    // ... and one the camera reports.
    cameraSets("On", 0);
    EXPECT_FALSE(dialog->valueEdit->isEnabled());
    EXPECT_EQ(button.StatusText(), "[Off]");
}

TEST_F(RulesTest, RangeFollowsTheValuesItDependsOn) {
    EXPECT_EQ(dialog->valueEdit->Maximum(), 100);
    cameraSets("Max", 300);
    EXPECT_EQ(dialog->valueEdit->Maximum(), 300);
    cameraSets("Mode", 3);
    EXPECT_EQ(dialog->valueEdit->Maximum(), 290);
    // Typed values are checked against the dependent range.
    dialog->valueEdit->committed("295");
    // 295 is within the parameter's own 0..1000 but above the rule's 290, so the dialog refuses it
    // before any write.
    EXPECT_EQ(op.Count("You must enter a number between 0 and 290"), 1u);
    EXPECT_TRUE(writes.empty());
}

TEST_F(RulesTest, WatchedValuesAreReadHeardAndReadAgainOnRequest) {
    // Every bound or watched name is read, in binding order; "Trig" is absent because a command is
    // neither read nor shown.
    EXPECT_EQ(dialog->ReadList(),
              (std::vector<std::string>{"On", "Value", "Max", "Mode", "Strict", "Overlay", "Low", "High"}));
    EXPECT_EQ(dialog->max->Value(), 100);
    store.SetParamInt("Max", 250, false); // no notification: the watch keeps its last known value
    EXPECT_EQ(dialog->max->Value(), 100);
    // Read fetches the stored value, updates the watch and re-runs the rules, which is why the
    // maximum follows to 250.
    EXPECT_EQ(dialog->max->Read(), 250); // an explicit read takes the new one, and the rules follow
    EXPECT_EQ(dialog->valueEdit->Maximum(), 250);
    // The dialog listens to each name itself.
    store.SetParamInt("Mode", 3, true);
    EXPECT_EQ(dialog->mode->Value(), 3);
    EXPECT_EQ(dialog->valueEdit->Maximum(), 240);
}

TEST_F(RulesTest, RefusedWriteRestoresThePreviousValue) {
    // 60 passes the dialog's 0..100 check; the camera's check refuses it before the write callback
    // runs, which is why the recorded writes hold only 40.
    dialog->strictEdit->committed("60"); // within the range, refused by the camera
    EXPECT_EQ(dialog->strict->Value(), 30);
    EXPECT_EQ(dialog->strictEdit->Value(), 30);
    KivValue stored;
    // PeekParam returning 0 means the stored value was found, and it is still 30.
    ASSERT_EQ(store.PeekParam("Strict", stored), 0);
    EXPECT_EQ(stored.i, 30);
    dialog->strictEdit->committed("40");
    EXPECT_EQ(dialog->strictEdit->Value(), 40);
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, int64_t>>{{"Strict", 40}}));
}

TEST_F(RulesTest, FocusedControlKeepsTheOperatorsTypingUntilItLeaves) {
    dialog->onBox->click();
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    dialog->valueEdit->setFocus();
    ASSERT_TRUE(dialog->valueEdit->hasFocus());
    QLineEdit* line = dialog->valueEdit->findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClicks(line, "4");
    // The camera report updates the parameter's value but not the focused field's text.
    cameraSets("Value", 77); // a poll or another dialog changes it meanwhile
    EXPECT_EQ(line->text(), "4");
    EXPECT_EQ(dialog->value->Value(), 77);
    // Leaving without Enter commits the typing, which wins over the held-back value.
    dialog->strictEdit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(writes.back(), (std::pair<std::string, int64_t>{"Value", 4}));
    EXPECT_EQ(dialog->valueEdit->Value(), 4);
    // Without the focus, values show at once.
    cameraSets("Value", 9);
    EXPECT_EQ(dialog->valueEdit->Value(), 9);
}

TEST_F(RulesTest, BitGroupAndCommandButton) {
    EXPECT_TRUE(dialog->bit0->isChecked()); // 0x13: bit 2 clear, the others are kept
    EXPECT_FALSE(dialog->bit2->isChecked());
    dialog->bit2->click();
    dialog->bit0->click();
    // Setting bit 2 gives 0x13 | 4 = 0x17; then clearing bit 0 gives 0x16. Bits outside the group,
    // 0x02 and 0x10, are kept in each write.
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, int64_t>>{{"Overlay", 0x17}, {"Overlay", 0x16}}));
    cameraSets("Overlay", 0x01);
    EXPECT_TRUE(dialog->bit0->isChecked());
    EXPECT_FALSE(dialog->bit2->isChecked());
    // The command writes its fixed value each time, and is neither read nor shown.
    writes.clear();
    dialog->fire->click();
    dialog->fire->click();
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, int64_t>>{{"Trig", 5}, {"Trig", 5}}));
}

TEST_F(RulesTest, PairWritesItsEndsInTheOrderThatKeepsThemApart) {
    EXPECT_EQ(dialog->shownPair, (std::pair<int64_t, int64_t>{10, 50}));
    const struct {
        int64_t low, high;
        std::vector<std::pair<std::string, int64_t>> writes;
    } cases[] = {
        {70, 90, {{"High", 90}, {"Low", 70}}}, // beyond the old high end: the high end first
        {5, 20, {{"Low", 5}, {"High", 20}}},   // below it: the low end first
        {30, 25, {{"High", 30}, {"Low", 25}}}, // given the wrong way round
    };
    for (const auto& c : cases) {
        writes.clear();
        dialog->pair->Commit(c.low, c.high);
        EXPECT_EQ(writes, c.writes) << c.low << "," << c.high;
        EXPECT_EQ(dialog->shownPair, (std::pair{std::min(c.low, c.high), std::max(c.low, c.high)}));
    }
    cameraSets("High", 60);
    // A reported change of one end is shown with the other end kept, 25 and 60.
    EXPECT_EQ(dialog->shownPair, (std::pair<int64_t, int64_t>{25, 60}));
}

TEST_F(FrameworkTest, ListItemSources) {
    const struct {
        const char* what;
        ParamList::ItemSource source;
        QStringList texts;
    } cases[] = {
        {"without an id", ParamList::Without({8}), {"Sixteen", "Three"}},
        {"the first n", ParamList::FirstOf(2), {"Sixteen", "Eight"}},
        {"computed",
         [](std::vector<ParamList::Item> items) {
             for (auto& i : items) i.text = QString("%1 (%2)").arg(i.text).arg(i.id);
             items.push_back({99, "Extra"});
             return items;
         },
         {"Sixteen (16)", "Eight (8)", "Three (3)", "Extra"}},
    };
    for (const auto& c : cases) {
        dialog->list->SetItems(c.source);
        QStringList texts;
        for (int i = 0; i < dialog->combo->count(); ++i) texts << dialog->combo->itemText(i);
        EXPECT_EQ(texts, c.texts) << c.what;
        // Whatever the source, the stored 16 stays selected by its id.
        EXPECT_EQ(dialog->combo->currentText().left(7), "Sixteen") << c.what; // the value stays selected
    }
}

TEST(SpinEdit, AccelerationTable) {
    struct Case {
        qint64 ms;
        int64_t step;
    } cases[] = {{0, 1}, {1999, 1}, {2000, 10}, {6999, 10}, {7000, 100}, {17000, 1000}, {27000, 10000}};
    for (const auto& c : cases) EXPECT_EQ(VuSpinEdit::AcceleratedStep(c.ms), c.step) << c.ms;
}

namespace {

// A time in the numeric control with a logarithmic slider beside it, whose
// maximum follows the watched "FrameTime".
class NumericDialog : public COptionDialog {
public:
    explicit NumericDialog(const DialogEnv& env)
        : COptionDialog(env, "CDlgNumeric", 1009, nullptr), label(new QLabel("&Duration:")),
          control(new VuNumericControl(nullptr, 0)), slider(new QSlider(Qt::Horizontal)) {
        auto* l = new QVBoxLayout(this);
        l->addWidget(label);
        l->addWidget(control);
        l->addWidget(slider);
        label->setBuddy(control);
        // The slider gets 100 positions a decade, as with ParamNumber.
        duration = Bind<ParamNumeric>("Duration", control, slider, ScaleKind::Log10);
        // The control's maximum becomes the watched frame time, but never beyond the parameter's
        // own maximum, and a frame time of 0 leaves it alone.
        MaximumFollows({duration}, Watch("FrameTime"));
    }
    QLabel* label;
    VuNumericControl* control;
    QSlider* slider;
    ParamNumeric* duration;
};

class NumericBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_writes = &writes;
        store.AddInt("Duration", 100, 1, 16777215);
        store.AddInt("FrameTime", 0, 0, 100000000);
        env.storage = &store;
        env.op = &op;
        dialog = std::make_unique<NumericDialog>(env);
        dialog->InitControls();
        dialog->show();
        dialog->activateWindow();
        // The window must be active for focus and key events to reach the control.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        writes.clear();
    }
    void TearDown() override { g_writes = nullptr; }
    // A new value the dialog hears of (its own write is forgotten).
    void heard(const std::string& name, int64_t value) {
        // Notifies, then forgets any write the dialog made in answer, so each check sees only what
        // follows.
        store.SetParamInt(name, value, true);
        writes.clear();
    }
    void type(const char* text) {
        dialog->control->setFocus();
        dialog->control->Field()->selectAll();
        QTest::keyClick(dialog->control->Field(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->control->Field(), text);
        QTest::keyClick(dialog->control->Field(), Qt::Key_Return);
    }
    // Drags the slider through positions and lets go at the last.
    void drag(std::initializer_list<int> positions) {
        // Positions set while held down are moves; releasing is the end of the drag.
        dialog->slider->setSliderDown(true);
        for (int p : positions) dialog->slider->setSliderPosition(p);
        dialog->slider->setSliderDown(false);
    }
    using Writes = std::vector<std::pair<std::string, int64_t>>;
    Writes writes;
    Store store;
    test::ScriptedOperator op;
    DialogEnv env;
    std::unique_ptr<NumericDialog> dialog;
};

} // namespace

TEST_F(NumericBindingTest, ControlAndSliderWriteTheSameValueAndShowEachOther) {
    // Without a frame time the parameter's own range holds; the slider reaches
    // one position past the maximum's, which writes the maximum.
    EXPECT_EQ(dialog->control->Maximum(), 16777215);
    EXPECT_EQ(dialog->slider->maximum(), 723);
    EXPECT_EQ(dialog->slider->value(), 200);
    type("2500");
    EXPECT_EQ(writes, (Writes{{"Duration", 2500}}));
    // 100 log10(2500) is 339.8, shown as position 339.
    EXPECT_EQ(dialog->slider->value(), 339);
    writes.clear();
    drag({300, 500, 723});
    // Position 723 lies past log10 16777215, so the end of the drag writes the maximum, and only
    // once.
    EXPECT_EQ(writes, (Writes{{"Duration", 16777215}})); // once, at the end of the drag
    EXPECT_EQ(dialog->control->Value(), 16777215);
    writes.clear();
    // A value the camera reports moves both; leaving the field unchanged writes nothing.
    heard("Duration", 1000);
    EXPECT_EQ(dialog->control->Value(), 1000);
    // 1000 is three decades, position 300.
    EXPECT_EQ(dialog->slider->value(), 300);
    dialog->control->setFocus();
    // The focus passes through the field and leaves without typing, so nothing is written.
    dialog->slider->setFocus();
    EXPECT_TRUE(writes.empty());
    // Arrow steps move the slider along and write once, when the key is let go.
    heard("Duration", 99);
    dialog->control->setFocus();
    QTest::keyPress(dialog->control->Field(), Qt::Key_Up);
    QTest::keyPress(dialog->control->Field(), Qt::Key_Up);
    // 99 up two steps is 101; 100 log10(101) is 200.4, so the slider shows 200 while the key is
    // still down.
    EXPECT_EQ(dialog->slider->value(), 200);
    EXPECT_TRUE(writes.empty());
    QTest::keyRelease(dialog->control->Field(), Qt::Key_Up);
    // Releasing the key writes the value reached, once.
    EXPECT_EQ(writes, (Writes{{"Duration", 101}}));
}

TEST_F(NumericBindingTest, MaximumFollowsTheWatchedFrameTime) {
    const struct {
        int64_t frameTime;
        int64_t maximum; // of the control and of what the slider's end writes
    } cases[] = {
        {5000, 5000},
        {250, 250},           // shrunk: values above it cannot be reached
        {20000000, 16777215}, // never beyond the parameter's own maximum
        {0, 16777215},        // unknown: left alone
    };
    for (const auto& c : cases) {
        heard("FrameTime", c.frameTime);
        EXPECT_EQ(dialog->control->Maximum(), c.maximum) << c.frameTime;
        writes.clear();
        drag({dialog->slider->maximum()});
        EXPECT_EQ(writes, (Writes{{"Duration", c.maximum}})) << c.frameTime;
        writes.clear();
        type("99999999");
        // Typed values above the followed maximum clamp to it, like the slider's end.
        EXPECT_EQ(dialog->control->Value(), c.maximum) << c.frameTime;
    }
}
// ---- a register count shown in units on the numeric control

namespace {

int failRead(int, _KivStParam*) {
    // A nonzero result refuses the read, so "Unread" has no value to show.
    return 15; // the camera refuses
}

class UnitsDialog : public COptionDialog {
public:
    explicit UnitsDialog(const DialogEnv& env)
        : COptionDialog(env, "CDlgNumeric", 1010, nullptr), gainControl(new VuNumericControl),
          offsetControl(new VuNumericControl), unreadControl(new VuNumericControl),
          missingControl(new VuNumericControl) {
        auto* l = new QVBoxLayout(this);
        for (QWidget* w :
             std::initializer_list<QWidget*>{gainControl, offsetControl, unreadControl, missingControl})
            l->addWidget(w);
        // Counts are taken down: 0.0004 units is 0.41 counts, written as 0, and 2.0009 is 2048.92,
        // written as 2048.
        constexpr auto below = ParamScaled::Count::Truncated;
        // The scale is count = 1024 × value, so 1.5 writes 1536; the maximum 4095/1024 shows as
        // 3.999.
        const ParamScaled::Setup gainSetup{0.0,   4095.0 / 1024.0, 4095, false, VuLinearScale(0.0, 1024.0),
                                           false, "%.3f",          below};
        gain = Bind<ParamScaled>("Gain", gainControl, gainSetup);
        offset = Bind<ParamScaled>(
            "Offset", offsetControl,
            ParamScaled::Setup{-512.0, 511.0, 1023, true, VuLinearScale(512.0, 1.0), false, {}, below});
        // With no value read, the control shows the fallback through the format, 1.234567 as
        // "1.235"; "Missing" is not in the storage at all and shows 2.34567 as "2.346".
        Bind<ParamScaled>("Unread", unreadControl, gainSetup)->FallbackWhenUnread(1.234567);
        Bind<ParamScaled>("Missing", missingControl, gainSetup)->FallbackWhenUnread(2.34567);
    }
    VuNumericControl *gainControl, *offsetControl, *unreadControl, *missingControl;
    ParamScaled *gain, *offset;
};

class UnitsBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_writes = &writes;
        store.AddInt("Gain", 1024, 0, 4095);
        store.AddInt("Offset", 512, 0, 1023);
        // Added by hand rather than through AddInt so it can carry the refusing read callback.
        _KivStParam unread{};
        unread.type = KivParam_Int;
        unread.access = KivAccess_ReadWrite;
        unread.name = "Unread";
        unread.defaultValue.i = 1024;
        unread.nMax = 4095;
        unread.pfnRead = failRead;
        unread.pfnWrite = recordWrite;
        store.AddParam(&unread);
        env.storage = &store;
        env.op = &op;
        dialog = std::make_unique<UnitsDialog>(env);
        dialog->show();
        dialog->InitControls();
        writes.clear();
    }
    void TearDown() override { g_writes = nullptr; }
    // Selects all, deletes, types and commits with Return.
    static void type(VuNumericControl* c, const char* keys) {
        c->Field()->selectAll();
        QTest::keyClick(c->Field(), Qt::Key_Backspace);
        QTest::keyClicks(c->Field(), keys);
        QTest::keyClick(c->Field(), Qt::Key_Return);
    }

    std::vector<std::pair<std::string, int64_t>> writes;
    Store store;
    test::ScriptedOperator op;
    DialogEnv env;
    std::unique_ptr<UnitsDialog> dialog;
};

} // namespace

TEST_F(UnitsBindingTest, TypedValuesWriteTheRegisterCount) {
    const struct {
        VuNumericControl* control;
        const char* typed;
        int64_t written;
        const char* shown;
    } cases[] = {
        {dialog->gainControl, "1.5", 1536, "1.500"},
        {dialog->gainControl, "0.0004", 0, "0.000"},    // 0.41 counts: truncated
        {dialog->gainControl, "2.0009", 2048, "2.000"}, // shows what the register holds
        {dialog->gainControl, "5", 4095, "3.999"},      // clamped to the range
        {dialog->offsetControl, "-3", 509, "-3"},
        {dialog->offsetControl, "-512", 0, "-512"},
        {dialog->offsetControl, "600", 1023, "511"},
    };
    for (const auto& c : cases) {
        writes.clear();
        type(c.control, c.typed);
        ASSERT_EQ(writes.size(), 1u) << c.typed;
        EXPECT_EQ(writes[0].second, c.written) << c.typed;
        EXPECT_EQ(c.control->Field()->Text().toStdString(), c.shown) << c.typed;
    }
}

TEST_F(UnitsBindingTest, ReportedCountsAreShownWithoutWriting) {
    // The stored 1024 shows as 1.000 and the offset's stored 512 as 0.
    EXPECT_EQ(dialog->gainControl->Field()->Text(), "1.000");
    EXPECT_EQ(dialog->offsetControl->Field()->Text(), "0");
    for (auto [name, count] : {std::pair{"Gain", 1536}, std::pair{"Offset", 0}}) {
        // Changes the count without notifying and then delivers it, so it arrives as a report and
        // is not written back.
        store.SetParamInt(name, count, false);
        _KivStParam p;
        store.GetParamData(name, &p);
        dialog->OnParamChanged(p);
    }
    EXPECT_EQ(dialog->gainControl->Field()->Text(), "1.500");
    EXPECT_EQ(dialog->offsetControl->Field()->Text(), "-512");
    // Leaving the field without typing re-sends the shown value: nothing new to write.
    QTest::keyClick(dialog->gainControl->Field(), Qt::Key_Return);
    EXPECT_TRUE(writes.empty());
}

TEST_F(UnitsBindingTest, UnreadValuesShowTheFallback) {
    // A read the camera refuses, and a parameter the definition lacks.
    EXPECT_EQ(dialog->unreadControl->Field()->Text(), "1.235");
    EXPECT_EQ(dialog->missingControl->Field()->Text(), "2.346");
    EXPECT_TRUE(writes.empty());
    // Leaving it untouched writes nothing; typing the count the storage
    // happens to hold (1024) writes it, since the control did not show it.
    QTest::keyClick(dialog->unreadControl->Field(), Qt::Key_Return);
    EXPECT_TRUE(writes.empty());
    // Typing 1 gives count 1024, the same as the stored default, yet it is written because the
    // control had shown the fallback, not that count.
    type(dialog->unreadControl, "1");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], (std::pair<std::string, int64_t>{"Unread", 1024}));
}

// ---- a count shown through a scale on the numeric control

namespace {

// A number on the numeric control: "Gain" counts 0..20 shown as x1.0..x3.0.
class ScaledDialog : public COptionDialog {
public:
    // The scale is count = 10 × value − 10, so the stored 5 shows as 1.5 and the range 1..3 spans
    // counts 0..20.
    explicit ScaledDialog(const DialogEnv& env)
        : COptionDialog(env, "CDlgNumeric", 1001, nullptr), control(new VuNumericControl),
          other(new VuSpinEdit) {
        auto* l = new QVBoxLayout(this);
        l->addWidget(control);
        l->addWidget(other);
        // Set before Bind so the bound control formats its first value with it.
        control->SetFormat("%.1f");
        gain = Bind<ParamScaled>("Gain", control,
                                 ParamScaled::Setup{1.0, 3.0, 20, false, VuLinearScale(-10, 10)});
        gain->KeepWhileFocused();
        // onMoving hears each move in counts and onCommitted each finished change; a spin step
        // reports both.
        gain->onMoving = [this](int64_t count) { moving.push_back(count); };
        gain->onCommitted = [this](int64_t count) { committed.push_back(count); };
        Bind<ParamNumber>("Other", other);
    }
    QString text() const { return control->Field()->Text(); }
    VuNumericControl* control;
    VuSpinEdit* other;
    ParamScaled* gain;
    std::vector<int64_t> moving, committed;
};

class ScaledBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_writes = &writes;
        store.AddInt("Gain", 5, 0, 20);
        store.AddInt("Other", 0, 0, 10);
        env.storage = &store;
        env.op = &op;
        dialog = std::make_unique<ScaledDialog>(env);
        dialog->InitControls();
        writes.clear();
    }
    void TearDown() override { g_writes = nullptr; }
    void cameraSets(int64_t count) {
        store.SetParamInt("Gain", count, false);
        _KivStParam p;
        store.GetParamData("Gain", &p);
        dialog->OnParamChanged(p);
    }
    void typeInto(const QString& text) {
        // Ctrl+A selects the field's text so the typed text replaces it.
        QTest::keyClick(dialog->control->Field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog->control->Field(), text);
        QTest::keyClick(dialog->control->Field(), Qt::Key_Return);
    }
    using Writes = std::vector<std::pair<std::string, int64_t>>;
    Writes writes;
    Store store;
    test::ScriptedOperator op;
    DialogEnv env;
    std::unique_ptr<ScaledDialog> dialog;
};

} // namespace

TEST_F(ScaledBindingTest, CountsShowThroughTheScaleAndFinishedChangesWriteCounts) {
    EXPECT_EQ(dialog->text(), "1.5");
    // A spin step is a move; its end is the one write.
    QTest::keyClick(dialog->control->Field(), Qt::Key_Up);
    EXPECT_EQ(dialog->moving, std::vector<int64_t>{6});
    // A single arrow press is both the move and its end, so the count 6 is written once.
    EXPECT_EQ(writes, (Writes{{"Gain", 6}}));
    EXPECT_EQ(dialog->committed, std::vector<int64_t>{6});
    const struct {
        const char* typed;
        int64_t count;
        const char* shown;
    } cases[] = {
        {"2.46", 15, "2.5"}, // to the nearest count, shown as that count
        {"9", 20, "3.0"},    // clamped to the range
        {"0.5", 0, "1.0"},
    };
    for (const auto& c : cases) {
        writes.clear();
        typeInto(c.typed);
        EXPECT_EQ(writes, (Writes{{"Gain", c.count}})) << c.typed;
        EXPECT_EQ(dialog->text(), c.shown) << c.typed;
    }
    // The same count again writes nothing.
    writes.clear();
    // 1.04 is 0.4 counts, rounded to 0, the count already held, so nothing is written.
    typeInto("1.04");
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(dialog->text(), "1.0");
    cameraSets(20);
    EXPECT_EQ(dialog->text(), "3.0");
    // 7.0 is 60 counts, shown clamped to 20 and not written.
    dialog->gain->DisplayShown(7.0); // beyond the range: its end, not written
    EXPECT_EQ(dialog->gain->Value(), 20);
    EXPECT_TRUE(writes.empty());
}

TEST_F(ScaledBindingTest, FocusLossWritesNothingBackOverAValueHeldMeanwhile) {
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    dialog->control->Field()->setFocus();
    ASSERT_TRUE(dialog->control->Field()->hasFocus());
    // The control keeps its focused text, so 12 (2.2) is held back and 1.5 still shows.
    cameraSets(12); // arrives while the operator is in the field
    EXPECT_EQ(dialog->text(), "1.5");
    // Leaving shows the held-back 12 as 2.2 and sends no write of the old 1.5 over it.
    dialog->other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(writes.empty()) << "the old value shown was sent again, not written";
    EXPECT_EQ(dialog->text(), "2.2");
    EXPECT_EQ(dialog->gain->Value(), 12);
}
