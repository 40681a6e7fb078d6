/*
 * A two-thumb range slider that paints its own groove, highlighted band, ticks, thumbs and a label
 * for the distance between the thumbs. Each thumb keeps a value and a pixel offset along the
 * track, and these are kept in step. Per-thumb offset limits, refreshed by resetLimits and
 * followLimits, stop thumbs that are not independent from crossing. The mouse drags a thumb or the
 * band between the thumbs, or clicks the track; the keys step the focused thumb. A process-wide
 * accessibility factory exposes the slider as a group and each thumb, through its own child
 * QObject, as a value slider. VuDoubleSliderControl places the slider between two labels showing
 * the range ends.
 */
#include "controls/DoubleSlider.h"

#include "controls/NumericControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Thumb size along the track and across it, and the gap between the track
// and the distance label.
constexpr int kThumbAlong = 11;
// Thumb size across the track; it also sets the track's centre line and the tick positions.
constexpr int kThumbAcross = 19;
// Pixels between the distance label and the thumbs.
constexpr int kLabelGap = 3;
// The band that starts a band drag reaches this far past each thumb's centre.
constexpr int kBandMargin = 2;

// A thumb as a screen reader sees it: an object of its own (a child of the
// slider) so that Qt's accessibility cache ties the thumb's interface to it.
class ThumbObject : public QObject {
public:
    // Parented to the slider, so it is deleted with it, and Slider() can cast its parent back.
    ThumbObject(VuDoubleSlider* slider, VuDoubleSlider::Thumb thumb) : QObject(slider), m_thumb(thumb) {}
    VuDoubleSlider* Slider() const { return static_cast<VuDoubleSlider*>(parent()); }
    VuDoubleSlider::Thumb Thumb() const { return m_thumb; }

private:
    VuDoubleSlider::Thumb m_thumb;
};

// Reads and sets one thumb through the slider's public methods; it keeps no state but its
// ThumbObject.
class ThumbAccessible : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    explicit ThumbAccessible(ThumbObject* object) : m_object(object) {}
    // The QPointer turns null once the ThumbObject is deleted, so a cached interface then reports
    // itself invalid.
    bool isValid() const override { return m_object && m_object->Slider(); }
    QObject* object() const override { return m_object; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(slider()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return slider()->ThumbName(thumb());
        case QAccessible::Value:
            // The value is formatted with "%g", whatever label format the slider uses.
            return VuFormatValue(currentValue().toDouble(), false, "%g");
        case QAccessible::Description:
            return slider()->Locked(thumb()) ? QStringLiteral("Locked") : QString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QRect r = slider()->ThumbRect(thumb());
        return QRect(slider()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.focusable = true;
        // Focused only when the slider holds focus and this thumb is the focused one.
        s.focused = slider()->hasFocus() && slider()->FocusedThumb() == thumb();
        // A locked thumb reads as disabled even on an enabled slider.
        s.disabled = !slider()->isEnabled() || slider()->Locked(thumb());
        s.invisible = !slider()->isVisible();
        return s;
    }
    // Only the value interface is offered; every other type gets null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }

    QVariant currentValue() const override { return slider()->Value(thumb()); }
    // A locked thumb ignores the request. Otherwise it goes through SetValues, so clamping
    // applies: on 0..100 with High at 40, setting Low to 70 yields 40 unless a thumb is
    // independent.
    void setCurrentValue(const QVariant& value) override {
        VuDoubleSlider& s = *slider();
        if (s.Locked(thumb())) return;
        const double v = value.toDouble();
        thumb() == VuDoubleSlider::Low ? s.SetValues(v, s.HighValue()) : s.SetValues(s.LowValue(), v);
    }
    // The bounds are swapped for a reversed range, so the minimum reported is never above the
    // maximum.
    QVariant maximumValue() const override { return std::max(slider()->Minimum(), slider()->Maximum()); }
    QVariant minimumValue() const override { return std::min(slider()->Minimum(), slider()->Maximum()); }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    VuDoubleSlider* slider() const { return m_object->Slider(); }
    VuDoubleSlider::Thumb thumb() const { return m_object->Thumb(); }
    QPointer<ThumbObject> m_object;
};

// The slider itself: a group of its two thumbs.
class DoubleSliderAccessible : public QAccessibleWidget {
public:
    explicit DoubleSliderAccessible(VuDoubleSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Grouping) {}
    // Indices 0 and 1 are cast straight to Thumb, so child order follows the Thumb values.
    int childCount() const override { return 2; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index > 1) return nullptr;
        return QAccessible::queryAccessibleInterface(thumbObject(static_cast<VuDoubleSlider::Thumb>(index)));
    }
    // Matched by the backing object; a null child gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < 2; ++i)
            if (child && child->object() == thumbObject(static_cast<VuDoubleSlider::Thumb>(i))) return i;
        return -1;
    }
    // Null while the slider lacks focus.
    QAccessibleInterface* focusChild() const override {
        return slider()->hasFocus() ? child(slider()->FocusedThumb()) : nullptr;
    }
    // Low is tested first, so overlapping thumbs report Low.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint p = slider()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < 2; ++i)
            if (slider()->ThumbRect(static_cast<VuDoubleSlider::Thumb>(i)).contains(p)) return child(i);
        return nullptr;
    }

private:
    VuDoubleSlider* slider() const { return static_cast<VuDoubleSlider*>(widget()); }
    // Searches the slider's direct children on each call; it is null if no ThumbObject exists for
    // that thumb.
    ThumbObject* thumbObject(VuDoubleSlider::Thumb t) const {
        for (ThumbObject* o : slider()->findChildren<ThumbObject*>(Qt::FindDirectChildrenOnly))
            if (o->Thumb() == t) return o;
        return nullptr;
    }
};

// ThumbObject has no Q_OBJECT macro, so qobject_cast cannot recognise it and dynamic_cast is used
// instead.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    if (auto* slider = qobject_cast<VuDoubleSlider*>(object)) return new DoubleSliderAccessible(slider);
    if (auto* thumb = dynamic_cast<ThumbObject*>(object)) return new ThumbAccessible(thumb);
    return nullptr;
}

} // namespace

VuDoubleSlider::VuDoubleSlider(QWidget* parent, Track track) : QWidget(parent), m_track(track) {
    // A function-local static runs its initializer once, so the factory is installed once per
    // process however many sliders are built.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
    new ThumbObject(this, Low);
    new ThumbObject(this, High);
    m_thumbs[Low].name = QStringLiteral("Low value");
    m_thumbs[High].name = QStringLiteral("High value");
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(Vertical() ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  Vertical() ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // Must come before SetValues, which converts values to offsets using m_length.
    layoutTrack();
    // The initial values span the whole range.
    SetValues(m_min, m_max);
}

void VuDoubleSlider::SetTrack(Track track) {
    m_track = track;
    setSizePolicy(Vertical() ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  Vertical() ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    layoutTrack();
    updateGeometry();
    update();
}

// The current values are clamped again to the new range and their offsets recomputed.
void VuDoubleSlider::SetRange(double minimum, double maximum) {
    m_min = minimum;
    m_max = maximum;
    SetValues(m_thumbs[Low].value, m_thumbs[High].value);
}

// Both values are first clamped into the range. If neither thumb is independent, low is then kept
// between the minimum and high: on 0..100, SetValues(80, 30) gives low 30. Offsets, limits and the
// label follow.
void VuDoubleSlider::SetValues(double low, double high) {
    const auto [lo, hi] = std::minmax(m_min, m_max);
    high = std::clamp(high, lo, hi);
    low = std::clamp(low, lo, hi);
    // Unless one of them may pass the other, the low value lies between the
    // minimum and the high value.
    if (!m_thumbs[Low].independent && !m_thumbs[High].independent) {
        const auto [a, b] = std::minmax(m_min, high);
        low = std::clamp(low, a, b);
    }
    for (Thumb t : {Low, High}) {
        m_thumbs[t].value = t == Low ? low : high;
        m_thumbs[t].offset = offsetOfValue(m_thumbs[t].value);
    }
    resetLimits();
    updateLabel();
    update();
}

void VuDoubleSlider::SetLocked(Thumb t, bool locked) {
    m_thumbs[t].locked = locked;
    // Locking stops a drag of that thumb at once.
    if (locked) m_thumbs[t].dragging = false;
    update();
}

void VuDoubleSlider::SetIndependent(Thumb t, bool independent) {
    m_thumbs[t].independent = independent;
    // Only the limits change; values already past the other thumb stay where they are.
    resetLimits();
}

void VuDoubleSlider::SetIntegerMode(bool on) {
    m_integer = on;
    updateLabel();
    update();
}

void VuDoubleSlider::SetLabelFormat(const QString& format) {
    m_format = format;
    updateLabel();
    update();
}

void VuDoubleSlider::SetLabelText(std::function<QString(double, double)> text) {
    m_labelText = std::move(text);
    updateLabel();
    update();
}

// Screen readers get a focus event naming the thumb as the child.
void VuDoubleSlider::SetFocusedThumb(Thumb t) {
    m_focused = t;
    update();
    if (QAccessible::isActive() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(t);
        QAccessible::updateAccessibility(&event);
    }
}

void VuDoubleSlider::SetThumbName(Thumb t, const QString& name) {
    // Read by the accessible Name and not painted, so no repaint is needed.
    m_thumbs[t].name = name;
}

// ---- geometry

void VuDoubleSlider::layoutTrack() {
    // m_start is 11/2+1 = 6. A track 200 wide gives m_length 200-13 = 187, so offsets 0..187 lie
    // on pixels 6..193. The length is never below 1. Offsets are recomputed from the values, so a
    // resize keeps the values.
    const int along = Vertical() ? height() : width();
    m_start = kThumbAlong / 2 + 1;
    m_length = std::max(1, along - 2 * m_start - 1);
    for (ThumbState& t : m_thumbs) t.offset = offsetOfValue(t.value);
    resetLimits();
}

int VuDoubleSlider::pixelOf(int offset) const {
    // VerticalUp flips the track: with m_start 6 and m_length 187, offset 0 is pixel 193 at the
    // bottom.
    return m_track == Track::VerticalUp ? m_start + m_length - offset : m_start + offset;
}

int VuDoubleSlider::offsetOf(QPoint p) const {
    const int along = Vertical() ? p.y() : p.x();
    // The inverse of pixelOf. It is not clamped, so a point outside the track gives a negative
    // offset or one past m_length.
    return m_track == Track::VerticalUp ? m_start + m_length - along : along - m_start;
}

int VuDoubleSlider::alongDelta(QPoint from, QPoint to) const {
    // Positive always means toward the range's maximum end, whichever way the track runs.
    return offsetOf(to) - offsetOf(from);
}

// The track's centre line across: below the label on a horizontal track, at
// the left of a vertical one (the label is written to its right).
static int acrossCentre(const QFontMetrics& fm, bool vertical) {
    // Vertical: 19/2+1 = 10 from the left. Horizontal: below a text line and the gap, plus half
    // the thumb.
    return vertical ? kThumbAcross / 2 + 1 : fm.height() + kLabelGap + kThumbAcross / 2;
}

int VuDoubleSlider::TrackCentre() const {
    return acrossCentre(fontMetrics(), Vertical());
}

QRect VuDoubleSlider::ThumbRect(Thumb t) const {
    // The thumb is centred on its offset's pixel: 11 along the track and 19 across.
    const int along = pixelOf(m_thumbs[t].offset);
    const int across = acrossCentre(fontMetrics(), Vertical());
    return Vertical() ? QRect(across - kThumbAcross / 2, along - kThumbAlong / 2, kThumbAcross, kThumbAlong)
                      : QRect(along - kThumbAlong / 2, across - kThumbAcross / 2, kThumbAlong, kThumbAcross);
}

QRect VuDoubleSlider::bandRect() const {
    const int a = pixelOf(m_thumbs[Low].offset), b = pixelOf(m_thumbs[High].offset);
    // The band spans the two thumb centres plus 2 pixels each side; across, it matches a thumb's
    // extent.
    const int from = std::min(a, b) - kBandMargin, to = std::max(a, b) + kBandMargin;
    const QRect thumb = ThumbRect(Low);
    return Vertical() ? QRect(QPoint(thumb.left(), from), QPoint(thumb.right(), to))
                      : QRect(QPoint(from, thumb.top()), QPoint(to, thumb.bottom()));
}

QSize VuDoubleSlider::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    if (Vertical())
        return {kThumbAcross + 2 + kLabelGap + fm.horizontalAdvance(QStringLiteral("00000.00")), 160};
    return {200, fm.height() + kLabelGap + kThumbAcross + 2};
}

QSize VuDoubleSlider::minimumSizeHint() const {
    const QSize s = sizeHint();
    // The length never falls below three thumbs, 33 pixels.
    return Vertical() ? QSize(s.width(), 3 * kThumbAlong) : QSize(3 * kThumbAlong, s.height());
}

// ---- values and limits

double VuDoubleSlider::valueAt(int offset) const {
    // Linear: offset 0 gives m_min and m_length gives m_max; m_length is at least 1, so the
    // division is defined.
    return (m_max - m_min) * offset / m_length + m_min;
}

int VuDoubleSlider::offsetOfValue(double value) const {
    // An empty range or a non-finite value puts the thumb at offset 0. On 0..100 with m_length
    // 187, the value 25 gives 0.25*187 = 46.75, rounded to 47.
    if (m_max == m_min || !std::isfinite(value)) return 0;
    const double f = std::clamp((value - m_min) / (m_max - m_min), 0.0, 1.0);
    return static_cast<int>(std::lround(f * m_length));
}

void VuDoubleSlider::resetLimits() {
    // Each limit starts as the whole track and is then narrowed by the other thumb.
    for (Thumb t : {Low, High}) {
        m_thumbs[t].lowLimit = 0;
        m_thumbs[t].highLimit = m_length;
    }
    followLimits(Low);
    followLimits(High);
}

void VuDoubleSlider::followLimits(Thumb moved) {
    ThumbState& o = m_thumbs[other(moved)];
    // An independent thumb keeps the whole track.
    if (o.independent) return;
    // Moving Low raises High's lower limit to Low's offset; moving High lowers Low's upper limit.
    // The thumbs can meet but not cross.
    if (moved == Low)
        o.lowLimit = m_thumbs[Low].offset;
    else
        o.highLimit = m_thumbs[High].offset;
}

void VuDoubleSlider::placeAt(Thumb t, int offset) {
    m_thumbs[t].offset = offset;
    // The value comes from the offset, so dragged values are stepped in whole pixels.
    m_thumbs[t].value = valueAt(offset);
    followLimits(t);
}

void VuDoubleSlider::placeValue(Thumb t, double value) {
    // The exact value is kept; only the offset is rounded.
    m_thumbs[t].value = value;
    m_thumbs[t].offset = offsetOfValue(value);
    followLimits(t);
}

void VuDoubleSlider::updateLabel() {
    m_distance = std::abs(m_thumbs[High].value - m_thumbs[Low].value);
    // A label callback wins over a format, and a format wins over the default text. In integer
    // mode the default adds 0.5 and truncates, which rounds the distance because it is never
    // negative.
    if (m_labelText)
        m_label = m_labelText(m_thumbs[Low].value, m_thumbs[High].value);
    else if (!m_format.isEmpty())
        m_label = VuFormatValue(m_distance, false, m_format);
    else
        m_label = VuFormatValue(m_integer ? std::trunc(m_distance + 0.5) : m_distance, m_integer, {});
}

void VuDoubleSlider::endDragging() {
    m_thumbs[Low].dragging = m_thumbs[High].dragging = false;
    m_band = false;
}

double VuDoubleSlider::step() const {
    // Without an explicit step: 1 in integer mode, else a hundredth of the span, so 0..250 steps
    // 2.5.
    if (m_step > 0.0) return m_step;
    return m_integer ? 1.0 : std::abs(m_max - m_min) / 100.0;
}

void VuDoubleSlider::notifyAccessibility(Thumb t) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(this);
    // Sent only while accessibility is active and the group can hand out that thumb's interface.
    if (QAccessibleInterface* thumb = group ? group->child(t) : nullptr) {
        QAccessibleValueChangeEvent event(thumb, m_thumbs[t].value);
        QAccessible::updateAccessibility(&event);
    }
}

// ---- mouse and keys

void VuDoubleSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint p = e->position().toPoint();
    m_last = p;
    ThumbState& low = m_thumbs[Low];
    ThumbState& high = m_thumbs[High];
    // Low is tested first, so when the thumbs overlap Low is taken. The band needs both thumbs
    // unlocked, and pressing it leaves focus where it was.
    if (!low.locked && ThumbRect(Low).contains(p)) {
        low.dragging = true;
        SetFocusedThumb(Low);
    } else if (!high.locked && ThumbRect(High).contains(p)) {
        high.dragging = true;
        SetFocusedThumb(High);
    } else if (!low.locked && !high.locked && bandRect().contains(p)) {
        m_band = true;
        low.dragging = high.dragging = true;
        // The distance is fixed for the whole band drag, so moves leave the label alone.
        m_distance = std::abs(high.value - low.value);
    }
}

void VuDoubleSlider::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPoint p = e->position().toPoint();
    // d counts offsets since the last event, which is where each move starts from.
    const int d = alongDelta(m_last, p);
    const auto fits = [d](const ThumbState& t) {
        return t.offset + d >= t.lowLimit && t.offset + d <= t.highLimit;
    };
    // A band moves as one or not at all.
    const bool blocked = m_band && (!fits(m_thumbs[Low]) || !fits(m_thumbs[High]));
    if (!blocked && d != 0) {
        for (Thumb t : {Low, High}) {
            ThumbState& s = m_thumbs[t];
            if (!s.dragging) continue;
            // The upper bound is never below the lower, as std::clamp requires. Low moves first,
            // so followLimits has raised High's lower limit before High moves.
            placeAt(t, std::clamp(s.offset + d, s.lowLimit, std::max(s.lowLimit, s.highLimit)));
            emit changing(t);
            notifyAccessibility(t);
        }
        if (!m_band) updateLabel();
    }
    // Updated even when blocked, so motion made while blocked is not caught up later.
    m_last = p;
    update();
}

void VuDoubleSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Any drag ends the press. Otherwise the press never took a thumb or the band, and counts as a
    // track click.
    if (m_band || m_thumbs[Low].dragging || m_thumbs[High].dragging) {
        endDragging();
    } else {
        // A click on the track: the nearer outer thumb jumps to it.
        const int at = std::clamp(offsetOf(e->position().toPoint()), 0, m_length);
        // Low jumps only to a point below it and High only to a point above it; a click between
        // the thumbs moves neither.
        if (!m_thumbs[Low].locked && at < m_thumbs[Low].offset) {
            placeAt(Low, at);
            notifyAccessibility(Low);
        }
        if (!m_thumbs[High].locked && at > m_thumbs[High].offset) {
            placeAt(High, at);
            notifyAccessibility(High);
        }
        updateLabel();
    }
    update();
    // Emitted on every left release, even when nothing moved.
    emit changed();
}

void VuDoubleSlider::keyPressEvent(QKeyEvent* e) {
    const Thumb t = m_focused;
    ThumbState& s = m_thumbs[t];
    // Up and Right raise the value, whichever way the track runs.
    double by = 0.0;
    bool toEnd = false;
    switch (e->key()) {
    case Qt::Key_Space:
        // Space hands focus to the other thumb and moves nothing.
        SetFocusedThumb(other(t));
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        by = step();
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        by = -step();
        break;
    case Qt::Key_PageUp:
        by = 10 * step();
        break;
    case Qt::Key_PageDown:
        by = -10 * step();
        break;
    case Qt::Key_Home:
        by = -1.0;
        toEnd = true;
        break;
    case Qt::Key_End:
        by = 1.0;
        toEnd = true;
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    // Tested after the switch, so these keys are used up even when the thumb cannot move.
    if (s.locked || s.dragging || m_band) return;
    // The thumb stays between the range's end and, unless it is independent,
    // the other thumb's value.
    double lo = m_min, hi = m_max;
    // With 0..100, High at 60 and Low focused, End sends Low to 60, not 100.
    if (!s.independent) (t == Low ? hi : lo) = m_thumbs[other(t)].value;
    const auto [a, b] = std::minmax(lo, hi);
    // On a reversed range, Up moves toward m_max, which is the smaller number.
    const double sign = m_max >= m_min ? 1.0 : -1.0;
    const double wanted = toEnd ? (by > 0 ? hi : lo) : s.value + by * sign;
    const double v = std::clamp(wanted, a, b);
    // No move means no signals.
    if (v == s.value) return;
    placeValue(t, v);
    updateLabel();
    update();
    emit changing(t);
    notifyAccessibility(t);
    emit changed();
}

void VuDoubleSlider::focusOutEvent(QFocusEvent* e) {
    // Losing focus mid-drag ends it.
    endDragging();
    QWidget::focusOutEvent(e);
    update();
}

void VuDoubleSlider::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Offsets are rebuilt from values for the new length.
    layoutTrack();
}

// ---- drawing

void VuDoubleSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QFontMetrics fm = fontMetrics();
    const int across = acrossCentre(fm, Vertical());
    const auto alongRect = [&](int from, int to, int thickness) {
        const auto [a, b] = std::minmax(from, to);
        return Vertical() ? QRectF(across - thickness / 2.0, a, thickness, b - a)
                          : QRectF(a, across - thickness / 2.0, b - a, thickness);
    };

    // The groove over the whole range, and the band between the thumbs.
    const QRectF groove = alongRect(pixelOf(0), pixelOf(m_length), 4);
    painter.setPen(QPen(pal.color(QPalette::Mid), 1));
    painter.setBrush(pal.color(QPalette::Base));
    painter.drawRoundedRect(groove.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    const QRectF band = alongRect(pixelOf(m_thumbs[Low].offset), pixelOf(m_thumbs[High].offset), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
    painter.drawRect(band);

    // Tick marks at the ends and the middle of the range.
    painter.setPen(QPen(pal.color(QPalette::Mid), 1));
    // Marks fall at quarters of the track by integer division: the ends and middle are 3 pixels
    // long, the quarters 2.
    for (int i = 0; i <= 4; ++i) {
        const double at = pixelOf(m_length * i / 4) + 0.5;
        const double from = across + kThumbAcross / 2.0 + 1, to = from + (i % 2 ? 2 : 3);
        if (Vertical())
            painter.drawLine(QPointF(from, at), QPointF(to, at));
        else
            painter.drawLine(QPointF(at, from), QPointF(at, to));
    }

    // The thumbs: raised buttons with a grip; a locked one flat and dimmed.
    for (Thumb t : {Low, High}) {
        const ThumbState& s = m_thumbs[t];
        const QRectF r = QRectF(ThumbRect(t)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool active = isEnabled() && !s.locked;
        // Shaded across the thumb's long side on both orientations.
        QLinearGradient fill(r.topLeft(), Vertical() ? r.topRight() : r.bottomLeft());
        fill.setColorAt(0, active ? pal.color(QPalette::Light) : pal.color(QPalette::Window));
        fill.setColorAt(1, active ? pal.color(QPalette::Button) : pal.color(QPalette::Window));
        painter.setBrush(fill);
        painter.setPen(QPen(active ? pal.color(QPalette::Dark) : pal.color(QPalette::Mid), 1));
        painter.drawRoundedRect(r, 2, 2);
        if (active) {
            painter.setPen(QPen(pal.color(QPalette::Dark), 1));
            const QPointF c = r.center();
            // Three grip lines, 2 pixels apart, crossing the track direction.
            for (int g = -2; g <= 2; g += 2) {
                if (Vertical())
                    painter.drawLine(QPointF(c.x() - 4, c.y() + g), QPointF(c.x() + 4, c.y() + g));
                else
                    painter.drawLine(QPointF(c.x() + g, c.y() - 4), QPointF(c.x() + g, c.y() + 4));
            }
        }
        // The focus ring appears only on an active thumb.
        if (hasFocus() && m_focused == t && active) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
            painter.drawRoundedRect(r.adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
        }
    }

    // The distance, centred on the band (inside the widget).
    painter.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const int mid = (pixelOf(m_thumbs[Low].offset) + pixelOf(m_thumbs[High].offset)) / 2;
    const int w = fm.horizontalAdvance(m_label);
    if (Vertical()) {
        const int x = across + kThumbAcross / 2 + 1 + kLabelGap + 2;
        // Kept fully inside the widget's height.
        const int y = std::clamp(mid - fm.height() / 2, 0, std::max(0, height() - fm.height()));
        painter.drawText(QRect(x, y, width() - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    } else {
        // Kept inside the widget's width; it is drawn in the text line above the track.
        const int x = std::clamp(mid - w / 2, 0, std::max(0, width() - w));
        painter.drawText(QRect(x, 0, w, fm.height()), Qt::AlignCenter, m_label);
    }
}

// ---- the hosting control

VuDoubleSliderControl::VuDoubleSliderControl(QWidget* parent, VuDoubleSlider::Track track)
    : QWidget(parent), m_slider(new VuDoubleSlider(this, track)), m_minLabel(new QLabel(this)),
      m_maxLabel(new QLabel(this)) {
    // Every track besides Horizontal is laid out vertically.
    const bool vertical = track != VuDoubleSlider::Track::Horizontal;
    QBoxLayout* box = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    // The range's end at the track's start comes first.
    QLabel* first = track == VuDoubleSlider::Track::VerticalUp ? m_maxLabel : m_minLabel;
    // The other end's label goes after the slider.
    QLabel* last = first == m_minLabel ? m_maxLabel : m_minLabel;
    // Beside a horizontal track the ends are written level with its centre line.
    const int top = vertical ? 0 : m_slider->TrackCentre() - fontMetrics().height() / 2;
    for (QLabel* l : {first, last}) {
        // The placeholder role draws the end labels in a dimmer text colour.
        l->setForegroundRole(QPalette::PlaceholderText);
        l->setContentsMargins(0, top, 0, 0);
    }
    const Qt::Alignment align = vertical ? Qt::AlignLeft : Qt::AlignTop;
    box->addWidget(first, 0, align);
    box->addWidget(m_slider, 1);
    box->addWidget(last, 0, align);
    // Focus given to the control goes straight to the slider.
    setFocusProxy(m_slider);
    // The slider's signals are forwarded unchanged.
    connect(m_slider, &VuDoubleSlider::changing, this, &VuDoubleSliderControl::changing);
    connect(m_slider, &VuDoubleSlider::changed, this, &VuDoubleSliderControl::changed);
    updateEnds();
}

void VuDoubleSliderControl::SetRange(double minimum, double maximum) {
    m_slider->SetRange(minimum, maximum);
    // The end labels depend on the range, so they are rewritten.
    updateEnds();
}

void VuDoubleSliderControl::SetIntegerMode(bool on) {
    // The end label text depends on integer mode.
    m_slider->SetIntegerMode(on);
    updateEnds();
}

void VuDoubleSliderControl::updateEnds() {
    const auto text = [this](double v) {
        // Integer mode rounds the ends; otherwise up to six significant digits show.
        return m_slider->IntegerMode() ? QString::number(std::lround(v)) : QString::number(v, 'g', 6);
    };
    m_minLabel->setText(text(m_slider->Minimum()));
    m_maxLabel->setText(text(m_slider->Maximum()));
}

int VuDoubleSlider::LengthForTrack(int pixels) {
    // Gives the widget length for a wanted track length: a 187-pixel track needs 187+13 = 200.
    return pixels + 2 * (kThumbAlong / 2 + 1) + 1; // the inverse of layoutTrack
}

} // namespace tessel
