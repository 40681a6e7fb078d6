/*
 * Implements a six-mode transfer-curve editor: modes 1–2 draw thresholds, 3–4 levels and 5–6 a
 * polyline through one or two draggable points, each mode handled by its own LevelFace object. The
 * tool builds all six faces at construction; SetMode picks the current one, and mouse and key
 * input is clamped to the widget and handed to it. Faces keep their points in pixels; values map
 * to pixels through horizontal and vertical scales, either set directly or derived from SetRange,
 * and ValueOf maps back. Every change ends in changed(), which rewrites the accessible description
 * and repaints.
 */
#include "controls/LevelTool.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessel {

namespace {

const QColor kBackground(0, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
// Half the side of a polyline point's square.
constexpr int kHalfSquare = 3;

// The square is half-open: around (10, 10) it accepts x and y from 7 to 12.
bool inSquare(QPoint p, QPoint centre) {
    return p.x() >= centre.x() - kHalfSquare && p.x() < centre.x() + kHalfSquare &&
           p.y() >= centre.y() - kHalfSquare && p.y() < centre.y() + kHalfSquare;
}

void line(QPainter& painter, QPoint a, QPoint b, const QColor& colour) {
    // Pen width 0 is Qt's cosmetic one-pixel pen.
    painter.setPen(QPen(colour, 0));
    painter.drawLine(a, b);
}

class ThresholdFace : public LevelFace {
public:
    using LevelFace::LevelFace;
    void Draw(QPainter& painter) const override {
        // Mode 1 is black left of point 1 and white from it on; mode 2 is white only between the
        // two points.
        fillColumns(painter, m_area.left, m_p1.x(), kBackground);
        if (m_mode == 1) {
            fillColumns(painter, m_p1.x(), m_area.right, kWhite);
        } else {
            fillColumns(painter, m_p1.x(), m_p2.x(), kWhite);
            fillColumns(painter, m_p2.x(), m_area.right, kBackground);
            verticalLine(painter, m_p2.x(), kGreen);
        }
        verticalLine(painter, m_p1.x(), kRed);
    }
};

class LevelsFace : public LevelFace {
public:
    using LevelFace::LevelFace;
    void Draw(QPainter& painter) const override {
        const LevelArea& a = m_area;
        const int x1 = m_p1.x(), x2 = m_p2.x();
        fillColumns(painter, a.left, x1, kBackground);
        fillColumns(painter, x1, x2, kGrey);
        fillColumns(painter, x2, a.right, kWhite);
        verticalLine(painter, x1, kRed);
        verticalLine(painter, x2, kGreen);
        if (m_mode == 3) // the identity between the thresholds
            line(painter, {x1, a.bottom - x1}, {x2, a.top + a.Width() - x2}, kYellow);
        else // the range between them stretched over the whole output
            line(painter, {x1, a.bottom}, {x2, a.top}, kYellow);
    }
};

class PolyLineFace : public LevelFace {
public:
    using LevelFace::LevelFace;
    void SetOrdering(bool keepX, bool keepY) override {
        m_keepX = keepX;
        m_keepY = keepY;
    }
    // A press grabs a point only inside its square, and the second point only in mode 6. Point 1
    // is tested first, so overlapping squares favour it. The grabbed point jumps to the press
    // position.
    void Press(QPoint p) override {
        if (inSquare(p, m_p1)) {
            m_p1 = p;
            m_drag1 = true;
        } else if (m_mode == 6 && inSquare(p, m_p2)) {
            m_p2 = p;
            m_drag2 = true;
        }
    }
    void Drag(QPoint p) override {
        // Ordering applies only in mode 6. With keepX point 1 cannot pass right of point 2; with
        // keepY it cannot rise above it (smaller y). The blocked coordinate keeps its old value
        // while the other still follows the mouse.
        const bool ordered = m_mode == 6;
        if (m_drag1) {
            const QPoint old = m_p1;
            m_p1 = p;
            if (ordered && m_keepX && p.x() > m_p2.x()) m_p1.setX(old.x());
            if (ordered && m_keepY && p.y() < m_p2.y()) m_p1.setY(old.y());
        }
        if (m_drag2) {
            const QPoint old = m_p2;
            m_p2 = p;
            if (ordered && m_keepX && p.x() < m_p1.x()) m_p2.setX(old.x());
            if (ordered && m_keepY && p.y() > m_p1.y()) m_p2.setY(old.y());
        }
    }
    void Release(QPoint p) override {
        // The release position is applied before the drag flags are cleared.
        Drag(p);
        LevelFace::Release(p);
    }
    void Draw(QPainter& painter) const override {
        const LevelArea& a = m_area;
        // The red diagonal from the bottom-left to the top-right corner is the identity, shown
        // under the yellow curve.
        fillColumns(painter, a.left, a.right, kGrey);
        line(painter, {a.left, a.bottom}, {a.right, a.top}, kRed);
        QPolygon curve;
        curve << QPoint(a.left, a.bottom) << m_p1;
        if (m_mode == 6) curve << m_p2;
        curve << QPoint(a.right, a.top);
        painter.setPen(QPen(kYellow, 0));
        painter.drawPolyline(curve);
        // The first and last curve points are the fixed corners; only the editable points get
        // squares.
        for (int i = 1; i < curve.size() - 1; ++i)
            painter.fillRect(curve[i].x() - kHalfSquare, curve[i].y() - kHalfSquare, 2 * kHalfSquare,
                             2 * kHalfSquare, kYellow);
    }

private:
    bool m_keepX = false, m_keepY = false;
};

} // namespace

// ---- faces

LevelFace::LevelFace(int mode, const LevelArea& area)
    : m_mode(mode), m_area(area), m_profile(VuSixStateLevelTool::Profile(mode)), m_p1(third(area, 1)),
      m_p2(third(area, 2)) {}

void LevelFace::SetArea(const LevelArea& area) {
    const LevelArea old = m_area;
    m_area = area;
    // Points still at their default thirds go to the new area's thirds rather than being scaled,
    // so repeated resizes do not drift them through rounding.
    if (m_p1 == third(old, 1) && m_p2 == third(old, 2)) {
        m_p1 = third(area, 1);
        m_p2 = third(area, 2);
        return;
    }
    // Each coordinate is scaled proportionally with integer division, and a zero-length old span
    // maps to the new start. Example: x = 30 in 0..100 resized to 0..200 gives 60.
    const auto scaled = [&](QPoint p) {
        const auto along = [](int v, int from0, int from1, int to0, int to1) {
            return from1 == from0 ? to0 : to0 + (v - from0) * (to1 - to0) / (from1 - from0);
        };
        return QPoint(along(p.x(), old.left, old.right, area.left, area.right),
                      along(p.y(), old.top, old.bottom, area.top, area.bottom));
    };
    m_p1 = scaled(m_p1);
    m_p2 = scaled(m_p2);
}

void LevelFace::Press(QPoint p) {
    // Outside mode 1 the press takes the point nearer in x, with ties going to point 2; mode 1
    // always takes point 1. The taken point jumps to the press.
    if (m_mode != 1 && std::abs(p.x() - m_p1.x()) >= std::abs(p.x() - m_p2.x())) {
        m_p2 = p;
        m_drag2 = true;
    } else {
        m_p1 = p;
        m_drag1 = true;
    }
}

void LevelFace::Drag(QPoint p) {
    if (m_drag1) {
        m_p1 = p;
        // Outside mode 1 the points cannot cross in x: the dragged point stops at the other's x,
        // while y follows the mouse freely.
        if (m_mode != 1 && p.x() > m_p2.x()) m_p1.setX(m_p2.x());
    }
    if (m_drag2) {
        m_p2 = p;
        if (m_mode != 1 && p.x() < m_p1.x()) m_p2.setX(m_p1.x());
    }
}

void LevelFace::Release(QPoint) {
    m_drag1 = m_drag2 = false;
}

void LevelFace::MovePoint(int index, QPoint p) {
    // A keyboard move runs as a one-step drag, so it obeys the same ordering as the mouse. An
    // index other than 1 or 2 sets no flag, and nothing moves.
    m_drag1 = index == 1;
    m_drag2 = index == 2;
    Drag(p);
    Release(p);
}

void LevelFace::fillColumns(QPainter& painter, int a, int b, const QColor& colour) const {
    // An empty or reversed span draws nothing.
    if (b > a) painter.fillRect(a, m_area.top, b - a, m_area.Height(), colour);
}

void LevelFace::verticalLine(QPainter& painter, int x, const QColor& colour) const {
    // The line is 2 px wide, covering x - 1 and x.
    painter.fillRect(x - 1, m_area.top, 2, m_area.Height(), colour);
}

// ---- the tool

VuSixStateLevelTool::VuSixStateLevelTool(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Transfer curve"));
    const LevelArea area = Area();
    // One face per mode is built once, and each keeps its own points, so switching back to a mode
    // restores its curve.
    for (int mode = 1; mode <= 6; ++mode) {
        std::unique_ptr<LevelFace> face;
        if (mode <= 2)
            face = std::make_unique<ThresholdFace>(mode, area);
        else if (mode <= 4)
            face = std::make_unique<LevelsFace>(mode, area);
        else
            face = std::make_unique<PolyLineFace>(mode, area);
        m_faces.emplace(mode, std::move(face));
    }
    changed();
}

VuSixStateLevelTool::~VuSixStateLevelTool() = default;

LevelProfile VuSixStateLevelTool::Profile(int mode) {
    LevelProfile p;
    // An out-of-range mode gets the default profile.
    if (mode < 1 || mode > 6) return p;
    // Every mode uses x1. x2 is used except in modes 1 and 5; y1 only in modes 5 and 6; y2 only in
    // mode 6.
    p.x1 = p.horizontal = true;
    p.x2 = mode != 1 && mode != 5;
    p.y1 = p.vertical = mode >= 5;
    p.y2 = mode == 6;
    return p;
}

LevelArea VuSixStateLevelTool::Area() const {
    return {0, 0, width(), height()};
}

void VuSixStateLevelTool::SetMode(int mode) {
    // Modes above 6 are ignored. Zero or a negative mode finds no face, so the tool shows only the
    // identity picture and Mode() returns 0.
    if (mode > 6) return;
    const auto it = m_faces.find(mode);
    m_face = it == m_faces.end() ? nullptr : it->second.get();
    // A focus beyond the new face's point count returns to point 1.
    if (m_face && m_face->PointCount() < m_focused) m_focused = 1;
    changed();
}

int VuSixStateLevelTool::Mode() const {
    return m_face ? m_face->Mode() : 0;
}

void VuSixStateLevelTool::SetScales(double horizontal, double vertical) {
    m_hScale = horizontal;
    m_vScale = vertical;
    // Explicit scales clear the range, so resizing no longer recomputes the scales.
    m_maxX = m_maxY = 0.0;
}

void VuSixStateLevelTool::SetRange(double maxX, double maxY) {
    m_maxX = maxX;
    m_maxY = maxY;
    // A scale is pixels per value unit: width 256 over maxX 255 gives about 1.0039. A non-positive
    // maximum leaves that scale unchanged.
    if (maxX > 0.0) m_hScale = width() / maxX;
    if (maxY > 0.0) m_vScale = height() / maxY;
}

void VuSixStateLevelTool::SetValues(double x1, double x2, double y1, double y2) {
    m_x1 = x1;
    m_x2 = x2;
    m_y1 = y1;
    m_y2 = y2;
    // Once values are set, resizing re-places the points from them and ValueOf may return them
    // exactly.
    m_valuesSet = true;
    placePoints();
    changed();
}

int VuSixStateLevelTool::pixelX(double x) const {
    return static_cast<int>(std::trunc(x * m_hScale));
}

int VuSixStateLevelTool::pixelY(double y) const {
    // Y counts up from the bottom: value 0 lands at the area's height.
    return static_cast<int>(std::trunc(Area().Height() - y * m_vScale));
}

void VuSixStateLevelTool::placePoints() {
    if (!m_face) return;
    m_face->SetPoints({pixelX(m_x1), pixelY(m_y1)}, {pixelX(m_x2), pixelY(m_y2)});
}

QPointF VuSixStateLevelTool::ValueOf(int index) const {
    if (!m_face || m_hScale == 0.0 || m_vScale == 0.0) return {};
    const QPoint p = m_face->Point(index);
    // A coordinate still where the given value placed it stands for that
    // value, not for the pixel's (which loses the scale's fraction).
    const double x = index == 1 ? m_x1 : m_x2, y = index == 1 ? m_y1 : m_y2;
    // Example: with scale 1.5, x = 3 maps to pixel 4, and 4 / 1.5 would give about 2.67, so the
    // stored 3 is returned while the point still sits on pixel 4.
    return {m_valuesSet && p.x() == pixelX(x) ? x : p.x() / m_hScale,
            m_valuesSet && p.y() == pixelY(y) ? y : (Area().bottom - p.y()) / m_vScale};
}

void VuSixStateLevelTool::SetOrdering(unsigned flags) {
    m_ordering = flags;
    // This always switches to the mode 6 face, whatever mode was current. Bit 1 keeps x order and
    // bit 2 keeps y order.
    m_face = m_faces.at(6).get();
    m_face->SetOrdering(flags & 1u, flags & 2u);
    changed();
}

QPoint VuSixStateLevelTool::inside(QPoint p) const {
    const LevelArea a = Area();
    // std::max keeps the upper bound at or above the lower, so std::clamp never gets reversed
    // bounds on an empty area.
    return {std::clamp(p.x(), a.left, std::max(a.left, a.right)),
            std::clamp(p.y(), a.top, std::max(a.top, a.bottom))};
}

// Repaints and tells a screen reader what the curve now is.
void VuSixStateLevelTool::changed() {
    // The description rounds values to the nearest integer.
    const auto v = [this](int index) {
        const QPointF p = ValueOf(index);
        return std::make_pair(QString::number(std::lround(p.x())), QString::number(std::lround(p.y())));
    };
    const auto [x1, y1] = v(1);
    const auto [x2, y2] = v(2);
    QString text;
    switch (Mode()) {
    case 1:
        text = QString("Single threshold: black below %1, white from %1").arg(x1);
        break;
    case 2:
        text = QString("Dual threshold: white from %1 to %2, black outside").arg(x1, x2);
        break;
    case 3:
        text = QString("Grey between %1 and %2 unchanged, black below, white above").arg(x1, x2);
        break;
    case 4:
        text = QString("Contrast stretch: %1 to %2 spread over the full output").arg(x1, x2);
        break;
    case 5:
        text = QString("One-point correction through (%1, %2)").arg(x1, y1);
        break;
    case 6:
        text = QString("Two-point correction through (%1, %2) and (%3, %4)").arg(x1, y1, x2, y2);
        break;
    default:
        text = QStringLiteral("No enhancement: the output follows the input");
        break;
    }
    // The focused point is named only for two-point faces.
    if (m_face && m_face->PointCount() == 2) text += QString("; point %1 has the focus").arg(m_focused);
    setAccessibleDescription(text);
    update();
}

void VuSixStateLevelTool::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // All faces are resized, not just the current one. A stored range then re-derives the scales,
    // and set values re-place the current face's points over the proportional result.
    for (auto& [mode, face] : m_faces) face->SetArea(Area());
    if (m_maxX > 0.0 || m_maxY > 0.0) SetRange(m_maxX, m_maxY);
    if (m_valuesSet) placePoints();
    changed();
}

void VuSixStateLevelTool::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The press takes focus even when no face is shown.
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    if (!m_face) return;
    m_face->Press(inside(e->position().toPoint()));
    // A press that grabs no point leaves the focus where it was.
    if (m_face->Dragging(2)) m_focused = 2;
    if (m_face->Dragging(1)) m_focused = 1;
    changed();
}

void VuSixStateLevelTool::mouseMoveEvent(QMouseEvent* e) {
    if (!m_pressed || !m_face) return;
    m_face->Drag(inside(e->position().toPoint()));
    emit dragging();
    changed();
}

void VuSixStateLevelTool::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    if (!m_face) return;
    m_face->Release(inside(e->position().toPoint()));
    emit released();
    changed();
}

void VuSixStateLevelTool::keyPressEvent(QKeyEvent* e) {
    // Keys pass to the base class while the mouse button is held.
    if (!m_face || m_pressed) return QWidget::keyPressEvent(e);
    if (e->key() == Qt::Key_Space) {
        // Space swaps focus between points 1 and 2 only on two-point faces.
        if (m_face->PointCount() == 2) m_focused = 3 - m_focused;
        changed();
        return;
    }
    // Shift moves the point 10 px instead of 1.
    const int step = e->modifiers() & Qt::ShiftModifier ? 10 : 1;
    const LevelProfile& profile = m_face->Profile();
    const bool usesY = m_focused == 1 ? profile.y1 : profile.y2;
    QPoint by;
    switch (e->key()) {
    case Qt::Key_Left:
        by = {-step, 0};
        break;
    case Qt::Key_Right:
        by = {step, 0};
        break;
    case Qt::Key_Up:
        by = {0, usesY ? -step : 0};
        break;
    case Qt::Key_Down:
        by = {0, usesY ? step : 0};
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    if (by.isNull()) return;
    // The moved position is clamped to the area. Both signals follow, so listeners see a finished
    // move just as after a mouse release.
    m_face->MovePoint(m_focused, inside(m_face->Point(m_focused) + by));
    emit dragging();
    emit released();
    changed();
}

void VuSixStateLevelTool::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const LevelArea a = Area();
    // With no face the widget shows grey with the identity diagonal.
    if (!m_face) {
        painter.fillRect(rect(), kGrey);
        line(painter, {a.left, a.bottom}, {a.right, a.top}, kRed);
    } else {
        m_face->Draw(painter);
    }
    // The focused point: a marker at the top edge (threshold and levels faces)
    // or a ring around its square (polyline faces).
    if (hasFocus() && m_face) {
        const QPoint p = m_face->Point(m_focused);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Modes 5 and 6 get an 11 px ring around the point; the others get a filled triangle at
        // the top edge pointing down at its x.
        if (m_face->Mode() >= 5) {
            painter.drawRect(QRectF(p.x() - 5.5, p.y() - 5.5, 11, 11));
        } else {
            painter.setBrush(palette().color(QPalette::Highlight));
            painter.drawPolygon(
                QPolygonF({QPointF(p.x() - 5, a.top), QPointF(p.x() + 5, a.top), QPointF(p.x(), a.top + 6)}));
        }
    }
    // A thin frame so the picture reads as a control on any background.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(palette().color(QPalette::Dark));
    painter.setBrush(Qt::NoBrush);
    // Shrinking the rectangle by one pixel keeps the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tessel
