// The Strobe Control dialog: for each of the camera's two strobe outputs
// whether it fires in standard mode (each, odd or even frame, with a duration
// and a position within the frame, both limited by the frame time) and whether
// it fires on a trigger (with the common trigger-strobe duration and delay).
// The SDI series has no trigger strobe; it sets the outputs' active level here.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace tessel {
class VuNumericControl;

class CDlgStrobeCtrl : public COptionDialog {
    Q_OBJECT
public:
    CDlgStrobeCtrl(const DialogEnv& env, QWidget* parent);

    struct Strobe {
        QCheckBox* standard;
        QComboBox* mode;
        QCheckBox* trigger;
        QLabel* activeCaption;
        QComboBox* active;
    };
    struct Number {
        VuNumericControl* edit;
        QSlider* slider;
        QLabel *minLabel, *maxLabel;
    };
    struct Ui {
        Strobe strobe1, strobe2;
        Number duration1, position1, duration2, position2, triggerDuration, triggerDelay;
    };
    const Ui& Widgets() const { return m_ui; }

private:
    ParamNumeric* bindNumber(const char* name, const Number& n);
    void bindFiringMode(const char* name, const Strobe& s);
    Ui m_ui{};
};

} // namespace tessel
