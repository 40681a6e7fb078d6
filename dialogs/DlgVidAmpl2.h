// The Video Amp dialog: the analog front end's pre-amplifier gain, gain and
// offset of each tap (linked if wanted), digital gain and offset, black level
// compensation, tap balance, and the front end's defaults. The values sit on
// two panels, analog and digital; the dialog declares their bindings and rules.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace tessel {
class VuNumericControl;

// Tap balance modes (item data of the list).
enum TapBalance : int64_t { kBalanceOff = 0, kBalanceAuto = 1, kBalanceOnce = 2, kBalanceStatic = 3 };

// Scales of the front end's values: shown = (count - offset) / factor.
inline const VuScale kAnalogGainScale = VuLinearScale(0.0, 341.0 / 12.0); // 1023 counts over 36 dB
inline const VuScale kDigitalGainScale = VuLinearScale(-10.0, 10.0);      // x1.0 to x3.0 in 20 counts
inline const VuScale kDigitalOffsetScale = VuLinearScale(512.0, 1.0);     // count 512 is no offset

// Gain and offset of taps 1 and 2, with the links that keep tap 2 at a fixed
// difference from tap 1, and the refresh that follows the camera's tap balance.
class CDlgAnalogDomain : public QWidget {
    Q_OBJECT
public:
    explicit CDlgAnalogDomain(QWidget* parent);
    struct Ui {
        VuNumericControl *gain1, *gain2, *offset1, *offset2;
        QCheckBox *linkGain, *linkOffset;
    };
    const Ui& Widgets() const { return m_ui; }

    struct Values {
        ParamScaled *gain1, *gain2, *offset1, *offset2;
    };
    // The bindings of the four values, declared by the dialog that reads them.
    void Attach(COptionDialog& dialog, Values values);

    // Tap balance: the mode chosen; Auto refreshes until another mode is
    // chosen, Once until the camera has taken 35 more frames.
    void StartTapBalance(int64_t mode);
    int64_t TapBalanceMode() const { return m_mode; }
    bool Refreshing() const { return m_refresh.isActive(); }
    int64_t TargetFrame() const { return m_target; }
    // Reads the four values again (tap 2's gain from the balance when it runs).
    void RefreshValues();

    // The frame number 35 frames after `frame` on the camera's counter.
    static int64_t TargetFrameOf(int64_t frame);
    // Whether the counter, started at `start`, has come to `target`: the
    // distance forward on the 16-bit counter, so a wrap neither ends the
    // wait early nor a skipped frame number keeps it waiting.
    static bool FrameReached(int64_t start, int64_t target, int64_t now);

    static constexpr int kRefreshMs = 100;
    static constexpr int64_t kOnceFrames = 35;

private:
    void link(ParamScaled* a, ParamScaled* b, QCheckBox* box, double& difference);
    std::optional<int64_t> frameNumber() const;

    Ui m_ui{};
    COptionDialog* m_dialog = nullptr;
    Values m_values{};
    double m_gainDifference = 0.0;   // shown units (dB)
    double m_offsetDifference = 0.0; // counts
    int64_t m_mode = kBalanceOff;
    int64_t m_start = 0, m_target = 0;
    QTimer m_refresh;
};

// Digital gain and offset.
class CDlgDigitalDomain : public QWidget {
    Q_OBJECT
public:
    explicit CDlgDigitalDomain(QWidget* parent);
    struct Ui {
        VuNumericControl *gain, *offset;
    };
    const Ui& Widgets() const { return m_ui; }

private:
    Ui m_ui{};
};

class CDlgVidAmpl2 : public COptionDialog {
    Q_OBJECT
public:
    CDlgVidAmpl2(const DialogEnv& env, QWidget* parent);

    struct Ui {
        QAbstractButton* preAmp[4]; // -3, 0, +3, +6 dB
        QCheckBox* blackComp;
        QComboBox* tapBalance;
        QPushButton* loadDefaults;
    };
    const Ui& Widgets() const { return m_ui; }
    CDlgAnalogDomain& Analog() const { return *m_analog; }
    CDlgDigitalDomain& Digital() const { return *m_digital; }
    // The camera's tap count (1 when it says none from 1 to 16).
    int64_t Taps() const;

protected:
    void AfterShow() override;

private:
    void loadDefaults();

    Ui m_ui{};
    CDlgAnalogDomain* m_analog;
    CDlgDigitalDomain* m_digital;
    ParamRadio* m_preAmp = nullptr;
    ParamList* m_tapBalance = nullptr;
    ParamWatch* m_taps = nullptr;
};

} // namespace tessel
