// The Pulse dialog: the camera's internal pulse generator. The camera counts
// period and width in units of the granularity (10^e µs); the dialog shows
// and takes microseconds, derives the delay and the frequency, sets the number
// of pulses to send (or continuous) and starts and stops the generator.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <QPixmap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessel {

// The pulse counter: bits 0-15 the number of pulses, bit 16 continuous.
inline constexpr int64_t kPulsesContinuous = 0x10000;
inline constexpr int64_t kPulseCountMask = 0xFFFF;

class CDlgPulse : public COptionDialog {
    Q_OBJECT
public:
    CDlgPulse(const DialogEnv& env, QWidget* parent);

    struct Ui {
        QComboBox* granularity;
        VuSpinEdit *period, *width;
        QLineEdit *delay, *frequency;
        QRadioButton *continuous, *send;
        VuSpinEdit* count;
        QPushButton* startStop;
        QLabel* statusIcon;
    };
    const Ui& Widgets() const { return m_ui; }

    // The unit of granularity index e in µs: 10^e (1 / 10^|e| for a negative e).
    static double UnitOf(int64_t e);
    // The microseconds shown for a count, and the count of typed microseconds.
    static int64_t MicrosecondsOf(int64_t count, int64_t e);
    static int64_t CountOf(double microseconds, int64_t e);
    // The status picture: running or stopped.
    static QPixmap StatusIcon(bool running);

private:
    Ui m_ui{};
};

} // namespace tessel
