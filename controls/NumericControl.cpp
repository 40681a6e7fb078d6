/*
 * Runs the numeric control: a spin field (VuEdit), a drop-down slider popup (VuSlider) and the
 * VuNumericControl that owns both and keeps the value. Operator input reaches the control through
 * the field's signals (commit, step, end of steps, drop-down request) and the slider's (moved,
 * finished, closed). The control passes each value through accept() (snap, truncation, clamp), or
 * for spin steps through the spin position, stores it in m_value, and display() pushes it back to
 * every view except the one it came from. The shared flag m_notEditing turns false once the
 * operator types, so that a later step, commit or slider opening deals with the typed text first.
 * The constructor runs Initialise with the member defaults, so the range, labels and field are
 * consistent before any caller sets them.
 */
#include "controls/NumericControl.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tessel {

namespace {
// Caps both the line edit's length and every formatted text.
constexpr int kMaxText = 255;
constexpr int kButtonWidth = 16;
// Slider positions: one per spin step, within these bounds.
constexpr int kMinPositions = 200;
// With 10 spin steps the slider still gets 200 positions; an integer range of 0 to 1,000,000 gets
// 100000.
constexpr int kMaxPositions = 100000;

// Only the release of one of these keys ends a run of spin steps.
bool isStepKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

// The label text without its mnemonic marks.
QString withoutMnemonic(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&&" gives "&" and "&Gain" gives "Gain"; a lone "&" at the very end is kept, because
        // nothing follows it.
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}
} // namespace

QString VuFormatValue(double value, bool integer, const QString& format) {
    QString text;
    if (integer) {
        // Non-finite values show as 0. The clamp keeps the cast inside the range of long long,
        // whose limit is about 9.22e18. Truncation goes toward zero: 3.9 shows "3" and -3.9 shows
        // "-3".
        const double t = std::isfinite(value) ? std::trunc(value) : 0.0;
        text = QString::number(static_cast<long long>(std::clamp(t, -9.0e18, 9.0e18)));
    } else {
        // One floating conversion; width and precision of at most three digits.
        static const QRegularExpression safe(
            R"(^(?:[^%]|%%)*%[-+ #0]*\d{0,3}(?:\.\d{0,3})?[feEgG](?:[^%]|%%)*$)");
        // A format that fails the pattern, such as "%d", "%s", one with two conversions or an
        // empty one, falls back to "%.2f", so asprintf receives exactly one double.
        const QString f = safe.match(format).hasMatch() ? format : QStringLiteral("%.2f");
        text = QString::asprintf(f.toUtf8().constData(), value);
    }
    return text.left(kMaxText);
}

// ---- VuEdit

VuEdit::VuEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setKeyboardTracking(false);
    lineEdit()->setMaxLength(kMaxText);
    // textEdited fires only for operator edits, not for setText in ShowValue, so editingBegun
    // marks real typing.
    connect(lineEdit(), &QLineEdit::textEdited, this, &VuEdit::editingBegun);
}

void VuEdit::ShowValue(double value) {
    // parseTyped falls back to this value when the field's text does not parse.
    m_lastShown = value;
    lineEdit()->setText(VuFormatValue(value, m_integer, m_format));
}

QString VuEdit::Text() const {
    return lineEdit()->text();
}

void VuEdit::SetWidestText(const QString& text) {
    m_widest = text;
    // Makes layouts ask for sizeHint again.
    updateGeometry();
}

QSize VuEdit::sizeHint() const {
    // The base makes room for the arrows and the frame, not for a value.
    QSize hint = QAbstractSpinBox::sizeHint();
    hint.rwidth() += fontMetrics().horizontalAdvance(m_widest);
    return hint;
}

// Returns only Acceptable or Invalid. So "", "-" and "." pass here, and parseTyped treats them as
// unparsable. "1-2" fails at the minus and "1.2.3" at the second point. Any point fails in integer
// mode, as do non-ASCII digits.
QValidator::State VuEdit::validate(QString& input, int&) const {
    bool point = false;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == '-' && i == 0) continue;
        if (c == '.' && !m_integer && !point) {
            point = true;
            continue;
        }
        return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

// The text is left alone; the count is only reported, and m_stepping marks a run so that endSteps
// reports its end once.
void VuEdit::stepBy(int steps) {
    m_stepping = true;
    emit stepped(steps);
}

// A release with no steps before it emits nothing.
void VuEdit::endSteps() {
    if (!m_stepping) return;
    m_stepping = false;
    emit stepsEnded();
}

void VuEdit::focusOutEvent(QFocusEvent* e) {
    QAbstractSpinBox::focusOutEvent(e);
    // A popup (the field's own context menu, the slider window) is no focus
    // loss: the control commits before it opens its slider window.
    if (e->reason() != Qt::PopupFocusReason) emit commitRequested(false);
}

void VuEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit commitRequested(true);
        e->accept(); // taken here: Enter does not reach the dialog's default button
        return;
    }
    // Taken before the base class, which would otherwise step down on Alt+Down.
    if ((e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) || e->key() == Qt::Key_F4) {
        emit dropDownRequested();
        e->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(e);
}

void VuEdit::keyReleaseEvent(QKeyEvent* e) {
    QAbstractSpinBox::keyReleaseEvent(e);
    // Auto-repeated releases arrive while the key is held; only the final release ends the run.
    if (!e->isAutoRepeat() && isStepKey(e->key())) endSteps();
}

void VuEdit::mouseReleaseEvent(QMouseEvent* e) {
    QAbstractSpinBox::mouseReleaseEvent(e);
    // Ends a run started on the arrow buttons; a release anywhere else finds m_stepping false and
    // does nothing.
    endSteps();
}

void VuEdit::wheelEvent(QWheelEvent* e) {
    // Each wheel notch is a run of its own: stepBy, then endSteps, so changing and then changed.
    QAbstractSpinBox::wheelEvent(e);
    endSteps();
}

// ---- VuSlider

VuSlider::VuSlider(QWidget* parent)
    : QFrame(parent, Qt::Popup), m_track(new QSlider(Qt::Horizontal)), m_minLabel(new QLabel),
      m_maxLabel(new QLabel) {
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(m_minLabel);
    row->addWidget(m_track, 1);
    row->addWidget(m_maxLabel);
    m_track->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the window goes to the slider itself.
    setFocusProxy(m_track);
    connect(m_track, &QSlider::sliderMoved, this, [this] { emit moved(ValueAtThumb()); });
    connect(m_track, &QSlider::sliderReleased, this, [this] { emit finished(ValueAtThumb()); });
    // Keys and clicks on the groove move the thumb in one go.
    connect(m_track, &QSlider::valueChanged, this, [this] {
        // MoveTo and SetRange block the track's signals, so programmatic moves do not come back
        // here as finished.
        if (!m_track->isSliderDown()) emit finished(ValueAtThumb());
    });
}

void VuSlider::SetRange(double min, double max, const VuScale& scale, int positions) {
    m_scale = scale;
    m_lo = scale.ToCoordinate(min);
    m_hi = scale.ToCoordinate(max);
    if (!std::isfinite(m_lo) || !std::isfinite(m_hi)) {
        // A range the scale cannot map (a logarithm of 0): plain values.
        m_scale = VuNoneScale();
        m_lo = min;
        m_hi = max;
    }
    QSignalBlocker block(m_track);
    // The maximum is kept at 1 or more, because ValueAtThumb divides by it. On a reversed range
    // m_lo exceeds m_hi and the fractions still hold.
    m_track->setRange(0, std::max(1, positions));
    // 200 positions give a page step of 20.
    m_track->setPageStep(std::max(1, positions / 10));
}

void VuSlider::SetLabels(const QString& min, const QString& max) {
    m_minLabel->setText(min);
    m_maxLabel->setText(max);
}

void VuSlider::MoveTo(double value) {
    // The thumb's fraction of the way from m_lo to m_hi. On a linear 0..100 range, 25 gives 0.25,
    // which is position 50 of 200. Equal ends divide by zero, and the result is taken as 0.
    double f = (m_scale.ToCoordinate(value) - m_lo) / (m_hi - m_lo);
    if (!std::isfinite(f)) f = 0.0;
    QSignalBlocker block(m_track);
    m_track->setValue(static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * m_track->maximum())));
    m_track->update();
}

// Uses sliderPosition, the thumb's place during a drag. Example: lo 0, hi 100, maximum 200,
// position 50 gives 0 + 100 * 50 / 200 = 25.
double VuSlider::ValueAtThumb() const {
    // Multiplied before dividing, so that a slider of one position per unit
    // gives whole coordinates.
    return m_scale.ToValue(m_lo + (m_hi - m_lo) * m_track->sliderPosition() / m_track->maximum());
}

void VuSlider::keyPressEvent(QKeyEvent* e) {
    // No revert: values already reported stand, and hideEvent emits closed.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        hide();
        return;
    }
    QFrame::keyPressEvent(e);
}

void VuSlider::hideEvent(QHideEvent* e) {
    QFrame::hideEvent(e);
    // Closed in the middle of a drag: the drag ends where the thumb is.
    if (m_track->isSliderDown()) m_track->setSliderDown(false);
    emit closed();
}

// ---- VuNumericControl

VuNumericControl::VuNumericControl(QWidget* parent, uint32_t style)
    : QWidget(parent), m_style(style), m_edit(new VuEdit(this)), m_button(new QToolButton(this)),
      m_slider(new VuSlider(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_edit, 1);
    row->addWidget(m_button);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFixedWidth(kButtonWidth);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(tr("Slider (Alt+Down)"));
    m_button->setAccessibleName(tr("Slider"));
    // Expands vertically to match the field's height.
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // A focus policy of its own, so that a label buddy's mnemonic reaches the field.
    setFocusPolicy(m_edit->focusPolicy());
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(m_edit, &VuEdit::editingBegun, this, [this] { m_notEditing = false; });
    connect(m_edit, &VuEdit::commitRequested, this, &VuNumericControl::commit);
    connect(m_edit, &VuEdit::stepped, this, &VuNumericControl::onStepped);
    // After a run of spin steps, the value reached is reported once as complete.
    connect(m_edit, &VuEdit::stepsEnded, this, [this] { emit changed(m_value); });
    connect(m_edit, &VuEdit::dropDownRequested, this, &VuNumericControl::OpenSlider);
    connect(m_button, &QToolButton::clicked, this, &VuNumericControl::OpenSlider);
    connect(m_slider, &VuSlider::moved, this, &VuNumericControl::onSliderMoved);
    connect(m_slider, &VuSlider::finished, this, &VuNumericControl::onSliderFinished);
    connect(m_slider, &VuSlider::closed, this, &VuNumericControl::onSliderClosed);

    SetStyle(style);
    Initialise(m_min, m_max, m_value, m_steps, m_integer, m_tracking, m_scale);
}

void VuNumericControl::Initialise(double min, double max, double value, int steps, bool integer,
                                  bool trackingNotify, VuScale scale) {
    m_min = min;
    m_max = max;
    m_integer = integer;
    m_tracking = trackingNotify;
    m_scale = scale;
    // Ranges and integer mode are set before updateSliderRange, and m_steps before accept, because
    // snapping divides the range by it.
    if (integer)
        m_steps = static_cast<int>(std::min(std::trunc(std::fabs(max - min)), static_cast<double>(INT_MAX)));
    else
        m_steps = std::max(1, steps);
    // Any typing in progress is discarded.
    m_notEditing = true;
    m_edit->SetIntegerMode(integer);
    updateSliderRange();
    m_value = accept(value);
    display(Source::All);
}

void VuNumericControl::SetStyle(uint32_t style) {
    m_style = style;
    m_slider->SetStyle(style);
    m_button->setVisible(style & DropDown);
    updateButton();
}

void VuNumericControl::SetFormat(const QString& format) {
    m_format = format;
    m_edit->SetFormat(format);
    updateSliderRange();
    // Text the operator is typing is not overwritten.
    if (m_notEditing) m_edit->ShowValue(m_value);
}

void VuNumericControl::SetValue(double value) {
    m_notEditing = true;
    m_value = accept(value);
    display(Source::All);
}

double VuNumericControl::clamp(double value) const {
    // Takes the range's ends in either order, so reversed ranges clamp too.
    return std::clamp(value, std::min(m_min, m_max), std::max(m_min, m_max));
}

double VuNumericControl::accept(double value) const {
    // NaN leaves the current value in place.
    if (std::isnan(value)) return m_value;
    if ((m_style & SnapToSteps) && m_steps > 0 && m_max != m_min) {
        // Truncated toward zero after taking half a step off: 60 with steps
        // of 25 gives 25, 75 gives 50.
        const double step = (m_max - m_min) / m_steps;
        // Multiples of the step are counted from zero, not from m_min: -60 with steps of 25 gives
        // trunc(-2.9) * 25 = -50.
        value = std::trunc(value / step - 0.5) * step;
    }
    if (m_integer) value = std::trunc(value);
    // Clamping comes last, so the result lies in the range whatever the snap and truncation did.
    return clamp(value);
}

void VuNumericControl::display(Source source) {
    m_edit->ShowValue(m_value);
    // The slider is skipped when it is the source, so the thumb stays where the operator put it.
    if (source != Source::Slider) m_slider->MoveTo(m_value);
    if (source != Source::Spin) {
        const double span = m_max - m_min;
        // For 0..100 with 4 steps, 60 gives trunc(2.4) = 2. For 100..0, 60 gives (60 - 100) * 4 /
        // -100 = 1.6, so 1.
        const double pos = span == 0.0 ? 0.0 : std::trunc((m_value - m_min) * m_steps / span);
        m_spinPos = static_cast<int>(std::clamp(pos, 0.0, static_cast<double>(m_steps)));
    }
    // The up arrow raises the value: on a reversed range it lowers the position.
    const bool reversed = m_min > m_max;
    QAbstractSpinBox::StepEnabled steps = QAbstractSpinBox::StepNone;
    if (reversed ? m_spinPos > 0 : m_spinPos < m_steps) steps |= QAbstractSpinBox::StepUpEnabled;
    if (reversed ? m_spinPos < m_steps : m_spinPos > 0) steps |= QAbstractSpinBox::StepDownEnabled;
    m_edit->SetStepsEnabled(steps);
}

double VuNumericControl::parseTyped() const {
    bool ok = false;
    // The C locale reads "." as the decimal point, as the validator requires; empty text or "-"
    // falls back to the value shown last.
    const double v = QLocale::c().toDouble(m_edit->Text(), &ok);
    return ok && std::isfinite(v) ? v : m_edit->LastShown();
}

void VuNumericControl::commit(bool typed) {
    // Text left without Enter is dropped: the value shown last stands and is
    // sent again. An Enter on untouched text changes nothing either (a second
    // snap would move a snapped value down a step).
    if (typed && !m_notEditing) m_value = accept(parseTyped());
    m_notEditing = true;
    display(Source::All);
    // Sent even when the value did not change, focus loss included.
    emit changed(m_value);
}

void VuNumericControl::onStepped(int steps) {
    // The first arrow after typing only takes the typed value. The run's end then reports it as
    // changed.
    if (!m_notEditing) {
        // Typed text is taken first, in place of the step.
        m_notEditing = true;
        m_value = accept(parseTyped());
        display(Source::All);
        emit changing(m_value);
        return;
    }
    // No steps (an integer range narrower than 1): the arrows do nothing.
    if (m_steps <= 0) return;
    const int direction = m_min > m_max ? -steps : steps;
    const int pos = std::clamp(m_spinPos + direction, 0, m_steps);
    // At either end nothing is reported.
    if (pos == m_spinPos) return;
    m_spinPos = pos;
    // Spin positions lie on the steps already: no snapping.
    double v = (m_max - m_min) * pos / m_steps + m_min;
    if (m_integer) v = std::trunc(v);
    m_value = clamp(v);
    display(Source::Spin);
    emit changing(m_value);
}

void VuNumericControl::onSliderMoved(double value) {
    m_value = accept(value);
    display(Source::Slider);
    // Without tracking notify a drag reports nothing until it finishes.
    if (m_tracking) emit changing(m_value);
}

void VuNumericControl::onSliderFinished(double value) {
    m_value = accept(value);
    display(Source::Slider);
    emit changed(m_value);
}

void VuNumericControl::onSliderClosed() {
    updateButton();
    emit sliderClosed();
}

void VuNumericControl::updateButton() {
    const bool open = SliderOpen();
    m_button->setDown(open);
    // The button is disabled while the window is open, so a click cannot open it again.
    m_button->setEnabled(isEnabled() && !open);
}

void VuNumericControl::updateSliderRange() {
    m_slider->SetRange(m_min, m_max, m_scale, std::clamp(m_steps, kMinPositions, kMaxPositions));
    const QString min = VuFormatValue(m_min, m_integer, m_format);
    const QString max = VuFormatValue(m_max, m_integer, m_format);
    m_slider->SetLabels(min, max);
    // Picks the longer text by character count.
    m_edit->SetWidestText(min.size() > max.size() ? min : max);
}

bool VuNumericControl::SliderOpen() const {
    return m_slider->isVisible();
}

void VuNumericControl::OpenSlider() {
    if (!isEnabled() || SliderOpen()) return;
    // Text typed without Enter is dropped, and changed is sent before the window opens.
    if (!m_notEditing) commit(false);
    takeNameFromBuddy();
    const QSize hint = m_slider->sizeHint();
    QRect g;
    // Used only with a valid rectangle and a parent; the size grows to at least the slider's
    // minimum size hint.
    if ((m_style & SliderAtRect) && m_sliderRect.isValid() && parentWidget()) {
        g = QRect(parentWidget()->mapToGlobal(m_sliderRect.topLeft()),
                  m_sliderRect.size().expandedTo(m_slider->minimumSizeHint()));
    } else {
        // By default the window opens below the control, at least as wide as the control.
        g = QRect(mapToGlobal(QPoint(0, height())), QSize(std::max(width(), hint.width()), hint.height()));
    }
    // Kept on the screen: above the control when there is no room below it.
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Flipped above: its bottom sits one pixel above the control's top edge. The clamps below
        // then pull it onto the screen.
        if (g.bottom() > area.bottom()) g.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
        // The std::max keeps the upper bound from falling below the lower one when the window is
        // wider or taller than the screen; the window is then pinned to the left or top edge.
        g.moveLeft(std::clamp(g.left(), area.left(), std::max(area.left(), area.right() - g.width() + 1)));
        g.moveTop(std::clamp(g.top(), area.top(), std::max(area.top(), area.bottom() - g.height() + 1)));
    }
    m_slider->setGeometry(g);
    m_slider->MoveTo(m_value);
    m_slider->show();
    // The popup reason keeps the field's focusOutEvent from committing a second time.
    m_slider->Track()->setFocus(Qt::PopupFocusReason);
    updateButton();
}

void VuNumericControl::CloseSlider() {
    if (SliderOpen()) m_slider->hide();
}

void VuNumericControl::takeNameFromBuddy() {
    // The control's own accessible name wins. Otherwise the first label in the window that has
    // this control as its buddy supplies it.
    QString name = accessibleName();
    if (name.isEmpty()) {
        for (const QLabel* label : window()->findChildren<QLabel*>())
            if (label->buddy() == this) {
                name = withoutMnemonic(label->text());
                break;
            }
    }
    if (name.isEmpty()) return;
    m_edit->setAccessibleName(name);
    m_slider->setAccessibleName(name);
    m_slider->Track()->setAccessibleName(name);
    QString plain = name.trimmed();
    // "Gain:" gives the button the name "Gain slider".
    if (plain.endsWith(':')) plain.chop(1);
    m_button->setAccessibleName(tr("%1 slider").arg(plain));
}

bool VuNumericControl::event(QEvent* e) {
    if (e->type() == QEvent::Show) takeNameFromBuddy();
    // The slider window is a window of its own: it goes with the control.
    if (e->type() == QEvent::Hide) CloseSlider();
    return QWidget::event(e);
}

void VuNumericControl::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        if (!isEnabled()) CloseSlider();
        updateButton();
    }
    QWidget::changeEvent(e);
}

} // namespace tessel
