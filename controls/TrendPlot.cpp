/*
 * Keeps a time-ordered deque of samples per series, trims every series to the span after each
 * addition, and paints each series as a polyline. Non-finite values become NaN gap markers, and
 * consecutive gaps collapse into one. The time axis is shared: the newest sample of any series
 * sets the right edge, while each series gets its own vertical range from ScaleRange.
 */
#include "controls/TrendPlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel {

namespace {

// A gap is a sample whose value is not a number.
bool isGap(const CTrendPlot::Sample& s) {
    return std::isnan(s.value);
}

// A scale end, with a decimal when the scale spans little.
QString scaleText(double value, double span) {
    // Example: 12.34 with a span of 4.2 shows "12.3", and with a span of 50 shows "12".
    return QString::number(value, 'f', span < 10 ? 1 : 0);
}

} // namespace

CTrendPlot::CTrendPlot(QWidget* parent, qint64 spanMs) : QWidget(parent), m_spanMs(spanMs) {
    setObjectName("trendPlot");
    m_clock.start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(64);
}

int CTrendPlot::AddSeries(const QString& name, const QString& unit, const QColor& color) {
    m_series.push_back({name, unit, color, {}});
    return static_cast<int>(m_series.size()) - 1;
}

qint64 CTrendPlot::Now() const {
    return m_clock.elapsed();
}

void CTrendPlot::AddSample(int series, double value) {
    AddSample(series, value, Now());
}

void CTrendPlot::AddSample(int series, double value, qint64 ms) {
    // NaN and infinities cannot be placed on a scale, so they break the line instead.
    if (!std::isfinite(value)) return AddGap(series, ms);
    add(series, {ms, value});
}

void CTrendPlot::AddGap(int series) {
    AddGap(series, Now());
}

void CTrendPlot::AddGap(int series, qint64 ms) {
    auto& samples = m_series.at(static_cast<size_t>(series)).samples;
    // A gap before any sample, or right after another gap, has no line to break.
    if (samples.empty() || isGap(samples.back())) return; // one gap is enough
    add(series, {ms, std::numeric_limits<double>::quiet_NaN()});
}

void CTrendPlot::add(int series, Sample sample) {
    auto& samples = m_series.at(static_cast<size_t>(series)).samples;
    // Clamping keeps each deque ordered by time, which the trimming loop and the left-to-right
    // path rely on.
    if (!samples.empty() && sample.ms < samples.back().ms) sample.ms = samples.back().ms; // never backwards
    samples.push_back(sample);
    m_latest = std::max(m_latest, sample.ms);
    // Everything older than the span goes, except the sample that starts the
    // line at the left edge.
    for (Series& s : m_series)
        while (s.samples.size() > 1 && s.samples[1].ms <= m_latest - m_spanMs) s.samples.pop_front();
    update();
}

std::pair<double, double> CTrendPlot::ScaleRange(int series) const {
    // Starts inverted so that any real sample replaces both bounds; with only gaps or no samples,
    // low stays above high and 0..1 is returned.
    double low = std::numeric_limits<double>::max(), high = std::numeric_limits<double>::lowest();
    for (const Sample& s : GetSeries(series).samples) {
        if (isGap(s)) continue;
        low = std::min(low, s.value);
        high = std::max(high, s.value);
    }
    if (low > high) return {0.0, 1.0};
    // At least 1 unit or 2 % of the value high, centred on the samples.
    const double least = std::max(1.0, std::abs(high) * 0.02);
    if (high - low < least) {
        const double middle = (low + high) / 2;
        low = middle - least / 2;
        high = middle + least / 2;
    }
    return {low, high};
}

void CTrendPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(frame);

    const QFontMetrics fm(font());
    // Label columns on both sides fit a five-character number plus a margin, and the top strip
    // holds the legend.
    const double labelWidth = fm.horizontalAdvance("000.0") + 6;
    const QRectF plot = frame.adjusted(labelWidth, fm.height() + 6, -labelWidth, -4);
    // Too small for a useful plot, so only the frame is painted.
    if (plot.width() < 10 || plot.height() < 10) return;

    // Minute lines, from the right edge back.
    p.setPen(QPen(palette().color(QPalette::Midlight), 1, Qt::DotLine));
    const double perMs = plot.width() / static_cast<double>(m_spanMs);
    for (qint64 back = 60'000; back < m_spanMs; back += 60'000) {
        const double x = plot.right() - static_cast<double>(back) * perMs;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    double legendX = frame.left() + 4;
    for (size_t i = 0; i < m_series.size(); ++i) {
        const Series& s = m_series[i];
        const auto [low, high] = ScaleRange(static_cast<int>(i));
        // Maps low to the bottom and high to the top; ScaleRange widens equal values, so the
        // divisor is not zero.
        auto y = [&](double v) { return plot.bottom() - (v - low) / (high - low) * plot.height(); };
        QPainterPath path;
        bool drawing = false;
        for (const Sample& sample : s.samples) {
            if (isGap(sample)) {
                drawing = false;
                continue;
            }
            const double x =
                std::max(plot.left(), plot.right() - static_cast<double>(m_latest - sample.ms) * perMs);
            const QPointF point(x, y(sample.value));
            if (drawing)
                path.lineTo(point);
            else
                path.moveTo(point);
            drawing = true;
        }
        p.setPen(QPen(s.color, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);

        // The scale of the first series on the left, of the second on the right.
        p.setPen(s.color);
        const bool left = i == 0;
        const QRectF column(left ? frame.left() + 2 : plot.right() + 2, plot.top(), labelWidth - 4,
                            plot.height());
        const int align = left ? Qt::AlignLeft : Qt::AlignRight;
        // Only the first two series get a scale, and only once they have samples.
        if (i < 2 && !s.samples.empty()) {
            p.drawText(column, align | Qt::AlignTop, scaleText(high, high - low));
            p.drawText(column, align | Qt::AlignBottom, scaleText(low, high - low));
        }
        // Legend along the top.
        const QString legend = s.name + " (" + s.unit + ")";
        p.drawText(QPointF(legendX, frame.top() + fm.ascent() + 2), legend);
        // Each legend starts 12 pixels after the previous one's text.
        legendX += fm.horizontalAdvance(legend) + 12;
    }
}

} // namespace tessel
