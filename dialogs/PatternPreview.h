// The test image preview: a small picture of the image the camera sends, the
// chosen test pattern (or a stand-in for the live image), with the
// superimposed crosshair and the two pairs of measuring lines where the
// camera draws them, scaled from sensor pixels to the window.
#pragma once

#include <QWidget>

#include <optional>
#include <utility>

namespace tessel {

class CPatternPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 180;

    // What the camera sends.
    enum class Pattern { Live, Black, Gray, White, HorizontalRamp, VerticalRamp, DiagonalRamp, Checkerboard };
    // The pattern a test mode's name describes (Live when it names none).
    static Pattern PatternOf(const QString& name);

    explicit CPatternPreview(QWidget* parent = nullptr);

    // The image the positions refer to, in pixels.
    void SetSensorSize(QSize sensor);
    QSize SensorSize() const { return m_sensor; }
    void SetPattern(Pattern pattern);
    Pattern CurrentPattern() const { return m_pattern; }
    // The superimposed marks; nothing hides them. The brightness (0 .. 1) is
    // the grey the camera draws them in.
    void SetCrosshair(bool shown);
    bool Crosshair() const { return m_crosshair; }
    void SetColumns(std::optional<std::pair<int, int>> columns);
    void SetRows(std::optional<std::pair<int, int>> rows);
    void SetBrightness(double level);

    // Where a sensor column or row lies in the window: position x window
    // size / sensor size.
    int ColumnAt(int column) const;
    int RowAt(int row) const;
    // The window positions of the line markers shown (nothing when hidden).
    std::optional<std::pair<int, int>> ColumnMarkers() const;
    std::optional<std::pair<int, int>> RowMarkers() const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void paintPattern(class QPainter& p, const QRect& frame) const;

    QSize m_sensor{648, 488};
    Pattern m_pattern = Pattern::Live;
    bool m_crosshair = false;
    std::optional<std::pair<int, int>> m_columns, m_rows;
    double m_brightness = 1.0;
};

} // namespace tessel
