// The shapes an option dialog is built from. Each binds one widget group to a
// named parameter: it takes its range and value from the storage, writes the
// operator's changes with the notify flag, and shows changes the storage
// reports without writing back.
#pragma once

#include "controls/Scale.h"
#include "model/ParamStorage.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QWidget;
class QEvent;

namespace tessel {
class COptionDialog;
class VuSpinEdit;

// The value of a parameter record as an integer (booleans as 0/1).
int64_t ParamValue(const _KivStParam& p);

class ParamControl : public QObject {
    Q_OBJECT
public:
    ParamControl(COptionDialog& dialog, std::string name);
    ~ParamControl() override;

    const std::string& Name() const { return m_name; }
    // Whether the storage knows the parameter (a definition may lack it).
    bool Known() const { return m_known; }
    int64_t Value() const { return m_value; }
    bool Is(int64_t value) const { return m_value == value; }
    bool In(std::initializer_list<int64_t> values) const;
    int64_t Minimum() const { return m_min; }
    int64_t Maximum() const { return m_max; }
    // The parameter's own limits, whatever a dialog rule narrowed them to.
    int64_t StoredMinimum() const { return m_storedMin; }
    int64_t StoredMaximum() const { return m_storedMax; }
    virtual bool IsBool() const { return m_isBool; }
    // Whether the binding stands for a value the dialog reads and hears (a
    // command button does not).
    virtual bool HasValue() const { return true; }
    // A parameter the dialog leaves out (a camera series that lacks it): the
    // binding is neither refreshed nor read, and ignores reported changes.
    void SetOmitted(bool omitted) { m_omitted = omitted; }
    bool Omitted() const { return m_omitted; }

    // The names the binding reads and hears (one, or two for a pair).
    virtual std::vector<std::string> Names() const { return {m_name}; }
    // The last known value of one of its names.
    virtual int64_t ValueOf(const std::string&) const { return m_value; }

    // Takes range and value from the storage and shows them.
    virtual void Init();
    // A change reported by the storage.
    virtual void Show(const _KivStParam& p);
    // Shows a value without writing it.
    void Display(int64_t value);
    // Writes a value as the operator's change: storage set with notify, then
    // onChange and the dialog's rules. Returns the storage's result.
    int Write(int64_t value);
    // Reads the value from the camera now; the storage reports a change back
    // through Show(). Returns the value, or nothing when the read failed.
    std::optional<int64_t> Read();

    // The widgets the binding drives, in tab order; enabling switches them all.
    virtual std::vector<QWidget*> Widgets() const = 0;
    void SetEnabled(bool enabled);

    // Policies. When the camera refuses a write, show the previous value
    // again instead of the refused one.
    void RestoreOnRefusal(bool on = true) { m_restoreOnRefusal = on; }
    // While one of the widgets has the keyboard focus, values that arrive
    // (the camera's, a rule's) are kept for later and the operator's typing
    // stays; the last of them is shown when the focus leaves.
    void KeepWhileFocused(bool on = true);

    // Called after every new value, shown or written (the binding's own reaction).
    std::function<void(int64_t)> onChange;

protected:
    virtual void showValue(int64_t value) = 0;
    bool focused() const;
    void changed();

    COptionDialog& m_dialog;
    std::string m_name;
    bool m_known = false;
    bool m_isBool = false;
    bool m_omitted = false;
    bool m_restoreOnRefusal = false;
    bool m_keepWhileFocused = false;
    bool m_heldBack = false;
    int64_t m_value = 0;
    int64_t m_min = 0, m_max = 0;
    int64_t m_storedMin = 0, m_storedMax = 0;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A value without a control: read and heard like a bound control, offering
// its last known value to the dialog's rules.
class ParamWatch : public ParamControl {
public:
    using ParamControl::ParamControl;
    std::vector<QWidget*> Widgets() const override { return {}; }

protected:
    void showValue(int64_t) override {}
};

// A button that writes a fixed value (a command such as a software trigger).
class ParamCommand : public ParamControl {
public:
    ParamCommand(COptionDialog& dialog, std::string name, QAbstractButton* button, int64_t value);
    bool HasValue() const override { return false; }
    void Init() override;
    std::vector<QWidget*> Widgets() const override;

protected:
    void showValue(int64_t) override {}

private:
    QAbstractButton* m_button;
};

// Two values on one control (a double slider's low and high end): `show`
// draws both; Commit writes both in the order that never leaves the camera
// with a low end above the high end.
class ParamPair : public ParamControl {
public:
    ParamPair(COptionDialog& dialog, std::string low, std::string high, QWidget* control,
              std::function<void(int64_t low, int64_t high)> show);
    void Init() override;
    void Show(const _KivStParam& p) override;
    std::vector<std::string> Names() const override { return {m_name, m_highName}; }
    int64_t ValueOf(const std::string& name) const override { return name == m_highName ? m_high : m_value; }
    std::vector<QWidget*> Widgets() const override { return {m_control}; }
    int64_t High() const { return m_high; }
    void Commit(int64_t low, int64_t high);

protected:
    void showValue(int64_t low) override { m_show(low, m_high); }

private:
    void writeHigh(int64_t high);
    std::string m_highName;
    QWidget* m_control;
    std::function<void(int64_t, int64_t)> m_show;
    int64_t m_high = 0;
};

// A group of bits of one parameter, one check box per bit (an overlay
// register): a click sets or clears its bit and keeps the others.
class ParamBits : public ParamControl {
public:
    ParamBits(COptionDialog& dialog, std::string name, std::vector<std::pair<QCheckBox*, uint32_t>> bits);
    std::vector<QWidget*> Widgets() const override;

protected:
    void showValue(int64_t value) override;

private:
    std::vector<std::pair<QCheckBox*, uint32_t>> m_bits;
};

// A drop-down list filled from the value list ("val" elements) of the
// parameter's element; writes the item's id or its index. An item source may
// change what the document offers: leave ids out, keep the first n entries,
// or build the items from other values.
class ParamList : public ParamControl {
public:
    enum class Writes { Id, Index };
    struct Item {
        int64_t id;
        QString text;
    };
    using ItemSource = std::function<std::vector<Item>(std::vector<Item> document)>;

    ParamList(COptionDialog& dialog, std::string name, QComboBox* combo, Writes writes,
              std::string fixedPath = {});
    void Init() override;
    std::vector<QWidget*> Widgets() const override;
    QComboBox* Combo() const { return m_combo; }
    // Refills the list from another element (e.g. the formats of a tap mode).
    void SetPath(std::string path) { m_fixedPath = std::move(path); }
    // The items shown, from the document's; refills the list at once.
    void SetItems(ItemSource source);
    void Refill();

    // Sources for the common cases.
    static ItemSource Without(std::vector<int64_t> ids);
    static ItemSource FirstOf(size_t count);

protected:
    void showValue(int64_t value) override;

private:
    std::vector<Item> documentItems() const;
    QComboBox* m_combo;
    Writes m_writes;
    std::string m_fixedPath;
    ItemSource m_source;
};

// A number: edit with spin buttons, optionally a slider on a scale and a
// readout. One commit policy for every number: the edit writes when it is
// committed (Enter or focus loss) after a range check, the slider when a drag
// ends (keyboard steps at once), the spin at each step.
class ParamNumber : public ParamControl {
public:
    ParamNumber(COptionDialog& dialog, std::string name, VuSpinEdit* edit, QSlider* slider = nullptr,
                ScaleKind scale = ScaleKind::Linear);
    void Init() override;
    std::vector<QWidget*> Widgets() const override;
    // Overrides the parameter's limits (dialog rules); keeps the value.
    // Unchanged limits leave the widgets alone.
    void SetRange(int64_t min, int64_t max);
    void SetReadout(QLabel* label, std::function<QString(int64_t)> format);
    // Labels at the slider's ends showing the range (default: the numbers).
    void SetRangeLabels(QLabel* min, QLabel* max, std::function<QString(int64_t)> format = {});
    // Typed values are written inside a scope timer named after `function`.
    void SetTimed(std::string function) { m_timed = std::move(function); }
    // Reads a typed text (default: a decimal number; nothing when it is none).
    std::function<std::optional<int64_t>(const QString&)> parse;
    // A compound rule for typed values: when it returns false the old value is
    // restored silently instead of the range message.
    std::function<bool(int64_t)> accept;
    // A rule for values the arrows step to: a refused step is undone silently.
    std::function<bool(int64_t)> acceptStep;
    // Applied to a typed or slid value before it is checked and written.
    std::function<int64_t(int64_t)> adjust;
    // Slider position for a value, and value for a position (default: the scale).
    std::function<int(int64_t)> toPosition;
    std::function<int64_t(int)> fromPosition;
    QSlider* Slider() const { return m_slider; }
    VuSpinEdit* Edit() const { return m_edit; }

protected:
    void showValue(int64_t value) override;

private:
    void applyRange();
    void onSliderMoved(int position);
    void onSliderDone();
    void onCommitted(const QString& text);
    void onStepped(int64_t value);
    int64_t valueAt(int position) const;
    int positionOf(int64_t value) const;

    VuSpinEdit* m_edit;
    QSlider* m_slider;
    ScaleKind m_scale;
    QLabel* m_readout = nullptr;
    std::function<QString(int64_t)> m_format;
    QLabel* m_minLabel = nullptr;
    QLabel* m_maxLabel = nullptr;
    std::function<QString(int64_t)> m_rangeFormat;
    std::string m_timed;
    bool m_rangeOverridden = false;
};

// The widgets of a number with a slider (a dialog's form holds them): the
// edit, the slider, and the labels at the slider's ends.
struct NumberWidgets {
    VuSpinEdit* edit;
    QSlider* slider;
    QLabel* minLabel;
    QLabel* maxLabel;
};

// A check box on a Boolean (or 0/1 integer) parameter.
class ParamCheck : public ParamControl {
public:
    ParamCheck(COptionDialog& dialog, std::string name, QCheckBox* box);
    std::vector<QWidget*> Widgets() const override;
    bool Checked() const { return m_value != 0; }

protected:
    void showValue(int64_t value) override;

private:
    QCheckBox* m_box;
};

// Radio buttons, each standing for one value.
class ParamRadio : public ParamControl {
public:
    ParamRadio(COptionDialog& dialog, std::string name,
               std::vector<std::pair<QAbstractButton*, int64_t>> buttons);
    std::vector<QWidget*> Widgets() const override;
    QAbstractButton* ButtonFor(int64_t value) const;

protected:
    void showValue(int64_t value) override;

private:
    std::vector<std::pair<QAbstractButton*, int64_t>> m_buttons;
};

class VuNumericControl;

// A number on the numeric control with its drop-down slider: the control
// shows the parameter's count through a scale (shown = (count - offset) /
// factor) and reports finished changes (spin run ended, slider released,
// text committed), which are written as counts. Intermediate values (spin
// steps, slider drags with tracking) reach `onMoving` without a write.
class ParamScaled : public ParamControl {
public:
    // How a shown value becomes a count: the nearest count, or the count
    // below it (a gain typed as 3.999 with factor 1024 writes 4094).
    enum class Count { Nearest, Truncated };
    struct Setup {
        double min, max; // shown range
        int steps;       // spin steps over the range
        bool integer;    // typed and shown as an integer
        VuScale scale;
        bool tracking = false; // report slider drags while they run
        QString format = {};   // e.g. "%.3f" (empty: the control's)
        Count count = Count::Nearest;
    };
    ParamScaled(COptionDialog& dialog, std::string name, VuNumericControl* control, Setup setup);
    void Init() override;
    std::vector<QWidget*> Widgets() const override;
    VuNumericControl* Control() const { return m_control; }
    // The count of a shown value and the shown value of a count.
    int64_t CountOf(double shown) const;
    double ShownOf(int64_t count) const;
    double Shown() const { return ShownOf(m_value); }
    // Shows a value in shown units without writing it (clamped to the range).
    void DisplayShown(double shown);
    // The shown value when the camera does not answer the read in Init (or
    // the definition lacks the parameter); nothing is written.
    void FallbackWhenUnread(double shown) { m_fallback = shown; }
    // An intermediate value the operator is moving through, as a count.
    std::function<void(int64_t)> onMoving;
    // A finished change of the count the operator made, after it was written.
    std::function<void(int64_t)> onCommitted;

protected:
    void showValue(int64_t value) override;

private:
    VuNumericControl* m_control;
    Setup m_setup;
    std::optional<double> m_fallback;
    int64_t m_shownCount = 0; // the count the control last showed
};

} // namespace tessel

namespace tessel {
class VuNumericControl;

// A number in the numeric control, optionally with a slider beside it on the
// same scale and labels at the slider's ends (the slider as for ParamNumber).
// The control writes a finished change (a committed entry, the end of a run
// of spin steps, a move in its own slider window) truncated to an integer and
// follows the slider while it is dragged. Values written stay within the
// range, so a slider that reaches one position past the maximum writes the
// maximum.
class ParamNumeric : public ParamNumber {
public:
    ParamNumeric(COptionDialog& dialog, std::string name, VuNumericControl* control,
                 QSlider* slider = nullptr, ScaleKind scale = ScaleKind::Linear);
    std::vector<QWidget*> Widgets() const override;
    VuNumericControl* Control() const { return m_control; }

protected:
    void showValue(int64_t value) override;

private:
    void onControlChanged(double value);
    VuNumericControl* m_control;
    ScaleKind m_kind;
};

} // namespace tessel
