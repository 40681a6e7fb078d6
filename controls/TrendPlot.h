// A small trend of a few values over the last minutes, drawn by the widget
// itself: one line per series, each on its own vertical scale (the first on
// the left, the second on the right), the time running to the right edge.
// Samples come from whoever reads the values; the plot keeps those inside its
// span and drops the rest.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <deque>
#include <vector>

namespace tessel {

class CTrendPlot : public QWidget {
    Q_OBJECT
public:
    struct Sample {
        qint64 ms; // milliseconds on the plot's clock
        double value;
    };
    struct Series {
        QString name;
        QString unit;
        QColor color;
        std::deque<Sample> samples;
    };

    explicit CTrendPlot(QWidget* parent = nullptr, qint64 spanMs = 10 * 60 * 1000);

    // Adds a series and returns its index.
    int AddSeries(const QString& name, const QString& unit, const QColor& color);
    // A sample at the plot's clock, or at `ms` (tests and renders give times of their own).
    void AddSample(int series, double value);
    void AddSample(int series, double value, qint64 ms);
    // A gap: the line stops here and starts again at the next sample.
    void AddGap(int series);
    void AddGap(int series, qint64 ms);

    qint64 SpanMs() const { return m_spanMs; }
    const Series& GetSeries(int series) const { return m_series.at(static_cast<size_t>(series)); }
    // The range the vertical scale of a series shows: the samples' range,
    // widened to a minimum height so that noise does not fill the plot.
    std::pair<double, double> ScaleRange(int series) const;
    qint64 Now() const;

    QSize sizeHint() const override { return {220, 70}; }
    QSize minimumSizeHint() const override { return {120, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void add(int series, Sample sample);

    qint64 m_spanMs;
    qint64 m_latest = 0; // the newest sample of any series: the right edge
    QElapsedTimer m_clock;
    std::vector<Series> m_series;
};

} // namespace tessel
