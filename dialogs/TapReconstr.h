// The tap reconstruction diagram of the Data Output dialog: a small image of
// 8 x 4 pixels, each painted in the colour of the tap that carries it and
// numbered with the pixel clock at which it arrives, filled clock by clock so
// that the order in which the frame grabber receives the taps can be seen.
// For the RGB depth every pixel arrives with its three colours at once.
#pragma once

#include <QTimer>
#include <QWidget>

#include <vector>

namespace tessel {

class CTapReconstr : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 4;
    static constexpr int kRgbFormat = 7; // the RGB animation's format code

    explicit CTapReconstr(QWidget* parent = nullptr);

    // The tap code (0 single, 1 dual, 2 quad) and the animation speed byte.
    void SetTaps(int tapCode, int speed);
    // A tap format id of the current tap code: sets the mode and speed bytes
    // (0: mode 2, speed 2^taps, 1 for two taps; 1: mode 2, speed 2^taps;
    // 2: mode 0, speed 2^taps; 7: mode 2, speed 3; others keep both), then
    // restarts the animation with a clock of speed x 40 ms.
    void SetFormat(int format);
    // The RGB animation: format 7, mode 2, speed 3, a clock of 120 ms.
    void StartRgb();
    // The text under the picture (the format's name).
    void SetCaption(const QString& caption);

    int TapCode() const { return m_taps; }
    int Format() const { return m_format; }
    int Mode() const { return m_mode; }
    int Speed() const { return m_speed; }
    int Clock() const { return m_clock; }
    int PeriodMs() const { return m_timer.interval(); }
    // Whether the animation runs (its clock ticks only while it is shown).
    bool Running() const { return m_running; }

    // For each pixel (row by row), the tap that carries it and the clock at
    // which it arrives (0 first).
    struct Arrival {
        int tap;
        int clock;
    };
    std::vector<Arrival> Order() const;
    int TapCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void restart();
    void tick();
    int clocks() const;

    int m_taps = 0;
    int m_format = 0;
    int m_mode = 2;
    int m_speed = 1;
    int m_clock = 0; // pixel clocks shown so far
    int m_pause = 0; // ticks the full picture stays before the next round
    bool m_running = false;
    QString m_caption;
    QTimer m_timer;
};

} // namespace tessel
