/*
 * Implements a spin box over a 64-bit range whose arrows step the value with held-time
 * acceleration and whose typed text is passed on unparsed through committed(). SetValue only
 * changes the shown text, while stepBy clamps, shows and emits stepped(). The held timer starts at
 * the first step and is reset by a fresh arrow key press or a mouse release, which restarts the
 * acceleration.
 */
#include "controls/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>

namespace tessel {

namespace {
int digits(int64_t v) {
    // Counts characters including a minus sign: -250 gives 4 and 0 gives 1.
    int n = v < 0 ? 2 : 1;
    for (uint64_t a = static_cast<uint64_t>(std::llabs(v)); a >= 10; a /= 10) ++n;
    return n;
}
} // namespace

VuSpinEdit::VuSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    lineEdit()->setText("0");
}

void VuSpinEdit::SetRange(int64_t min, int64_t max) {
    m_min = min;
    m_max = std::max(min, max);
    limitLength();
}

void VuSpinEdit::limitLength() {
    // As long as the longest of the range's ends, as numbers and as shown
    // (a count shown in a larger unit is longer than the count).
    if (m_typing == Typing::None) return;
    const qsizetype shown = std::max(TextOf(m_min).size(), TextOf(m_max).size());
    // Example: range 0..1000 with the default format gives max(4, 1, 4) = 4 characters.
    lineEdit()->setMaxLength(std::max({digits(m_max), digits(m_min), static_cast<int>(shown)}));
}

void VuSpinEdit::SetValue(int64_t value) {
    m_value = value;
    lineEdit()->setText(TextOf(value));
}

void VuSpinEdit::SetTyping(Typing typing) {
    m_typing = typing;
    lineEdit()->setReadOnly(typing == Typing::None);
    // 32767 is the line edit's default maximum length, so this lifts any earlier cap.
    if (typing == Typing::None) lineEdit()->setMaxLength(32767);
}

void VuSpinEdit::SetFormat(std::function<QString(int64_t)> format) {
    m_format = std::move(format);
    limitLength();
    lineEdit()->setText(TextOf(m_value));
}

QString VuSpinEdit::TextOf(int64_t value) const {
    return m_format ? m_format(value) : QString::number(value);
}

QString VuSpinEdit::Text() const {
    return lineEdit()->text();
}

int64_t VuSpinEdit::AcceleratedStep(qint64 heldMs) {
    static constexpr struct {
        qint64 untilMs;
        int64_t step;
    } table[] = {{2000, 1}, {7000, 10}, {17000, 100}, {27000, 1000}};
    for (const auto& t : table)
        if (heldMs < t.untilMs) return t.step;
    return 10000;
}

void VuSpinEdit::stepBy(int steps) {
    // A held arrow repeats stepBy, so the first call starts the clock and later calls read how
    // long the arrow has been held.
    if (!m_held.isValid()) m_held.start();
    int64_t step = m_accelerated ? AcceleratedStep(m_held.elapsed()) : 1;
    // Example: value 95, range 0..100, held 3 s with acceleration on: the step is 10, and 95 + 10
    // clamps to 100.
    int64_t v = std::clamp<int64_t>(m_value + steps * step, m_min, m_max);
    // At a range end nothing is shown or emitted.
    if (v == m_value) return;
    SetValue(v);
    emit stepped(v);
}

QValidator::State VuSpinEdit::validate(QString& input, int&) const {
    if (m_typing != Typing::Number) return QValidator::Acceptable;
    // Empty text or a lone minus is a number still being typed, so it is not rejected.
    if (input.isEmpty() || input == "-") return QValidator::Intermediate;
    bool ok = false;
    input.toLongLong(&ok);
    return ok ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled VuSpinEdit::stepEnabled() const {
    StepEnabled e = StepNone;
    if (m_value < m_max) e |= StepUpEnabled;
    if (m_value > m_min) e |= StepDownEnabled;
    return e;
}

void VuSpinEdit::commit() {
    if (m_typing == Typing::None) return;
    QString t = lineEdit()->text().trimmed();
    // Text typed back to exactly what is shown emits nothing.
    if (t != TextOf(m_value)) emit committed(t);
}

void VuSpinEdit::focusOutEvent(QFocusEvent* e) {
    commit();
    QAbstractSpinBox::focusOutEvent(e);
}

void VuSpinEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        commit();
        e->ignore(); // the dialog moves the focus on
        return;
    }
    // Only a fresh press, not an auto-repeat, restarts the acceleration.
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) m_held.invalidate();
    QAbstractSpinBox::keyPressEvent(e);
}

void VuSpinEdit::mouseReleaseEvent(QMouseEvent* e) {
    m_held.invalidate();
    QAbstractSpinBox::mouseReleaseEvent(e);
}

} // namespace tessel
