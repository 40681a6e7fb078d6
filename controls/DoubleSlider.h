// The slider with two thumbs, a low one and a high one, on one track; it
// edits a pair of values such as the two transfer points of a threshold.
//
// Positions are kept as offsets along the track (0 at the minimum's end, the
// track length at the maximum's end), so one set of rules serves the
// horizontal track, the vertical one running downwards and the vertical one
// running upwards (maximum at the top). A thumb's value is
//     (maximum - minimum) * offset / track length + minimum,
// so a range may also be reversed (minimum above maximum).
//
// Unless the other thumb is independent, each thumb's limits follow the other
// thumb, so that the low thumb never passes the high one. A locked thumb can
// be neither grabbed nor moved by a click or a key.
//
// Mouse: a press on a thumb drags it; a press on the band between the thumbs
// (when neither is locked) drags both, and a move that would take either out
// of its limits moves neither. A click on the track (press and release with
// nothing dragged) jumps the low thumb when it lies before the low thumb and
// the high thumb when it lies beyond the high one.
//
// Keyboard: the arrow keys move the focused thumb by a step (Page Up/Down by
// ten), Home/End to its limits; Space hands the focus to the other thumb.
//
// Notifications: changing(thumb) (code 1002) for each thumb moved while
// dragging or by a key, changed() (code 1001) after every mouse release,
// whether a value changed or not, and after every key move.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tessel {

class VuDoubleSlider : public QWidget {
    Q_OBJECT
public:
    enum Notification { kChanged = 1001, kChanging = 1002 };
    enum class Track { Horizontal, VerticalDown, VerticalUp };
    enum Thumb { Low = 0, High = 1 };

    explicit VuDoubleSlider(QWidget* parent = nullptr, Track track = Track::Horizontal);

    void SetTrack(Track track);
    Track TrackKind() const { return m_track; }
    bool Vertical() const { return m_track != Track::Horizontal; }

    // Range and values. The values are clamped into the range and, unless a
    // thumb is independent, put in order.
    void SetRange(double minimum, double maximum);
    void SetValues(double low, double high);
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    double LowValue() const { return m_thumbs[Low].value; }
    double HighValue() const { return m_thumbs[High].value; }
    double Value(Thumb t) const { return m_thumbs[t].value; }

    void SetLocked(Thumb t, bool locked);
    bool Locked(Thumb t) const { return m_thumbs[t].locked; }
    // An independent thumb's limits are the whole track: the other thumb does
    // not hold it back.
    void SetIndependent(Thumb t, bool independent);
    bool Independent(Thumb t) const { return m_thumbs[t].independent; }

    // The distance label: "%d" of the distance rounded in integer mode,
    // otherwise the format (one floating conversion, see VuFormatValue) or
    // "%.2f" when it is empty.
    void SetIntegerMode(bool on);
    bool IntegerMode() const { return m_integer; }
    void SetLabelFormat(const QString& format);
    QString LabelText() const { return m_label; }
    // The label's text made from the two values instead (a dialog that
    // counts the thumbs' positions inclusively, or adds a unit).
    void SetLabelText(std::function<QString(double low, double high)> text);
    double Distance() const { return m_distance; }

    // One key step in value units; 0 (the default) means one hundredth of
    // the range, or 1 in integer mode.
    void SetStep(double step) { m_step = step; }
    // The thumb the keys move.
    Thumb FocusedThumb() const { return m_focused; }
    void SetFocusedThumb(Thumb t);
    // Names a screen reader gives the thumbs ("Low value", "High value").
    void SetThumbName(Thumb t, const QString& name);
    QString ThumbName(Thumb t) const { return m_thumbs[t].name; }

    // Geometry, in widget coordinates: the thumb's rectangle and the pixel
    // length that spans the range.
    QRect ThumbRect(Thumb t) const;
    int TrackLength() const { return m_length; }
    // The widget's length along the track that gives a track of `pixels`
    // (to line the track up with a picture of the same range).
    static int LengthForTrack(int pixels);
    // Where the track's centre line lies across it (y of a horizontal track).
    int TrackCentre() const;
    bool Dragging(Thumb t) const { return m_thumbs[t].dragging; }
    bool BandDrag() const { return m_band; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changing(tessel::VuDoubleSlider::Thumb thumb);
    void changed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    struct ThumbState {
        double value = 0.0;
        int offset = 0;   // along the track, 0 .. m_length
        int lowLimit = 0; // the offsets it may move within
        int highLimit = 0;
        bool dragging = false;
        bool independent = false;
        bool locked = false;
        QString name;
    };
    static Thumb other(Thumb t) { return t == Low ? High : Low; }

    // Track geometry: where the track starts and ends along its axis, and the
    // conversions between offsets and widget coordinates.
    void layoutTrack();
    int pixelOf(int offset) const;
    int offsetOf(QPoint p) const;
    int alongDelta(QPoint from, QPoint to) const;
    QRect bandRect() const;

    double valueAt(int offset) const;
    int offsetOfValue(double value) const;
    // Places a thumb at an offset (its value follows) or at a value (kept as
    // given), then moves the other thumb's limits after it.
    void placeAt(Thumb t, int offset);
    void placeValue(Thumb t, double value);
    void followLimits(Thumb moved);
    void resetLimits();
    void updateLabel();
    void endDragging();
    double step() const;
    void notifyAccessibility(Thumb t);

    Track m_track;
    double m_min = 0.0, m_max = 100.0;
    double m_distance = 0.0;
    int m_start = 0;  // the pixel of offset 0 along the axis
    int m_length = 1; // the pixels that span the range
    ThumbState m_thumbs[2];
    bool m_band = false;
    QPoint m_last;
    bool m_integer = false;
    QString m_format;
    std::function<QString(double, double)> m_labelText;
    QString m_label;
    double m_step = 0.0;
    Thumb m_focused = Low;
};

// The control dialogs place: the slider with the range's ends written at
// the ends of its track. It hands on the slider's notifications.
class VuDoubleSliderControl : public QWidget {
    Q_OBJECT
public:
    explicit VuDoubleSliderControl(QWidget* parent = nullptr,
                                   VuDoubleSlider::Track track = VuDoubleSlider::Track::Horizontal);
    VuDoubleSlider* Slider() const { return m_slider; }

    // The range, also written at the track's ends (integers in integer mode).
    void SetRange(double minimum, double maximum);
    void SetIntegerMode(bool on);

signals:
    void changing(tessel::VuDoubleSlider::Thumb thumb);
    void changed();

private:
    void updateEnds();
    VuDoubleSlider* m_slider;
    QLabel* m_minLabel;
    QLabel* m_maxLabel;
};

} // namespace tessel
