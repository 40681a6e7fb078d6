// The Exposure dialog: exposure control mode and time; automatic exposure and
// gain control (AEC, AGC) with their limits, speeds, luminance target and
// measuring area; the iris output; programmable line and frame time; and the
// live state of the automatic controls.
#pragma once

#include "dialogs/AOI_Preview.h"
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

    bool InitControls() override;
    // Reads the dialog's parameters, then refreshes the status.
    void GetCurValues() override;
    // Limits of the measuring area for the binning divisors dx, dy (1, 2, 3, 4 or 8).
    void SetupArea(int dx, int dy);
    // The live values and state icons of the automatic controls (timer 9995).
    void RefreshStatus();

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
    void ParamChanged(const _KivStParam& param) override;

private:
    QWidget* buildExposureControl();
    QWidget* buildAutomatic();
    QWidget* buildCurrent();
    QWidget* buildLuminance();
    QWidget* buildLimits(const QString& title, QComboBox*& speed, NumberWidgets& limit,
                         const QString& caption);
    QWidget* buildIntegration();
    void declareShapes();
    void readAll();

    bool autoOn() const;
    void applyEnabling();
    void statusText();
    void exposureRange(bool force);
    void frameTimeFloor();
    void lineTimeRange();
    void updatePreview();
    void onPreview(int code, int number, const AreaEdges& edges);
    int stateIcon(bool on, const char* maxReached, const char* minReached);
    void showIcon(QLabel* label, int icon);
    // The current image: its width, and its height in sensor rows.
    int64_t currentWidth();
    int64_t currentRows();
    int64_t readInt(const char* name, int64_t fallback);

    Ui m_ui{};
    ParamRadio* m_control = nullptr;
    ParamNumber* m_exposure = nullptr;
    ParamCheck* m_agc = nullptr;
    ParamCheck* m_aec = nullptr;
    ParamNumber* m_shutter = nullptr;
    ParamNumber* m_gain = nullptr;
    ParamNumber *m_x = nullptr, *m_y = nullptr, *m_width = nullptr, *m_height = nullptr;
    ParamNumber* m_lineTime = nullptr;
    ParamCheck* m_lineTimeOn = nullptr;
    ParamCheck* m_iris = nullptr;
    ParamNumber* m_frameTime = nullptr;
    ParamCheck* m_frameTimeOn = nullptr;
    ParamNumber* m_lum = nullptr;

    double m_gainStep = 1.0, m_gainMin = 0.0; // FloatAnalogGain: code -> dB
    int64_t m_clocksPerPixel = 0;             // ClckPerPix: pixel period in ps
    int64_t m_expMin = -1, m_expMax = -1;
    int64_t m_frameTimeLow = 0, m_frameTimeHigh = 0; // FrameTimeMax value .. FrameTime maximum
    int64_t m_triggerType = 0, m_windowMode = 0;
    std::optional<int64_t> m_tapBalance;
    int m_dx = 1, m_dy = 1;
    int m_aecIcon = kIconAutoOff, m_agcIcon = kIconAutoOff;
};

} // namespace tessel
