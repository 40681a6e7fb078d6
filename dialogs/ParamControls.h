// The shapes an option dialog is built from. Each binds one widget group to a
// named parameter: it takes its range and value from the storage, writes the
// operator's changes with the notify flag, and shows changes the storage
// reports without writing back.
#pragma once

#include "controls/Scale.h"
#include "model/ParamStorage.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSlider;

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
    int64_t Minimum() const { return m_min; }
    int64_t Maximum() const { return m_max; }
    virtual bool IsBool() const { return m_isBool; }
    // A parameter the dialog leaves out (a camera series that lacks it): the
    // shape is neither refreshed nor read, and ignores reported changes.
    void SetOmitted(bool omitted) { m_omitted = omitted; }
    bool Omitted() const { return m_omitted; }

    // Takes range and value from the storage and shows them.
    virtual void Init();
    // A change reported by the storage.
    void Show(const _KivStParam& p);
    // Shows a value without writing it.
    void Display(int64_t value);
    // Writes a value as the operator's change: storage set with notify, then onChange.
    int Write(int64_t value);
    virtual void SetEnabled(bool enabled) = 0;

    // Called after every new value, shown or written (the dialog's rules).
    std::function<void(int64_t)> onChange;

protected:
    virtual void showValue(int64_t value) = 0;

    COptionDialog& m_dialog;
    std::string m_name;
    bool m_known = false;
    bool m_isBool = false;
    bool m_omitted = false;
    int64_t m_value = 0;
    int64_t m_min = 0, m_max = 0;
};

// A drop-down list filled from the value list ("val" elements) of the
// parameter's element; writes the item's id or its index.
class ParamList : public ParamControl {
public:
    enum class Writes { Id, Index };
    ParamList(COptionDialog& dialog, std::string name, QComboBox* combo, Writes writes,
              std::string fixedPath = {});
    void Init() override;
    void SetEnabled(bool enabled) override;
    QComboBox* Combo() const { return m_combo; }
    // Refills the list from another element (e.g. the formats of a tap mode).
    void SetPath(std::string path) { m_fixedPath = std::move(path); }

protected:
    void showValue(int64_t value) override;

private:
    void fill();
    QComboBox* m_combo;
    Writes m_writes;
    std::string m_fixedPath;
};

// A number: edit with spin buttons, optionally a slider (linear or
// logarithmic) and a readout. The slider writes when a drag ends; the edit
// when it is committed, after a range check; the spin at each step.
class ParamNumber : public ParamControl {
public:
    ParamNumber(COptionDialog& dialog, std::string name, VuSpinEdit* edit, QSlider* slider = nullptr,
                ScaleKind scale = ScaleKind::Linear);
    void Init() override;
    void SetEnabled(bool enabled) override;
    // Overrides the parameter's limits (dialog rules); keeps the value.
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

// The widgets of a number with a slider, on two rows of a grid from `row`:
// the caption (a label or a check box) and the edit, then the minimum label,
// the slider and the maximum label. The grid's middle column stretches.
struct NumberWidgets {
    VuSpinEdit* edit;
    QSlider* slider;
    QLabel* minLabel;
    QLabel* maxLabel;
};
NumberWidgets AddNumberRows(QGridLayout* grid, int row, QWidget* caption);

// A check box on a Boolean (or 0/1 integer) parameter.
class ParamCheck : public ParamControl {
public:
    ParamCheck(COptionDialog& dialog, std::string name, QCheckBox* box);
    void SetEnabled(bool enabled) override;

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
    void SetEnabled(bool enabled) override;
    QAbstractButton* ButtonFor(int64_t value) const;

protected:
    void showValue(int64_t value) override;

private:
    std::vector<std::pair<QAbstractButton*, int64_t>> m_buttons;
};

} // namespace tessel
