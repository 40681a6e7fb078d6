// The Exposure dialog: exposure control mode and time; automatic exposure and
// gain control (AEC, AGC) with their limits, speeds, luminance target and
// measuring area; the iris output; programmable line and frame time; and the
// live state of the automatic controls.
#pragma once

#include "dialogs/AOI_Preview.h"
#include "dialogs/AreaBinding.h"
#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace tessel {

// State icons of the automatic controls.
inline constexpr int kIconAtMaximum = 147;
inline constexpr int kIconWithinLimits = 149;
inline constexpr int kIconAutoOff = 164;
inline constexpr int kIconAtMinimum = 165;

class CDlgExposure_W : public COptionDialog {
    Q_OBJECT
public:
    CDlgExposure_W(const DialogEnv& env, QWidget* parent);

    // Reads the dialog's parameters, then refreshes the status.
    void GetCurValues() override;
    // Limits of the measuring area for the binning divisors dx, dy (1, 2, 3, 4 or 8).
    void SetupArea(int dx, int dy);
    // The live values and state icons of the automatic controls.
    void RefreshStatus();

    void OnFrameTimeTick(std::optional<int64_t> frameTime) override;
    void OnExposureTick(std::optional<int64_t> exposure) override;
    void OnAutoStatusTick() override;
    void OnSizeRefresh(int dx, int dy) override;

    struct Ui {
        QRadioButton *off, *pulseWidth, *internal, *external;
        NumberWidgets exposure;
        QCheckBox *aec, *agc, *iris;
        VuSpinEdit *areaX, *areaY, *areaWidth, *areaHeight;
        CAOI_Preview* preview;
        QComboBox* avgPeak;
        NumberWidgets lum;
        QComboBox* aecSpeed;
        NumberWidgets shutter;
        QComboBox* agcSpeed;
        NumberWidgets gain;
        QLabel *curExposure, *curGain, *curLum, *aecIcon, *agcIcon;
        QCheckBox* lineTimeOn;
        NumberWidgets lineTime;
        QLabel *lineTimeUs, *lineTimeUsCaption;
        QCheckBox* frameTimeOn;
        NumberWidgets frameTime;
    };
    const Ui& Widgets() const { return m_ui; }
    int AecIcon() const { return m_aecIcon; }
    int AgcIcon() const { return m_agcIcon; }

protected:
    void AfterShow() override;
    void ParamChanged(const _KivStParam& param) override;

private:
    void declareShapes();

    bool autoOn() const;
    void frameTimeFloor();
    void showExposure(std::optional<int64_t> exposure);
    int stateIcon(bool on, ParamWatch* maxReached, ParamWatch* minReached);
    void showIcon(QLabel* label, int icon);

    Ui m_ui{};
    ParamRadio* m_control = nullptr;
    ParamCheck *m_agc = nullptr, *m_aec = nullptr, *m_frameTimeOn = nullptr;
    ParamNumber* m_frameTime = nullptr;
    ParamWatch *m_lineTimeMax = nullptr, *m_cameraFrameTime = nullptr, *m_frameTimeMax = nullptr;
    ParamWatch *m_curGain = nullptr, *m_curLum = nullptr, *m_cameraExposure = nullptr;
    ParamWatch *m_clocksPerPixel = nullptr, *m_currentWidth = nullptr, *m_currentHeight = nullptr;
    ParamWatch* m_verticalBinning = nullptr;
    std::vector<ParamWatch*> m_reached; // AEC, AGC at the maximum; AEC, AGC at the minimum
    std::optional<AreaBinding> m_area;

    double m_gainStep = 1.0, m_gainMin = 0.0; // FloatAnalogGain: code -> dB
    int m_dx = 1, m_dy = 1;
    int m_aecIcon = kIconAutoOff, m_agcIcon = kIconAutoOff;
};

} // namespace tessel
