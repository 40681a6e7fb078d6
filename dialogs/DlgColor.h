// The Color dialog: the white balance mode with a one-time analysis, the
// coefficients the camera found (read back while Once or Auto runs), the
// manual coefficients, and the manual colour gains and offsets.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace tessel {
class VuNumericControl;

// White balance modes of the camera.
enum WhiteBalanceMode : int64_t { kWbOff = 0, kWbOnce = 1, kWbAuto = 2, kWbManual = 3, kWbAnalyze = 7 };

class CDlgColor : public COptionDialog {
    Q_OBJECT
public:
    CDlgColor(const DialogEnv& env, QWidget* parent);

    using Trio = std::array<VuNumericControl*, 3>; // red, green, blue
    struct Ui {
        QComboBox* mode;
        QPushButton* analyze;
        std::array<QLabel*, 3> coefText;
        Trio coef;
        std::array<QPushButton*, 3> coefUnity;
        Trio gain, offset;
        QPushButton* gainUnity;
        std::array<QPushButton*, 3> offsetZero;
    };
    const Ui& Widgets() const { return m_ui; }

    // Timer 9993: the coefficients are read back; a read-back countdown
    // (Once) ends the timer when it reaches 0, Auto never does.
    void OnWhiteBalanceTick() override;
    int Countdown() const { return m_countdown; }

protected:
    void AfterShow() override;

private:
    void readBack();
    void startReadBack(int64_t mode, bool restart);
    void modeChosen();
    void analyze();

    Ui m_ui{};
    ParamList* m_mode = nullptr;
    std::array<ParamScaled*, 3> m_coef{};
    int m_countdown = 0;
};

} // namespace tessel
