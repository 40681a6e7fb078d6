/*
 * Animates how the pixels of a small kColumns by kRows image arrive over the camera's taps for a
 * given tap count and format. Order() gives each cell a tap and a clock. Each timer tick raises
 * m_clock by one, and paintEvent draws cells whose clock is below m_clock in full colour, the rest
 * faint, and outlines the cells of the latest clock. When the picture is complete it holds for a
 * pause and then starts over. SetFormat and StartRgb restart the animation, while SetTaps only
 * repaints. The timer runs only while the widget is visible.
 */
#include "dialogs/TapReconstr.h"

#include <QPainter>

#include <algorithm>

namespace tessel {

namespace {
constexpr int kTickMs = 40;     // per unit of speed
constexpr int kPauseTicks = 12; // the complete picture stays this many ticks
constexpr int kLegendWidth = 64;

const QColor kTapColours[] = {QColor(0x3b, 0x7d, 0xd8), QColor(0xe0, 0x8a, 0x1e), QColor(0x3a, 0xa6, 0x5a),
                              QColor(0x9a, 0x5c, 0xc8)};
const QColor kRgbColours[] = {QColor(0xd8, 0x3b, 0x3b), QColor(0x3a, 0xa6, 0x5a), QColor(0x3b, 0x6d, 0xd8)};
} // namespace

CTapReconstr::CTapReconstr(QWidget* parent) : QWidget(parent) {
    setObjectName("Recons");
    setAccessibleName(tr("Tap reconstruction"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&m_timer, &QTimer::timeout, this, &CTapReconstr::tick);
}

void CTapReconstr::SetTaps(int tapCode, int speed) {
    // The code is clamped to 0..2, so the tap count 1 << m_taps is 1, 2 or 4. The new speed
    // reaches the timer interval only at the next restart().
    m_taps = std::clamp(tapCode, 0, 2);
    m_speed = speed;
    update();
}

void CTapReconstr::SetFormat(int format) {
    const int perTap = 1 << m_taps;
    switch (format) {
    case 0:
        m_mode = 2;
        // With two taps this format moves one pixel per tap each clock, so the tick stays short;
        // otherwise the speed follows the tap count.
        m_speed = m_taps == 1 ? 1 : perTap;
        break;
    case 1:
        m_mode = 2;
        m_speed = perTap;
        break;
    case 2:
        m_mode = 0;
        m_speed = perTap;
        break;
    case kRgbFormat:
        m_mode = 2;
        m_speed = 3;
        break;
    default:
        // An unknown format still stores m_format and restarts, so Order() chooses its branch from
        // that value.
        break; // mode and speed stay
    }
    m_format = format;
    restart();
}

void CTapReconstr::StartRgb() {
    m_format = kRgbFormat;
    m_mode = 2;
    m_speed = 3;
    restart();
}

void CTapReconstr::SetCaption(const QString& caption) {
    m_caption = caption;
    setAccessibleDescription(caption);
    update();
}

void CTapReconstr::restart() {
    m_clock = 0;
    m_pause = 0;
    m_running = true;
    // The interval is the speed times 40 ms, at least one unit: speed 4 gives 160 ms per tick.
    m_timer.setInterval(std::max(1, m_speed) * kTickMs);
    // A hidden widget only marks the animation as running; showEvent starts the timer when the
    // widget appears.
    if (isVisible()) m_timer.start();
    update();
}

void CTapReconstr::showEvent(QShowEvent*) {
    if (m_running) m_timer.start();
}

void CTapReconstr::hideEvent(QHideEvent*) {
    m_timer.stop();
}

void CTapReconstr::tick() {
    if (m_clock < clocks()) {
        ++m_clock;
    } else if (++m_pause > kPauseTicks) {
        m_clock = 0;
        m_pause = 0;
    }
    update();
}

int CTapReconstr::TapCount() const {
    // RGB counts as one tap because its three colours travel together.
    return m_format == kRgbFormat ? 1 : 1 << m_taps;
}

int CTapReconstr::clocks() const {
    int last = 0;
    for (const Arrival& a : Order()) last = std::max(last, a.clock);
    // One more than the last clock, so at m_clock == clocks() every cell satisfies clock <
    // m_clock. With interleaved cells this is the cell count divided by the taps, rounded up.
    return last + 1;
}

std::vector<CTapReconstr::Arrival> CTapReconstr::Order() const {
    constexpr int W = kColumns, H = kRows;
    // Cells that no branch writes keep tap 0, clock 0.
    std::vector<Arrival> order(W * H, Arrival{0, 0});
    auto put = [&](int x, int y, int tap, int clock) { order[y * W + x] = {tap, clock}; };
    const int taps = TapCount();
    const bool interleaved = m_format == 0 || m_format == kRgbFormat || taps == 1;
    if (interleaved) {
        // Neighbouring pixels of a line travel together, one per tap.
        for (int i = 0; i < W * H; ++i) put(i % W, i / W, i % taps, i / taps);
    } else if (taps == 2 && m_format == 1) {
        // Left half from the left edge, right half from the right edge.
        for (int k = 0; k < W * H / 2; ++k) {
            const int x = k % (W / 2), y = k / (W / 2);
            put(x, y, 0, k);
            // Tap 1 takes the mirrored column at the same clock, so both halves fill towards the
            // middle.
            put(W - 1 - x, y, 1, k);
        }
    } else if (taps == 2 && m_format == 2) {
        // Top half from the first line down, bottom half from the last line up.
        for (int k = 0; k < W * H / 2; ++k) {
            put(k % W, k / W, 0, k);
            // Tap 1 takes the same column in the mirrored row.
            put(k % W, H - 1 - k / W, 1, k);
        }
    } else if (taps == 4 && m_format == 1) {
        // Two halves, each with two interleaved taps; the right one from the right edge.
        for (int k = 0; k < W * H / 4; ++k) {
            // Each clock fills two adjacent columns in the left half and the mirrored pair in the
            // right half.
            const int x = 2 * (k % (W / 4)), y = k / (W / 4);
            put(x, y, 0, k);
            put(x + 1, y, 1, k);
            put(W - 1 - x, y, 2, k);
            put(W - 2 - x, y, 3, k);
        }
    } else {
        // Quadrants, each read from its own corner outwards.
        for (int k = 0; k < W * H / 4; ++k) {
            const int x = k % (W / 2), y = k / (W / 2);
            put(x, y, 0, k);
            put(W - 1 - x, y, 1, k);
            put(x, H - 1 - y, 2, k);
            put(W - 1 - x, H - 1 - y, 3, k);
        }
    }
    return order;
}

QSize CTapReconstr::sizeHint() const {
    // Prefers 30 pixels per column and 20 per row, plus the legend and 24 pixels for the caption.
    return {kColumns * 30 + kLegendWidth, kRows * 20 + 24};
}

QSize CTapReconstr::minimumSizeHint() const {
    return {kColumns * 22 + kLegendWidth, kRows * 20 + 24};
}

void CTapReconstr::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.window());
    const int captionHeight = fontMetrics().height() + 4;
    // Cells share the width left after the legend and an 8-pixel margin, and the height above the
    // caption, never less than 10 pixels.
    const int cellW = std::max(10, (width() - kLegendWidth - 8) / kColumns);
    const int cellH = std::max(10, (height() - captionHeight) / kRows);
    const QPoint origin(0, 0);
    const bool rgb = m_format == kRgbFormat;

    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    const std::vector<Arrival> order = Order();
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const Arrival a = order[y * kColumns + x];
            const QRect r(origin.x() + x * cellW, origin.y() + y * cellH, cellW, cellH);
            const bool arrived = a.clock < m_clock;
            if (rgb) {
                // Three stripes: red, green and blue travel together.
                for (int c = 0; c < 3; ++c) {
                    QColor colour = kRgbColours[c];
                    if (!arrived) colour.setAlpha(50);
                    // Stripe edges come from integer division of the whole width, so the three
                    // stripes cover the cell with no gap.
                    const int x0 = r.left() + c * r.width() / 3, x1 = r.left() + (c + 1) * r.width() / 3;
                    p.fillRect(QRect(x0, r.top(), x1 - x0, r.height()), colour);
                }
            } else {
                QColor colour = kTapColours[a.tap % 4];
                if (!arrived) colour.setAlpha(50);
                p.fillRect(r, colour);
            }
            p.setPen(pal.color(QPalette::Mid));
            p.drawRect(r);
            // Outlines the cells that arrived on the latest tick; at m_clock 0 none match.
            if (a.clock == m_clock - 1) {
                p.setPen(QPen(pal.color(QPalette::WindowText), 2));
                p.drawRect(r.adjusted(1, 1, -1, -1));
            }
            p.setPen(arrived ? QColor(Qt::white) : pal.color(QPalette::WindowText));
            // Numbers are shown from 1, so the first cells to arrive read 1.
            p.drawText(r, Qt::AlignCenter, QString::number(a.clock + 1));
        }

    // Legend: one swatch per tap (or per colour).
    const int lx = kColumns * cellW + 10;
    // At most 4 taps, which matches the four tap colours.
    const int n = rgb ? 3 : TapCount();
    for (int i = 0; i < n; ++i) {
        const QRect sw(lx, 2 + i * 18, 12, 12);
        p.fillRect(sw, rgb ? kRgbColours[i] : kTapColours[i]);
        p.setPen(pal.color(QPalette::WindowText));
        const QString name =
            rgb ? QStringList{tr("Red"), tr("Green"), tr("Blue")}[i] : tr("Tap %1").arg(i + 1);
        p.drawText(QRect(lx + 16, sw.top() - 2, kLegendWidth - 16, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   name);
    }

    p.setFont(font());
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(QRect(0, kRows * cellH + 2, kColumns * cellW, captionHeight), Qt::AlignHCenter | Qt::AlignTop,
               m_caption);
}

} // namespace tessel
