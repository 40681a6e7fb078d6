// The level tool: a square picture of the transfer curve of the camera's
// image enhancement mode (1 to 6) with its two transfer points, which the
// operator drags with the mouse or moves with the keys.
//
// Each mode has a face of its own that keeps its own two points:
//   1, 2  threshold faces: black below point 1, white above it (mode 1), or
//         white between the points and black outside them (mode 2);
//   3, 4  levels faces: black below point 1, white above point 2, and between
//         them the identity (mode 3) or the stretched segment (mode 4);
//   5, 6  polyline faces: the curve from the lower left corner through point 1
//         (and point 2 in mode 6) to the upper right corner.
// Points are pixels in the control, y downwards. Values map to them through
// a horizontal and a vertical scale (pixels per value unit):
//     x = trunc(X * horizontal scale), y = trunc(height - Y * vertical scale).
//
// Mouse, threshold and levels faces: a press moves the point nearer by
// horizontal distance to it (a tie goes to point 2; mode 1 always takes point
// 1) and drags it; outside mode 1 the points stay in order (point 1 never right
// of point 2). Polyline faces: a press on a point's 6 x 6 square drags it
// (point 2 only in mode 6); with keep x / keep y order (mode 6) a dragged point
// keeps its old x / y where it would pass the other point.
// Points never leave the control.
//
// Keys: the arrow keys move the focused point by a pixel (ten with Shift)
// along the axes its mode uses, as a drag would; Space hands the focus to the
// other point in the modes that have two.
//
// Notifications: dragging() (code 2001) after every mouse move while the
// button is down, released() (code 2002) when it is released; a key move gives
// one of each.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <map>
#include <memory>

class QPainter;

namespace tessel {

// Which of X1, X2, Y1, Y2 a mode uses and which of the dialog's sliders
// (horizontal for X, vertical for Y) it enables.
struct LevelProfile {
    bool x1 = false, x2 = false, y1 = false, y2 = false;
    bool horizontal = false, vertical = false;
    friend bool operator==(const LevelProfile&, const LevelProfile&) = default;
};

// The client rectangle as the faces measure it: right and bottom lie one
// pixel past the last column and row.
struct LevelArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// One mode's picture and mouse rules. The base rules are those of the
// threshold and levels faces.
class LevelFace {
public:
    LevelFace(int mode, const LevelArea& area);
    virtual ~LevelFace() = default;

    virtual void Draw(QPainter& painter) const = 0;
    // Only the polyline face keeps the ordering; the others ignore it.
    virtual void SetOrdering(bool /*keepX*/, bool /*keepY*/) {}
    virtual void Press(QPoint p);
    virtual void Release(QPoint p);
    virtual void Drag(QPoint p);

    // Moves one point (1 or 2) to p as a drag of it would.
    void MovePoint(int index, QPoint p);

    int Mode() const { return m_mode; }
    const LevelProfile& Profile() const { return m_profile; }
    // How many points the mode shows (1 in modes 1 and 5, else 2).
    int PointCount() const { return m_profile.x2 ? 2 : 1; }
    QPoint Point(int index) const { return index == 1 ? m_p1 : m_p2; }
    void SetPoints(QPoint p1, QPoint p2) {
        m_p1 = p1;
        m_p2 = p2;
    }
    bool Dragging(int index) const { return index == 1 ? m_drag1 : m_drag2; }
    const LevelArea& Area() const { return m_area; }
    // A new area: points at the thirds stay at the thirds, others keep their
    // place in proportion.
    void SetArea(const LevelArea& area);

protected:
    static QPoint third(const LevelArea& a, int n) {
        return {a.left + n * a.Width() / 3, a.bottom - n * a.Height() / 3};
    }
    // Fills the columns from x = a up to x = b.
    void fillColumns(QPainter& painter, int a, int b, const QColor& colour) const;
    // A vertical line two pixels wide at x.
    void verticalLine(QPainter& painter, int x, const QColor& colour) const;

    int m_mode;
    LevelArea m_area;
    LevelProfile m_profile;
    QPoint m_p1, m_p2;
    bool m_drag1 = false, m_drag2 = false;
};

class VuSixStateLevelTool : public QWidget {
    Q_OBJECT
public:
    enum Notification { kDragging = 2001, kReleased = 2002 };

    explicit VuSixStateLevelTool(QWidget* parent = nullptr);
    ~VuSixStateLevelTool() override;

    // Modes 1 to 6 show their faces, 0 (or below) none; above 6 is ignored.
    void SetMode(int mode);
    // The current mode, 0 without a face.
    int Mode() const;
    // Pixels per value unit. SetRange sets them so that the largest values
    // reach the right and top edges, and keeps them so when the tool resizes.
    void SetScales(double horizontal, double vertical);
    void SetRange(double maxX, double maxY);
    double HorizontalScale() const { return m_hScale; }
    double VerticalScale() const { return m_vScale; }
    // Places the current face's points.
    void SetValues(double x1, double x2, double y1, double y2);
    // The value a point of the current face stands for (X, Y).
    QPointF ValueOf(int index) const;
    // Keep x order (bit 0) and keep y order (bit 1); makes mode 6 current.
    void SetOrdering(unsigned flags);
    unsigned Ordering() const { return m_ordering; }

    static LevelProfile Profile(int mode);

    // The current face, null in mode 0.
    const LevelFace* Face() const { return m_face; }
    QPoint Point(int index) const { return m_face ? m_face->Point(index) : QPoint(); }
    int FocusedPoint() const { return m_focused; }
    LevelArea Area() const;

    QSize sizeHint() const override { return {256, 256}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

signals:
    void dragging();
    void released();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPoint inside(QPoint p) const;
    int pixelX(double x) const;
    int pixelY(double y) const;
    void placePoints();
    void changed();

    std::map<int, std::unique_ptr<LevelFace>> m_faces;
    LevelFace* m_face = nullptr;
    bool m_pressed = false;
    double m_hScale = 1.0, m_vScale = 1.0;
    double m_maxX = 0.0, m_maxY = 0.0; // set by SetRange
    double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;
    bool m_valuesSet = false;
    unsigned m_ordering = 0;
    int m_focused = 1;
};

} // namespace tessel
