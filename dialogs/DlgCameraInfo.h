// The camera-info panel of the main window: image size, frame rate, frame
// time, exposure and temperature, with a temperature indicator that turns warm
// and pulses when the camera gets hot, and a trend of temperature and frame
// rate over the last minutes. The status polling writes its texts and hands
// the values it read to the trend.
#pragma once

#include "model/ParamStorage.h"

#include <optional>

#include <QGroupBox>
#include <QIcon>
#include <QTimer>

class QLabel;

namespace tessel {

class CTrendPlot;

class CDlgCameraInfo : public QGroupBox, public KivParamListener {
    Q_OBJECT
public:
    static constexpr float kWarm = 30.0f;
    static constexpr float kHot = 50.0f;

    explicit CDlgCameraInfo(QWidget* parent = nullptr);

    void SetSize(const QString& text);
    void SetFrameRate(const QString& text);
    void SetFrameTime(const QString& text);
    void SetExposure(const QString& text);
    void SetTemperatureText(const QString& text);
    QString SizeText() const;
    QString FrameRateText() const;
    QString FrameTimeText() const;
    QString ExposureText() const;
    QString TemperatureText() const;

    void InitIndicator();
    // 1 cool (< 30), 2 warm (< 50), 3 hot (pulsing).
    void SetTemperature(float degrees);
    int IndicatorState() const { return m_state; }
    bool IsPulsing() const { return m_pulse.isActive(); }
    QSize IndicatorSize() const;

    // Values for the trend; nothing leaves a gap (no camera, a failed read).
    void RecordTemperature(std::optional<double> degrees);
    void RecordFrameRate(std::optional<double> fps);
    void SetTrendShown(bool shown);
    bool TrendShown() const;
    CTrendPlot& Trend() { return *m_trend; }
    static constexpr int kTemperatureSeries = 0;
    static constexpr int kFrameRateSeries = 1;

    void OnParamChanged(const _KivStParam&) override {}

private:
    void pulseTick();
    QLabel* m_size;
    QLabel* m_fps;
    QLabel* m_ftm;
    QLabel* m_exp;
    QLabel* m_tmp;
    QLabel* m_indicator = nullptr;
    CTrendPlot* m_trend = nullptr;
    int m_state = 0;
    bool m_pulseOn = false;
    QTimer m_pulse;
    QIcon m_icons[4]; // initial, cool, warm, hot
};

} // namespace tessel
