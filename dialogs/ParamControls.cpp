/*
 * Binds dialog widgets to named parameters of the dialog's storage: each ParamControl shape keeps
 * one parameter's last value and limits, shows them in its widgets, writes operator changes back
 * and asks the dialog to run its rules again. Values arrive through Init (a full refresh), Show (a
 * reported change) or Read (an explicit read), and all of them end in Display, which updates the
 * widgets and calls changed. Operator actions end in Write, which stores the value, shows it and
 * also calls changed. A value that arrives while the control has the focus can be held back and
 * shown once the focus leaves.
 */
#include "dialogs/ParamControls.h"

#include "base/PerfCounter.h"
#include "controls/NumericControl.h"
#include "controls/SpinEdit.h"
#include "dialogs/OptionDialog.h"
#include "model/RegisterBinding.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <QEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessel {

namespace {
// The widgets of (widget, value) pairs.
template <class Pairs>
std::vector<QWidget*> widgetsOf(const Pairs& pairs) {
    std::vector<QWidget*> w;
    for (const auto& pair : pairs) w.push_back(pair.first);
    return w;
}
} // namespace

// Booleans become 0 or 1, so every shape compares and stores plain integers whatever the
// parameter's type.
int64_t ParamValue(const _KivStParam& p) {
    return p.type == KivParam_Bool ? (p.value.b ? 1 : 0) : p.value.i;
}

ParamControl::ParamControl(COptionDialog& dialog, std::string name)
    : m_dialog(dialog), m_name(std::move(name)) {}
ParamControl::~ParamControl() = default;

bool ParamControl::In(std::initializer_list<int64_t> values) const {
    return std::find(values.begin(), values.end(), m_value) != values.end();
}

// A full refresh: type, limits and value come from the storage's parameter data, and only a
// successful lookup (0) marks the parameter known.
void ParamControl::Init() {
    _KivStParam p;
    m_known = m_dialog.Storage().GetParamData(m_name, &p) == 0;
    if (!m_known) return; // the control keeps what it had
    m_isBool = p.type == KivParam_Bool;
    // The limits are kept twice: m_min and m_max may later be narrowed by the dialog's rules,
    // while the stored pair keeps the storage's own.
    m_min = m_storedMin = p.nMin;
    m_max = m_storedMax = p.nMax;
    Display(ParamValue(p));
}

// A change reported by the storage: only the type and value are taken, so the current limits stay
// as they are.
void ParamControl::Show(const _KivStParam& p) {
    m_known = true;
    m_isBool = p.type == KivParam_Bool;
    Display(ParamValue(p));
}

// A control counts as in use while any of its widgets has the focus, so a value arriving then need
// not overwrite what the operator is editing.
bool ParamControl::focused() const {
    for (QWidget* w : Widgets())
        if (w && w->hasFocus()) return true;
    // A list dropped down is in use too (its popup holds the focus).
    for (QWidget* w : Widgets())
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->view() && combo->view()->isVisible())
            return true;
    return false;
}

// m_value always takes the new value; only the widgets may lag behind, held back until the focus
// leaves.
void ParamControl::Display(int64_t value) {
    m_value = value;
    if (m_keepWhileFocused && focused())
        m_heldBack = true;
    else
        showValue(value);
    // Runs even when the widgets were held back, so the onChange hook and the dialog's rules
    // already see the new value.
    changed();
}

void ParamControl::changed() {
    if (onChange) onChange(m_value);
    m_dialog.Reevaluate();
}

int ParamControl::Write(int64_t value) {
    // Kept so that a refused write can be taken back to the value held before.
    const int64_t previous = m_value;
    m_value = value;
    int r = m_isBool ? m_dialog.Storage().SetParamBool(m_name, value != 0, true)
                     : m_dialog.Storage().SetParamInt(m_name, value, true);
    if (r != 0 && m_restoreOnRefusal) {
        // The storage keeps what the camera holds, the widgets show it again.
        m_value = previous;
        if (m_isBool)
            m_dialog.Storage().SetParamBool(m_name, previous != 0, false);
        else
            m_dialog.Storage().SetParamInt(m_name, previous, false);
    }
    // The storage reports the change back through Show(); make sure the
    // widgets show the value even when it did not (e.g. an unchanged Boolean).
    showValue(m_value);
    changed();
    return r;
}

// Nothing is read without a connection or when the storage read fails; the value is shown only
// when it is new or the control was unknown.
std::optional<int64_t> ParamControl::Read() {
    if (!m_dialog.Connected()) return std::nullopt;
    int r = 0;
    int64_t v = 0;
    if (m_isBool) {
        bool b = false;
        r = m_dialog.Storage().GetParamBool(m_name, b);
        v = b ? 1 : 0;
    } else {
        r = m_dialog.Storage().GetParamInt(m_name, v);
    }
    if (r != 0) return std::nullopt;
    if (!m_known || v != m_value) {
        m_known = true;
        Display(v); // a value the storage already held is not reported again
    }
    return v;
}

void ParamControl::SetEnabled(bool enabled) {
    for (QWidget* w : Widgets())
        if (w) w->setEnabled(enabled);
}

// The filter is installed on every widget whatever `on` is; it acts only when a value was held
// back.
void ParamControl::KeepWhileFocused(bool on) {
    m_keepWhileFocused = on;
    for (QWidget* w : Widgets())
        if (w) w->installEventFilter(this);
}

bool ParamControl::eventFilter(QObject* watched, QEvent* event) {
    // After the widget's own focus-out handling (a commit), show what arrived meanwhile.
    if (event->type() == QEvent::FocusOut && m_heldBack) {
        // Queued so the widget finishes its own focus-out first; then the focus is checked again,
        // since it may have moved to another widget of the same control.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_heldBack || focused()) return;
                m_heldBack = false;
                showValue(m_value);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

// ---- ParamCommand

ParamCommand::ParamCommand(COptionDialog& dialog, std::string name, QAbstractButton* button, int64_t value)
    : ParamControl(dialog, std::move(name)), m_button(button) {
    m_value = value;
    // A command writes its one fixed value on every click, whatever the parameter currently holds.
    QObject::connect(m_button, &QAbstractButton::clicked, this, [this, value] { Write(value); });
}

// The base Init is skipped: the storage's value is never shown and m_value keeps the command's
// value, while the type is taken only when the parameter is known.
void ParamCommand::Init() {
    const int64_t value = m_value;
    _KivStParam p;
    m_known = m_dialog.Storage().GetParamData(m_name, &p) == 0;
    m_isBool = m_known && p.type == KivParam_Bool;
    m_value = value; // the command's own value, whatever the storage holds
}

std::vector<QWidget*> ParamCommand::Widgets() const {
    return {m_button};
}

// ---- ParamPair

ParamPair::ParamPair(COptionDialog& dialog, std::string low, std::string high, QWidget* control,
                     std::function<void(int64_t, int64_t)> show)
    : ParamControl(dialog, std::move(low)), m_highName(std::move(high)), m_control(control),
      m_show(std::move(show)) {}

// The high end is read first so that the base Init's Display shows the pair with a current high
// value.
void ParamPair::Init() {
    _KivStParam p;
    if (m_dialog.Storage().GetParamData(m_highName, &p) == 0) m_high = ParamValue(p);
    ParamControl::Init();
}

// Reports for the high name only update m_high and re-show the pair; all others go to the base as
// the low end.
void ParamPair::Show(const _KivStParam& p) {
    if (p.name != m_highName) {
        ParamControl::Show(p);
        return;
    }
    m_high = ParamValue(p);
    showValue(m_value);
    changed();
}

// Writes the storage only, without showing or re-evaluating; callers do that afterwards.
void ParamPair::writeHigh(int64_t high) {
    m_high = high;
    m_dialog.Storage().SetParamInt(m_highName, high, true);
}

// The ends are ordered first. If the new low lies above the current high, the high end is written
// first, so the stored low never exceeds the stored high: with 10..20 stored, Commit(30, 40)
// writes 40 and then 30; Commit(40, 30) swaps to the same.
void ParamPair::Commit(int64_t low, int64_t high) {
    if (low > high) std::swap(low, high);
    if (low > m_high) {
        writeHigh(high); // the high end moves up first
        Write(low);
        return;
    }
    Write(low);
    writeHigh(high);
    // Needed because writeHigh neither shows nor re-evaluates, and Write(low) ran while the old
    // high was still held.
    showValue(m_value);
    changed();
}

// ---- ParamBits

ParamBits::ParamBits(COptionDialog& dialog, std::string name,
                     std::vector<std::pair<QCheckBox*, uint32_t>> bits)
    : ParamControl(dialog, std::move(name)), m_bits(std::move(bits)) {
    for (auto& [box, bit] : m_bits) {
        const uint32_t mask = bit;
        QObject::connect(box, &QCheckBox::clicked, this, [this, mask](bool on) {
            // A click sets or clears only its own bit of the current value: value 0x5 with mask
            // 0x2 checked writes 0x7, unchecked writes 0x5.
            Write(on ? (m_value | mask) : (m_value & ~int64_t(mask)));
        });
    }
}

std::vector<QWidget*> ParamBits::Widgets() const {
    return widgetsOf(m_bits);
}

void ParamBits::showValue(int64_t value) {
    for (auto& [box, bit] : m_bits) {
        // Blocked so that setting the check from a value emits no signals of the box.
        QSignalBlocker block(box);
        box->setChecked((value & bit) != 0);
    }
}

// ---- ParamList

ParamList::ParamList(COptionDialog& dialog, std::string name, QComboBox* combo, Writes writes,
                     std::string fixedPath)
    : ParamControl(dialog, std::move(name)), m_combo(combo), m_writes(writes),
      m_fixedPath(std::move(fixedPath)) {
    // activated comes only from the operator's choice, so refilling or selecting the list in code
    // never writes; Id mode writes the item's id, Index mode its position.
    QObject::connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index < 0) return;
        Write(m_writes == Writes::Id ? m_combo->itemData(index).toLongLong() : index);
    });
}

// The items depend on the parameter, so they are rebuilt only after the parameter is known.
void ParamList::Init() {
    ParamControl::Init();
    if (m_known) Refill();
}

// The items come from the "val" children of the camera definition's element, found by the fixed
// path or else the node path linked to the parameter; with no document, no link or no element the
// list is empty.
std::vector<ParamList::Item> ParamList::documentItems() const {
    const auto& doc = m_dialog.Definition();
    if (!doc) return {};
    std::string path = m_fixedPath;
    if (path.empty()) {
        RegisterBinding b;
        if (m_dialog.Storage().GetLinkedData(m_name, &b, sizeof b) != 0) return {};
        path = std::string(b.NodePath());
    }
    if (path.empty()) return {};
    auto element = doc->SelectNode(path).node();
    if (!element) return {};
    std::vector<Item> items;
    for (pugi::xml_node val : element.children("val"))
        items.push_back({ConvertInt(val.attribute("id").value()),
                         QString::fromUtf8(NodeText(pugi::xpath_node(val)).c_str())});
    return items;
}

void ParamList::SetItems(ItemSource source) {
    m_source = std::move(source);
    if (m_known) Refill();
}

// An item source sees the document's items even when there are none; without a source, an empty
// result leaves the current items in place.
void ParamList::Refill() {
    std::vector<Item> items = documentItems();
    if (m_source)
        items = m_source(std::move(items));
    else if (items.empty())
        return; // no document element: the list stays as it was
    QSignalBlocker block(m_combo);
    m_combo->clear();
    for (const Item& item : items) m_combo->addItem(item.text, QVariant::fromValue<qlonglong>(item.id));
    showValue(m_value);
}

// A filter for SetItems that drops every item whose id is in `ids`.
ParamList::ItemSource ParamList::Without(std::vector<int64_t> ids) {
    return [ids = std::move(ids)](std::vector<Item> items) {
        std::erase_if(items,
                      [&](const Item& i) { return std::find(ids.begin(), ids.end(), i.id) != ids.end(); });
        return items;
    };
}

// A filter for SetItems that keeps at most the first `count` items.
ParamList::ItemSource ParamList::FirstOf(size_t count) {
    return [count](std::vector<Item> items) {
        if (items.size() > count) items.resize(count);
        return items;
    };
}

void ParamList::showValue(int64_t value) {
    QSignalBlocker block(m_combo);
    if (m_writes == Writes::Index) {
        // In Index mode a value outside 0 … count-1 shows no selection.
        m_combo->setCurrentIndex(value >= 0 && value < m_combo->count() ? static_cast<int>(value) : -1);
        return;
    }
    // In Id mode a value missing from the items gives findData -1, so no item is selected either.
    m_combo->setCurrentIndex(m_combo->findData(QVariant::fromValue<qlonglong>(value)));
}

std::vector<QWidget*> ParamList::Widgets() const {
    return {m_combo};
}

// ---- ParamNumber

ParamNumber::ParamNumber(COptionDialog& dialog, std::string name, VuSpinEdit* edit, QSlider* slider,
                         ScaleKind scale)
    : ParamControl(dialog, std::move(name)), m_edit(edit), m_slider(slider), m_scale(scale) {
    if (m_edit) {
        QObject::connect(m_edit, &VuSpinEdit::stepped, this, &ParamNumber::onStepped);
        QObject::connect(m_edit, &VuSpinEdit::committed, this, &ParamNumber::onCommitted);
    }
    if (m_slider) {
        m_slider->setTracking(true);
        QObject::connect(m_slider, &QSlider::valueChanged, this, &ParamNumber::onSliderMoved);
        QObject::connect(m_slider, &QSlider::sliderReleased, this, &ParamNumber::onSliderDone);
    }
}

// The value of a slider position comes from the fromPosition hook or the scale within the current
// limits, then passes the adjust hook, if any.
int64_t ParamNumber::valueAt(int position) const {
    int64_t v = fromPosition ? fromPosition(position) : VuScaleValue(m_scale, position, m_min, m_max);
    return adjust ? adjust(v) : v;
}

int ParamNumber::positionOf(int64_t value) const {
    return toPosition ? toPosition(value) : VuScalePosition(m_scale, value);
}

// The limits are saved before the base Init replaces them with the storage's, and put back when
// SetRange has overridden them.
void ParamNumber::Init() {
    int64_t min = m_min, max = m_max;
    ParamControl::Init();
    if (m_rangeOverridden) {
        m_min = min;
        m_max = max;
    }
    if (m_known) {
        applyRange();
        showValue(m_value);
    }
}

// max is raised to at least min: SetRange(100, 50) gives 100 … 100. A repeated identical override
// does nothing.
void ParamNumber::SetRange(int64_t min, int64_t max) {
    max = std::max(min, max);
    if (m_rangeOverridden && min == m_min && max == m_max) return;
    m_rangeOverridden = true;
    m_min = min;
    m_max = max;
    applyRange();
    showValue(m_value);
}

void ParamNumber::SetRangeLabels(QLabel* min, QLabel* max, std::function<QString(int64_t)> format) {
    m_minLabel = min;
    m_maxLabel = max;
    m_rangeFormat = std::move(format);
    if (m_known) applyRange();
}

void ParamNumber::applyRange() {
    if (m_edit) m_edit->SetRange(m_min, m_max);
    auto label = [this](int64_t v) { return m_rangeFormat ? m_rangeFormat(v) : QString::number(v); };
    if (m_minLabel) m_minLabel->setText(label(m_min));
    if (m_maxLabel) m_maxLabel->setText(label(m_max));
    // The slider's range is in positions, taken from the toPosition hook or the scale, and is set
    // with its signals blocked so no write follows.
    if (m_slider) {
        QSignalBlocker block(m_slider);
        int lo = 0, hi = 0;
        if (toPosition) {
            lo = toPosition(m_min);
            hi = toPosition(m_max);
        } else {
            VuScaleRange(m_scale, m_min, m_max, lo, hi);
        }
        m_slider->setRange(lo, hi);
    }
}

void ParamNumber::SetReadout(QLabel* label, std::function<QString(int64_t)> format) {
    m_readout = label;
    m_format = std::move(format);
}

// The slider is set with its signals blocked, so showing a value never runs onSliderMoved and
// never writes.
void ParamNumber::showValue(int64_t value) {
    if (m_edit) m_edit->SetValue(value);
    if (m_slider) {
        QSignalBlocker block(m_slider);
        m_slider->setValue(positionOf(value));
    }
    if (m_readout) m_readout->setText(m_format ? m_format(value) : QString::number(value));
}

void ParamNumber::onSliderMoved(int position) {
    int64_t v = valueAt(position);
    if (m_edit) m_edit->SetValue(v);
    if (m_readout) m_readout->setText(m_format ? m_format(v) : QString::number(v));
    // Keyboard and page steps end at once; a drag writes when it ends.
    if (!m_slider->isSliderDown()) Write(v);
}

// A drag writes only here, once, from the slider's final position.
void ParamNumber::onSliderDone() {
    Write(valueAt(m_slider->value()));
}

// A step refused by acceptStep is undone in the widgets; nothing is written.
void ParamNumber::onStepped(int64_t value) {
    if (acceptStep && !acceptStep(value)) {
        showValue(m_value);
        return;
    }
    Write(value);
}

// Typed text is parsed by the parse hook or as a plain integer, then passed through adjust; a
// failed parse writes nothing.
void ParamNumber::onCommitted(const QString& text) {
    bool ok = false;
    int64_t v = 0;
    if (parse) {
        std::optional<int64_t> parsed = parse(text);
        ok = parsed.has_value();
        v = parsed.value_or(0);
    } else {
        v = text.toLongLong(&ok);
    }
    if (ok && adjust) v = adjust(v);
    // An accept hook decides alone and takes the place of the range check; without one, text
    // outside m_min … m_max (e.g. 2000 in 0 … 1000) brings the operator's message and the old
    // value is shown again.
    if (ok && accept) {
        if (!accept(v)) {
            showValue(m_value);
            return;
        }
    } else if (!ok || v < m_min || v > m_max) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "You must enter a number between %lld and %lld",
                      static_cast<long long>(m_min), static_cast<long long>(m_max));
        m_dialog.Inform(msg);
        showValue(m_value);
        return;
    }
    if (m_timed.empty()) {
        Write(v);
        return;
    }
    // The counter is a local object, so it lives until after the Write at the end of this scope.
    PerfCounter timer(m_timed.c_str(), __LINE__, "");
    Write(v);
}

// Only widgets that exist are listed, so enabling and the focus checks skip the parts not given.
std::vector<QWidget*> ParamNumber::Widgets() const {
    std::vector<QWidget*> w;
    for (QWidget* x : std::initializer_list<QWidget*>{m_edit, m_slider, m_minLabel, m_maxLabel, m_readout})
        if (x) w.push_back(x);
    return w;
}

// ---- ParamCheck

ParamCheck::ParamCheck(COptionDialog& dialog, std::string name, QCheckBox* box)
    : ParamControl(dialog, std::move(name)), m_box(box) {
    QObject::connect(m_box, &QCheckBox::clicked, this, [this](bool on) { Write(on ? 1 : 0); });
}

void ParamCheck::showValue(int64_t value) {
    QSignalBlocker block(m_box);
    m_box->setChecked(value != 0);
}

std::vector<QWidget*> ParamCheck::Widgets() const {
    return {m_box};
}

// ---- ParamRadio

ParamRadio::ParamRadio(COptionDialog& dialog, std::string name,
                       std::vector<std::pair<QAbstractButton*, int64_t>> buttons)
    : ParamControl(dialog, std::move(name)), m_buttons(std::move(buttons)) {
    for (auto& [button, value] : m_buttons) {
        const int64_t v = value;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, v] { Write(v); });
    }
}

// Gives null when no button carries that value.
QAbstractButton* ParamRadio::ButtonFor(int64_t value) const {
    for (const auto& [button, v] : m_buttons)
        if (v == value) return button;
    return nullptr;
}

void ParamRadio::showValue(int64_t value) {
    for (auto& [button, v] : m_buttons) {
        QSignalBlocker block(button);
        button->setChecked(v == value);
    }
}

std::vector<QWidget*> ParamRadio::Widgets() const {
    return widgetsOf(m_buttons);
}

// ---- ParamScaled

ParamScaled::ParamScaled(COptionDialog& dialog, std::string name, VuNumericControl* control, Setup setup)
    : ParamControl(dialog, std::move(name)), m_control(control), m_setup(setup) {
    // The control starts at the setup's minimum, which it shows until a value is known.
    m_control->Initialise(setup.min, setup.max, setup.min, setup.steps, setup.integer, setup.tracking,
                          setup.scale);
    if (!setup.format.isEmpty()) m_control->SetFormat(setup.format);
    // The focus sits in the control's field: a value held back while it is
    // there is shown when the field loses it.
    m_control->Field()->installEventFilter(this);
    QObject::connect(m_control, &VuNumericControl::changing, this, [this](double shown) {
        if (onMoving) onMoving(CountOf(shown));
    });
    QObject::connect(m_control, &VuNumericControl::changed, this, [this](double shown) {
        // The control also reports the value it shows again (a focus loss
        // that drops typed text): that is no change of the operator's, and
        // must not write back over a value held back meanwhile.
        const int64_t count = CountOf(shown);
        // Comparing with the count last shown tells a reshow apart from a real change by the
        // operator.
        if (count == m_shownCount) {
            if (!m_heldBack) showValue(count); // the shown value snaps back to the count's
            return;
        }
        Write(count);
        if (onCommitted) onCommitted(count);
    });
}

void ParamScaled::Init() {
    ParamControl::Init();
    // The fallback is shown when the parameter is unknown or cannot be read, and m_shownCount
    // follows it so its later reshow is not taken as a change.
    if (m_fallback && (!m_known || !Read())) {
        m_control->SetValue(*m_fallback);
        m_shownCount = CountOf(m_control->Value());
    }
}

std::vector<QWidget*> ParamScaled::Widgets() const {
    return {m_control};
}

// The shown value is mapped back to a count by the scale, then rounded or cut: 2.6 gives 3 with
// Nearest, 2 otherwise.
int64_t ParamScaled::CountOf(double shown) const {
    const double count = m_setup.scale.ToCoordinate(shown);
    return m_setup.count == Count::Nearest ? std::llround(count) : static_cast<int64_t>(std::trunc(count));
}

double ParamScaled::ShownOf(int64_t count) const {
    return m_setup.scale.ToValue(static_cast<double>(count));
}

// The shown value is clamped to the setup's range whichever end is larger, so min and max may be
// given in either order.
void ParamScaled::DisplayShown(double shown) {
    const double lo = std::min(m_setup.min, m_setup.max), hi = std::max(m_setup.min, m_setup.max);
    Display(CountOf(std::clamp(shown, lo, hi)));
}

void ParamScaled::showValue(int64_t value) {
    m_shownCount = value;
    m_control->SetValue(ShownOf(value));
}

} // namespace tessel

// ---- ParamNumeric

namespace tessel {

// No spin edit is passed to ParamNumber, so its edit handling stays idle and the numeric control
// takes its place.
ParamNumeric::ParamNumeric(COptionDialog& dialog, std::string name, VuNumericControl* control,
                           QSlider* slider, ScaleKind scale)
    : ParamNumber(dialog, std::move(name), nullptr, slider, scale), m_control(control), m_kind(scale) {
    // Whole numbers from the start, also while the parameter is unknown.
    m_control->Initialise(m_control->Minimum(), m_control->Maximum(), m_control->Value(), 0, true, false,
                          m_kind);
    m_control->TakeNameFromBuddy(); // announced by its label before it is first shown
    QObject::connect(m_control, &VuNumericControl::changed, this, &ParamNumeric::onControlChanged);
    if (slider) {
        // Each follows the other while the operator moves it.
        QObject::connect(m_control, &VuNumericControl::changing, this, [this, slider](double v) {
            QSignalBlocker block(slider);
            slider->setValue(VuScalePosition(m_kind, static_cast<int64_t>(v)));
        });
        QObject::connect(slider, &QSlider::valueChanged, this, [this](int position) {
            QSignalBlocker block(m_control);
            m_control->SetValue(static_cast<double>(VuScaleValue(m_kind, position, m_min, m_max)));
        });
    }
}

// The control is re-initialised only when the limits differ from its own, so a narrowed range
// reaches it with the value it shows.
void ParamNumeric::showValue(int64_t value) {
    ParamNumber::showValue(value);
    QSignalBlocker block(m_control);
    if (m_control->Minimum() != static_cast<double>(m_min) ||
        m_control->Maximum() != static_cast<double>(m_max))
        m_control->Initialise(static_cast<double>(m_min), static_cast<double>(m_max),
                              static_cast<double>(value), 0, true, false, m_kind);
    else
        m_control->SetValue(static_cast<double>(value)); // shown within the range
}

void ParamNumeric::onControlChanged(double value) {
    // The value is cut to a whole number and clamped: 12.7 with limits 0 … 10 gives 10.
    const int64_t v = std::clamp(static_cast<int64_t>(std::trunc(value)), m_min, std::max(m_min, m_max));
    // A focus loss without typing reports the value shown: nothing changed.
    if (v == m_value) {
        showValue(v);
        return;
    }
    Write(v);
}

std::vector<QWidget*> ParamNumeric::Widgets() const {
    std::vector<QWidget*> w = ParamNumber::Widgets();
    // The numeric control is put first, ahead of the slider, labels and readout of the base.
    w.insert(w.begin(), m_control);
    return w;
}

} // namespace tessel
