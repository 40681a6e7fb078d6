// The area preview: the sensor frame scaled into a small window with one
// rectangle per area, which the operator moves (drag inside) or resizes (drag
// an edge or a corner). It tells its dialog the dragged rectangle's edges in
// sensor pixels: 28675 while it moves, 28676 while it is resized, 28678 when
// the button is released; the number is the 1-based rectangle.
#pragma once

#include <QWidget>

#include <vector>

namespace tessel {

inline constexpr int kCmdAreaMoving = 28675;   // 0x7003
inline constexpr int kCmdAreaSizing = 28676;   // 0x7004
inline constexpr int kCmdAreaReleased = 28678; // 0x7006

// Edges of an area in sensor pixels; right and bottom lie one past the area.
struct AreaEdges {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const AreaEdges&) const = default;
};

class CAOI_Preview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 180;
    // Drawing styles: greyed (its controls are off), an area that is switched
    // off, an active area.
    enum Style { Inactive = 0, Off = 1, Active = 2 };

    explicit CAOI_Preview(QWidget* parent = nullptr);

    // The sensor the window shows, in pixels.
    void SetSensorSize(QSize sensor);
    QSize SensorSize() const { return m_sensor; }
    void SetAreaCount(int count);
    int AreaCount() const { return static_cast<int>(m_areas.size()); }
    // Rectangle `number` (1-based) in sensor pixels, and how it is drawn.
    void SetArea(int number, const AreaEdges& edges, int style);
    AreaEdges Area(int number) const;
    int AreaStyle(int number) const;
    // Its place in the window: sensor coordinate x window size / sensor size.
    QRect PreviewRect(int number) const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void command(int code, int number, const tessel::AreaEdges& edges);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    enum Grip { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, Move = 16 };
    struct Slot {
        AreaEdges edges;
        int style = Inactive;
    };
    struct Drag {
        int number = 0;
        int grip = None;
        QPoint start;
        AreaEdges from;
    };
    // The topmost draggable rectangle under `pos` and the grip it offers there.
    int hitTest(const QPoint& pos, int& grip) const;
    AreaEdges dragged(const QPoint& pos) const;
    void setCursorFor(int grip);

    QSize m_sensor{648, 488};
    std::vector<Slot> m_areas;
    Drag m_drag;
};

} // namespace tessel
