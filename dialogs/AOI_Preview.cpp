/*
 * Draws the sensor frame scaled into a fixed-size widget with one rectangle per area, and lets the
 * mouse move or resize an area. Areas are held in sensor pixels: PreviewRect scales them to window
 * pixels for hit testing and painting, and dragged scales the mouse offset back. A press records
 * the area, grip, start point and starting edges in m_drag. Each move recomputes the edges from
 * that starting state and emits a moving or sizing command, and the release stores the final
 * edges, clears m_drag and emits the release command. Inactive areas are drawn but never grabbed.
 */
#include "dialogs/AOI_Preview.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessel {

namespace {
constexpr int kGripTolerance = 4;  // window pixels around an edge that grab it
constexpr int kMinPreviewSize = 6; // the smallest rectangle a resize leaves, in window pixels
const QColor kActive{0xF0, 0x9A, 0x28};

// `v` within [lo, hi]; an empty interval gives hi.
int bound(int v, int lo, int hi) {
    // Used where the allowed interval can be empty, for example an area wider than the sensor,
    // which std::clamp does not allow.
    return lo > hi ? hi : std::clamp(v, lo, hi);
}
} // namespace

CAOI_Preview::CAOI_Preview(QWidget* parent) : QWidget(parent) {
    setObjectName("Preview");
    setAccessibleName("Preview");
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
    // One area exists from the start, so area 1 is valid before any count is set.
    m_areas.resize(1);
}

void CAOI_Preview::SetSensorSize(QSize sensor) {
    // A zero or negative size is ignored, so the divisions by the sensor size in PreviewRect and
    // dragged never see zero.
    if (sensor.width() < 1 || sensor.height() < 1) return;
    m_sensor = sensor;
    update();
}

void CAOI_Preview::SetAreaCount(int count) {
    m_areas.resize(static_cast<size_t>(std::max(count, 0)));
    // Resizing may remove the dragged area, so any drag in progress is dropped.
    m_drag = {};
    update();
}

void CAOI_Preview::SetArea(int number, const AreaEdges& edges, int style) {
    if (number < 1 || number > AreaCount()) return;
    Slot& a = m_areas[static_cast<size_t>(number - 1)];
    // Unchanged settings cause no repaint.
    if (a.edges == edges && a.style == style) return;
    a.edges = edges;
    a.style = style;
    update();
}

AreaEdges CAOI_Preview::Area(int number) const {
    return number >= 1 && number <= AreaCount() ? m_areas[static_cast<size_t>(number - 1)].edges
                                                : AreaEdges{};
}

int CAOI_Preview::AreaStyle(int number) const {
    return number >= 1 && number <= AreaCount() ? m_areas[static_cast<size_t>(number - 1)].style : Inactive;
}

QRect CAOI_Preview::PreviewRect(int number) const {
    const AreaEdges e = Area(number);
    const int64_t pw = width(), ph = height(), sw = m_sensor.width(), sh = m_sensor.height();
    // The 64-bit products cannot overflow before the division. Example: left 324 on a 648-wide
    // sensor in the 240-wide window gives 324 * 240 / 648 = 120.
    const int left = static_cast<int>(e.left * pw / sw), right = static_cast<int>(e.right * pw / sw);
    const int top = static_cast<int>(e.top * ph / sh), bottom = static_cast<int>(e.bottom * ph / sh);
    return {left, top, right - left, bottom - top};
}

// ---- mouse

int CAOI_Preview::hitTest(const QPoint& pos, int& grip) const {
    // Walks from the last area down, so where areas overlap, the one painted last (on top) is
    // grabbed.
    for (int n = AreaCount(); n >= 1; --n) {
        if (AreaStyle(n) == Inactive) continue;
        const QRect r = PreviewRect(n);
        const int l = r.x(), t = r.y(), rr = r.x() + r.width(), b = r.y() + r.height();
        // The candidate box is the rectangle grown by the tolerance on every side, so an edge can
        // be grabbed from just outside it.
        const bool insideX = pos.x() >= l - kGripTolerance && pos.x() <= rr + kGripTolerance;
        const bool insideY = pos.y() >= t - kGripTolerance && pos.y() <= b + kGripTolerance;
        if (!insideX || !insideY) continue;
        // A rectangle too small to hold a grip on each side is only moved.
        const bool tiny = r.width() < 3 * kGripTolerance || r.height() < 3 * kGripTolerance;
        grip = None;
        if (!tiny) {
            // Left wins over right and top over bottom when both are in reach; a hit near both a
            // side and the top or bottom gives a corner grip.
            if (std::abs(pos.x() - l) <= kGripTolerance)
                grip |= Left;
            else if (std::abs(pos.x() - rr) <= kGripTolerance)
                grip |= Right;
            if (std::abs(pos.y() - t) <= kGripTolerance)
                grip |= Top;
            else if (std::abs(pos.y() - b) <= kGripTolerance)
                grip |= Bottom;
        }
        if (grip == None) {
            // The +1 takes in the right and bottom lines. A point in the tolerance band of a tiny
            // rectangle does not grab it, and the search goes on to the areas below.
            if (!QRect(l, t, r.width() + 1, r.height() + 1).contains(pos)) continue;
            grip = Move;
        }
        return n;
    }
    grip = None;
    return 0;
}

AreaEdges CAOI_Preview::dragged(const QPoint& pos) const {
    const int sw = m_sensor.width(), sh = m_sensor.height();
    // Window offset scaled to sensor pixels. Example: 10 pixels across the 240-wide window over
    // 648 sensor pixels gives lround(27) = 27.
    const int dx = static_cast<int>(std::lround((pos.x() - m_drag.start.x()) * double(sw) / width()));
    const int dy = static_cast<int>(std::lround((pos.y() - m_drag.start.y()) * double(sh) / height()));
    // The smallest size a resize leaves, in sensor pixels: 6 * 648 / 240 = 16.2, which rounds up
    // to 17.
    const int minW = std::max(1, static_cast<int>(std::ceil(kMinPreviewSize * double(sw) / width())));
    const int minH = std::max(1, static_cast<int>(std::ceil(kMinPreviewSize * double(sh) / height())));
    const AreaEdges& f = m_drag.from;
    AreaEdges e = f;
    // A move keeps the size and clamps the position so the area stays on the sensor.
    if (m_drag.grip == Move) {
        e.left = bound(f.left + dx, 0, sw - f.Width());
        e.right = e.left + f.Width();
        e.top = bound(f.top + dy, 0, sh - f.Height());
        e.bottom = e.top + f.Height();
        return e;
    }
    // Each gripped edge stops minW or minH short of the opposite edge and at the sensor border,
    // and edges not gripped keep their starting values.
    if (m_drag.grip & Left) e.left = bound(f.left + dx, 0, std::max(f.right - minW, 0));
    if (m_drag.grip & Right) e.right = bound(f.right + dx, std::min(f.left + minW, sw), sw);
    if (m_drag.grip & Top) e.top = bound(f.top + dy, 0, std::max(f.bottom - minH, 0));
    if (m_drag.grip & Bottom) e.bottom = bound(f.bottom + dy, std::min(f.top + minH, sh), sh);
    return e;
}

void CAOI_Preview::setCursorFor(int grip) {
    const bool h = grip & (Left | Right), v = grip & (Top | Bottom);
    // The top-left and bottom-right corners share one diagonal cursor, and the other two corners
    // share the other.
    if (grip == Move)
        setCursor(Qt::SizeAllCursor);
    else if (h && v)
        setCursor(((grip & Left) && (grip & Top)) || ((grip & Right) && (grip & Bottom))
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
    else if (h)
        setCursor(Qt::SizeHorCursor);
    else if (v)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void CAOI_Preview::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    int grip = None;
    const int n = hitTest(e->position().toPoint(), grip);
    if (!n) return;
    // Every move is computed from these starting edges and the press point, so rounding does not
    // accumulate over a drag.
    m_drag = {n, grip, e->position().toPoint(), Area(n)};
}

void CAOI_Preview::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // With no drag, the cursor only shows what a press here would grab.
    if (!m_drag.number) {
        int grip = None;
        hitTest(pos, grip);
        setCursorFor(grip);
        return;
    }
    const AreaEdges edges = dragged(pos);
    Slot& a = m_areas[static_cast<size_t>(m_drag.number - 1)];
    // Moves that round to the same sensor edges emit nothing.
    if (edges == a.edges) return;
    a.edges = edges;
    update();
    emit command(m_drag.grip == Move ? kCmdAreaMoving : kCmdAreaSizing, m_drag.number, edges);
}

void CAOI_Preview::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !m_drag.number) return;
    // The release position gives the final edges, even if no move event reported it.
    const AreaEdges edges = dragged(e->position().toPoint());
    const int n = m_drag.number;
    m_drag = {};
    m_areas[static_cast<size_t>(n - 1)].edges = edges;
    update();
    emit command(kCmdAreaReleased, n, edges);
}

// ---- drawing

void CAOI_Preview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Antialiasing is off so that the one-pixel lines and handles fall on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool enabled = isEnabled();
    const QRect frame = rect();
    // The sensor: dark while the areas can be edited, pale when not.
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0, enabled ? QColor(0x2E, 0x38, 0x45) : QColor(0xE6, 0xE9, 0xED));
    sky.setColorAt(1, enabled ? QColor(0x1E, 0x25, 0x2E) : QColor(0xD8, 0xDC, 0xE1));
    p.fillRect(frame, sky);
    p.setPen(QPen(enabled ? QColor(0x3C, 0x48, 0x56) : QColor(0xC6, 0xCB, 0xD2), 1, Qt::DotLine));
    // Dotted lines split the frame into quarters each way.
    for (int i = 1; i < 4; ++i) {
        p.drawLine(frame.width() * i / 4, 0, frame.width() * i / 4, frame.height());
        p.drawLine(0, frame.height() * i / 4, frame.width(), frame.height() * i / 4);
    }
    std::vector<QRect> labels;
    for (int n = 1; n <= AreaCount(); ++n) {
        // Shrunk by one so the outline's right and bottom lines lie inside the area's one-past
        // edges.
        const QRect r = PreviewRect(n).adjusted(0, 0, -1, -1);
        const int style = AreaStyle(n);
        if (style == Active && enabled) {
            // The fill is the active colour at alpha 56 of 255.
            p.fillRect(r, QColor(kActive.red(), kActive.green(), kActive.blue(), 56));
            p.setPen(QPen(kActive, 1));
            p.drawRect(r);
            p.setBrush(kActive);
            p.setPen(Qt::NoPen);
            const int cx = r.center().x(), cy = r.center().y();
            // Eight 5x5 handles sit on the corners and edge midpoints, each centred on its point.
            for (QPoint c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), QPoint(cx, r.top()),
                             QPoint(cx, r.bottom()), QPoint(r.left(), cy), QPoint(r.right(), cy)})
                p.drawRect(QRect(c - QPoint(2, 2), QSize(5, 5)));
            p.setBrush(Qt::NoBrush);
        } else {
            const QColor grey = enabled ? QColor(0xA8, 0xB2, 0xBD) : QColor(0x9A, 0xA2, 0xAB);
            // Switched-off areas are dashed and greyed areas dotted.
            p.setPen(QPen(grey, 1, style == Off ? Qt::DashLine : Qt::DotLine));
            p.drawRect(r);
        }
        // With several areas each is labelled as its dialog titles it: the
        // master "M", then the numbered areas from 1. A label goes only where
        // it fits and no earlier label stands (areas that share a corner would
        // print over each other).
        const QString text = n == 1 ? QStringLiteral("M") : QString::number(n - 1);
        const QRect label(r.topLeft() + QPoint(4, 2), p.fontMetrics().size(0, text));
        // A single area gets no label.
        if (AreaCount() > 1 && r.contains(label) &&
            std::none_of(labels.begin(), labels.end(), [&](const QRect& l) { return l.intersects(label); })) {
            labels.push_back(label);
            p.setPen(enabled ? QColor(0xF2, 0xF4, 0xF6) : QColor(0x80, 0x88, 0x90));
            p.drawText(label, Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    p.setPen(enabled ? QColor(0x55, 0x62, 0x70) : QColor(0xB4, 0xBA, 0xC2));
    // The outer border is drawn last, over the areas.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
}

} // namespace tessel
