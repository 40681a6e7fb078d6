// The Test Image dialog: the camera's test pattern; for the superimposed
// pattern a crosshair and two pairs of measuring lines (two columns, two
// rows) with their brightness and the distance within each pair, in pixels
// or in physical units; a check of the connection (Ping); and on the SDI
// series the image overlays.
#pragma once

#include "dialogs/OptionDialog.h"
#include "dialogs/ParamControls.h"

#include <QTimer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessel {
class CPatternPreview;
class VuDoubleSliderControl;
class VuSpinEdit;

// The list entry of the superimposed test pattern.
inline constexpr int kSuperimposedEntry = 9;

class CDlgPattern : public COptionDialog {
    Q_OBJECT
public:
    CDlgPattern(const DialogEnv& env, QWidget* parent);

    // The two lines of one axis: their edits, the double slider, the distance.
    struct LineWidgets {
        VuSpinEdit *first, *second;
        VuDoubleSliderControl* slider;
        QLineEdit* distance;
        QLabel* unit;
    };
    struct Ui {
        QComboBox* testMode;
        QCheckBox *crosshair, *lines;
        NumberWidgets brightness;
        LineWidgets x, y;
        QCheckBox* scale;
        QLineEdit* scaleEdit;
        QPushButton* ping;
        QLabel *pingIcon, *pingText;
        QGroupBox* overlays;
        QCheckBox *yHist, *rgbHist, *smpte, *frameNum, *fieldMark;
        CPatternPreview* preview;
    };
    const Ui& Widgets() const { return m_ui; }

    // The distance text and unit of the lines `first` .. `second` at a scale
    // of `micrometres` per pixel (nothing: in pixels).
    static std::pair<QString, QString> DistanceText(int64_t first, int64_t second,
                                                    std::optional<double> micrometres);
    // The icon Ping shows (a resource path).
    QString PingIcon() const { return m_pingIcon; }

    void OnSizeRefresh(int dx, int dy) override;

protected:
    void BeforeRead() override;
    void AfterShow() override;
    void ParamChanged(const _KivStParam& p) override;

private:
    struct Axis {
        ParamNumber *first, *second;
        ParamPair* pair;
        ParamWatch* limits; // the camera's line or frame valid limits
        LineWidgets widgets;
    };
    void declareAxis(Axis& axis, const char* first, const char* second, const LineWidgets& w);
    // The largest position of an axis (from the camera's limits).
    int64_t axisMaximum(const Axis& axis) const;
    // Puts positions beyond the axis back within it and writes the corrections.
    void fitAxis(Axis& axis);
    // The lines a slider shows (a dragged bar keeps their distance).
    std::pair<int64_t, int64_t> sliderLines(const Axis& axis, bool band) const;
    void sliderMoving(Axis& axis);
    void sliderReleased(Axis& axis);
    void showDistance(const Axis& axis, int64_t first, int64_t second);
    std::optional<double> scale() const;
    bool superimposed() const;
    void ping();
    void showPing(const QString& icon, const QString& text);

    Ui m_ui{};
    ParamList* m_testMode = nullptr;
    ParamCheck *m_crosshair = nullptr, *m_lines = nullptr;
    ParamNumber* m_brightness = nullptr;
    Axis m_x{}, m_y{};
    bool m_shown = false;
    QTimer m_pingRead, m_pingHold;
    QString m_pingIcon;
};

} // namespace tessel
