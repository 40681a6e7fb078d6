// Every option dialog of the main window's table, each built on a storage
// that holds the names it declares: every bound or watched name is read by
// GetCurValues and heard when it changes; every value control is announced by
// its own caption and can be reached from the keyboard.
#include "app/DialogTable.h"
#include "controls/NumericControl.h"
#include "dialogs/ParamControls.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessel;

namespace {

// Notes the names the dialog reads from the camera.
class RecordingStore : public KivParamStorage {
public:
    RecordingStore() : KivParamStorage(NextStorageId()) {}
    int GetParamInt(const std::string& name, int64_t& out) override {
        reads.push_back(name);
        return KivParamStorage::GetParamInt(name, out);
    }
    int GetParamBool(const std::string& name, bool& out) override {
        reads.push_back(name);
        return KivParamStorage::GetParamBool(name, out);
    }
    void Add(const std::string& name) {
        if (HasParam(name)) return;
        _KivStParam p{};
        p.type = KivParam_Int;
        p.access = KivAccess_ReadWrite;
        p.name = name;
        p.defaultValue.i = 1;
        p.nMin = 0;
        p.nMax = 100000;
        AddParam(&p);
    }
    std::vector<std::string> reads;
};

struct Built {
    const OptionDialogRow* row;
    std::unique_ptr<RecordingStore> store;
    std::unique_ptr<COptionDialog> dialog;
};

// Each dialog of the table, initialised on a storage of its own names.
std::vector<Built> buildAll(test::ScriptedOperator& op) {
    std::vector<Built> all;
    for (const auto& row : OptionDialogRows()) {
        if (!row.create) continue;
        Built b{&row, std::make_unique<RecordingStore>(), nullptr};
        DialogEnv env;
        env.storage = b.store.get();
        env.op = &op;
        b.dialog = row.create(env, nullptr);
        for (const ParamControl* c : b.dialog->Bindings())
            for (const std::string& name : c->Names()) b.store->Add(name);
        b.dialog->SetAnimationDisabled(true);
        b.dialog->InitControls();
        all.push_back(std::move(b));
    }
    return all;
}

} // namespace

TEST(DialogTable, EveryBoundOrWatchedNameIsReadAndHeard) {
    test::ScriptedOperator op;
    auto all = buildAll(op);
    ASSERT_FALSE(all.empty());
    for (auto& b : all) {
        SCOPED_TRACE(b.row->caption);
        const auto& reads = b.store->reads;
        for (const ParamControl* c : b.dialog->Bindings()) {
            if (!c->HasValue() || c->Omitted()) continue;
            for (const std::string& name : c->Names()) {
                EXPECT_NE(std::find(reads.begin(), reads.end(), name), reads.end()) << name << " is not read";
                // A change with notification reaches the binding without any
                // routing list of the catalogue.
                const int64_t value = c->ValueOf(name) == 7 ? 8 : 7;
                b.store->SetParamInt(name, value, true);
                EXPECT_EQ(c->ValueOf(name), value) << name << " is not heard";
            }
        }
    }
}

TEST(DialogTable, ValueControlsAreNamedByTheirCaptionAndReachedByTab) {
    test::ScriptedOperator op;
    auto all = buildAll(op);
    for (auto& b : all) {
        SCOPED_TRACE(b.row->caption);
        for (const ParamControl* c : b.dialog->Bindings()) {
            for (QWidget* w : c->Widgets()) {
                if (qobject_cast<QLabel*>(w)) continue; // range labels and readouts
                if (auto* numeric = qobject_cast<VuNumericControl*>(w)) {
                    numeric->window()->show(); // the field takes its name when shown
                    w = numeric->Field();
                }
                SCOPED_TRACE(c->Name());
                EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus);
                const bool valueControl = qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                                          qobject_cast<QAbstractSlider*>(w);
                // Buttons are named by their text; any other control (a
                // double slider) by its accessible name, as value controls.
                if (auto* button = qobject_cast<QAbstractButton*>(w); button && !valueControl) {
                    EXPECT_FALSE(button->text().isEmpty());
                    continue;
                }
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                ASSERT_NE(a, nullptr);
                const QString name = a->text(QAccessible::Name);
                EXPECT_FALSE(name.isEmpty());
                // Never the title of the group box around it.
                for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
                    if (auto* box = qobject_cast<QGroupBox*>(p)) {
                        EXPECT_NE(name, box->title());
                    }
                }
            }
        }
    }
}
