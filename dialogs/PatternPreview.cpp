/*
 * Draws a fixed-size picture of what the camera sends: a solid grey, a ramp or a checkerboard, or
 * for Live a dark gradient with a dotted quarter grid, with the measuring lines and crosshair on
 * top. Each setter stores its value and calls update() only when the value changed, and paintEvent
 * draws everything from that stored state. Column and row positions arrive in sensor pixels and
 * pass through ColumnAt/RowAt before drawing. The paint order is pattern, the wash over a disabled
 * widget, line markers, crosshair, border, so the marks are never dimmed by the wash.
 */
#include "dialogs/PatternPreview.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace tessel {

namespace {
const QColor kFrame{0x55, 0x62, 0x70};
const QColor kCrosshair{0x3F, 0xC8, 0xE8};

// Maps a level of 0..1 to an 8-bit grey, rounded and clamped: 0.5 gives 127.5 + 0.5 = 128.
QColor grey(double level) {
    const int v = std::clamp(static_cast<int>(level * 255.0 + 0.5), 0, 255);
    return {v, v, v};
}
} // namespace

CPatternPreview::Pattern CPatternPreview::PatternOf(const QString& name) {
    const struct {
        const char* word;
        Pattern pattern;
    } words[] = {{"Checker", Pattern::Checkerboard},
                 {"Diagonal", Pattern::DiagonalRamp},
                 {"Horizontal", Pattern::HorizontalRamp},
                 {"Vertical", Pattern::VerticalRamp},
                 {"Black", Pattern::Black},
                 {"Gray", Pattern::Gray},
                 {"Grey", Pattern::Gray},
                 {"White", Pattern::White}};
    // The first word in table order that occurs anywhere in the name wins, ignoring case, so
    // "Diagonal Checker" gives Checkerboard because "Checker" is tested first.
    for (const auto& w : words)
        if (name.contains(QLatin1String(w.word), Qt::CaseInsensitive)) return w.pattern;
    return Pattern::Live;
}

CPatternPreview::CPatternPreview(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Preview");
    setFixedSize(kWidth, kHeight);
    setAccessibleName("Preview");
}

void CPatternPreview::SetSensorSize(QSize sensor) {
    // A zero or negative dimension is ignored, which keeps the divisions in ColumnAt and RowAt
    // from dividing by zero.
    if (sensor.width() < 1 || sensor.height() < 1 || sensor == m_sensor) return;
    m_sensor = sensor;
    update();
}

void CPatternPreview::SetPattern(Pattern pattern) {
    if (pattern == m_pattern) return;
    m_pattern = pattern;
    update();
}

void CPatternPreview::SetCrosshair(bool shown) {
    if (shown == m_crosshair) return;
    m_crosshair = shown;
    update();
}

void CPatternPreview::SetColumns(std::optional<std::pair<int, int>> columns) {
    if (columns == m_columns) return;
    m_columns = columns;
    update();
}

void CPatternPreview::SetRows(std::optional<std::pair<int, int>> rows) {
    if (rows == m_rows) return;
    m_rows = rows;
    update();
}

void CPatternPreview::SetBrightness(double level) {
    // Clamping happens before the comparison, so a value outside 0..1 that clamps to the current
    // level causes no repaint.
    level = std::clamp(level, 0.0, 1.0);
    if (level == m_brightness) return;
    m_brightness = level;
    update();
}

int CPatternPreview::ColumnAt(int column) const {
    // Widened to 64 bits so the product cannot overflow, then truncated: column 324 of a 648-pixel
    // sensor in a 240-pixel window gives 324 * 240 / 648 = 120. There is no clamping, so columns
    // past the sensor width land past the right edge.
    return static_cast<int>(static_cast<int64_t>(column) * width() / m_sensor.width());
}

int CPatternPreview::RowAt(int row) const {
    // Same mapping for rows: row 244 of 488 in a 180-pixel window gives 90.
    return static_cast<int>(static_cast<int64_t>(row) * height() / m_sensor.height());
}

std::optional<std::pair<int, int>> CPatternPreview::ColumnMarkers() const {
    if (!m_columns) return std::nullopt;
    // Both ends are mapped in the order given; the pair is not sorted.
    return std::pair{ColumnAt(m_columns->first), ColumnAt(m_columns->second)};
}

std::optional<std::pair<int, int>> CPatternPreview::RowMarkers() const {
    if (!m_rows) return std::nullopt;
    return std::pair{RowAt(m_rows->first), RowAt(m_rows->second)};
}

void CPatternPreview::paintPattern(QPainter& p, const QRect& frame) const {
    switch (m_pattern) {
    case Pattern::Black:
        p.fillRect(frame, grey(0.0));
        return;
    case Pattern::Gray:
        p.fillRect(frame, grey(0.5));
        return;
    case Pattern::White:
        p.fillRect(frame, grey(1.0));
        return;
    case Pattern::HorizontalRamp:
    case Pattern::VerticalRamp:
    case Pattern::DiagonalRamp: {
        // The gradient always runs from the top-left corner, black to white, towards the corner
        // that sets its direction.
        const QPoint end = m_pattern == Pattern::HorizontalRamp ? frame.topRight()
                           : m_pattern == Pattern::VerticalRamp ? frame.bottomLeft()
                                                                : frame.bottomRight();
        QLinearGradient ramp(frame.topLeft(), end);
        ramp.setColorAt(0, grey(0.0));
        ramp.setColorAt(1, grey(1.0));
        p.fillRect(frame, ramp);
        return;
    }
    case Pattern::Checkerboard: {
        const int cell = 20;
        for (int y = 0; y < frame.height(); y += cell)
            for (int x = 0; x < frame.width(); x += cell)
                p.fillRect(QRect(x, y, cell, cell), grey(((x + y) / cell) % 2 ? 0.85 : 0.15));
        return;
    }
    case Pattern::Live:
        break;
    }
    // A stand-in for the scene: a dark frame with a faint grid.
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0, QColor(0x2E, 0x38, 0x45));
    sky.setColorAt(1, QColor(0x1E, 0x25, 0x2E));
    p.fillRect(frame, sky);
    p.setPen(QPen(QColor(0x3C, 0x48, 0x56), 1, Qt::DotLine));
    for (int i = 1; i < 4; ++i) {
        // The dotted lines sit at quarters of the frame: at 240 pixels wide, x = 60, 120 and 180.
        p.drawLine(frame.width() * i / 4, 0, frame.width() * i / 4, frame.height());
        p.drawLine(0, frame.height() * i / 4, frame.width(), frame.height() * i / 4);
    }
}

void CPatternPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect();
    paintPattern(p, frame);
    if (!isEnabled()) p.fillRect(frame, QColor(0xF0, 0xF2, 0xF4, 150));

    // Each line in the camera's grey with a contrasting edge, so that it
    // shows on any pattern.
    const QColor line = grey(m_brightness);
    // The edge is translucent black under a light line and translucent white under a dark one, so
    // a line stays visible on any pattern.
    const QColor edge = m_brightness > 0.5 ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 150);
    auto vertical = [&](int x) {
        // A 3-pixel edge band centred on x, then the 1-pixel line over its middle.
        p.fillRect(QRect(x - 1, 0, 3, frame.height()), edge);
        p.fillRect(QRect(x, 0, 1, frame.height()), line);
    };
    auto horizontal = [&](int y) {
        p.fillRect(QRect(0, y - 1, frame.width(), 3), edge);
        p.fillRect(QRect(0, y, frame.width(), 1), line);
    };
    if (auto c = ColumnMarkers()) {
        vertical(c->first);
        vertical(c->second);
    }
    if (auto r = RowMarkers()) {
        horizontal(r->first);
        horizontal(r->second);
    }
    if (m_crosshair) {
        const QPoint c = frame.center();
        p.setPen(QPen(kCrosshair, 1));
        p.drawLine(c.x() - 14, c.y(), c.x() + 14, c.y());
        p.drawLine(c.x(), c.y() - 14, c.x(), c.y() + 14);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 6, 6);
    }
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the right and bottom sides of the border fall inside the widget.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
}

} // namespace tessel
