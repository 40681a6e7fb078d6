// The Trigger dialog: the trigger source and its behaviour, frames per
// trigger (or continuous), pulses per capture, the exposure delay after a
// trigger, the software trigger, and the strobes fired by a trigger.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace tessel {

// Frames per trigger at or above this value mean continuous capture ("CONT").
inline constexpr int64_t kFramesContinuous = 65535;

class CDlgTrigger : public COptionDialog {
    Q_OBJECT
public:
    CDlgTrigger(const DialogEnv& env, QWidget* parent);

    struct Ui {
        QComboBox *source, *mode, *edge, *over, *debounce;
        QPushButton* softwareTrigger;
        NumberWidgets frames, pulses, delay;
        QCheckBox *strobe1, *strobe2;
        NumberWidgets strobeDuration, strobeDelay;
    };
    const Ui& Widgets() const { return m_ui; }

    // The frames-per-trigger text of a value, and the value of a typed text.
    static QString FramesText(int64_t frames);
    static int64_t FramesOf(const QString& text);

private:
    Ui m_ui{};
};

} // namespace tessel
