// A numeric edit with its spin buttons. Typing is free (the value is checked
// when it is committed, by whoever listens); the arrows step within the range
// and speed up while held: 1 for 2 s, then 10 for 5 s, 100 for 10 s, 1000 for
// 10 s, then 10000 (wide time ranges only). A value may be shown as a text of
// its own ("CONT", a gain in dB) instead of its number.
#pragma once

#include <QAbstractSpinBox>
#include <QElapsedTimer>

#include <cstdint>
#include <functional>

namespace tessel {

class VuSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit VuSpinEdit(QWidget* parent = nullptr);

    void SetRange(int64_t min, int64_t max);
    int64_t Minimum() const { return m_min; }
    int64_t Maximum() const { return m_max; }
    // Shows a value without telling anyone.
    void SetValue(int64_t value);
    int64_t Value() const { return m_value; }
    void SetAccelerated(bool on) { m_accelerated = on; }
    // What the operator may type: digits (the default), any text (the
    // listener of committed() reads it), or nothing (the arrows still step).
    enum class Typing { Number, Text, None };
    void SetTyping(Typing typing);
    // The text shown for a value (default: its decimal number). Setting it
    // again shows the value anew (a format that reads other values).
    void SetFormat(std::function<QString(int64_t)> format);
    QString TextOf(int64_t value) const;
    QString Text() const;
    // The step an arrow held for `heldMs` milliseconds makes.
    static int64_t AcceleratedStep(qint64 heldMs);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

signals:
    // The arrows moved the value (already within the range).
    void stepped(int64_t value);
    // The typed text was committed (Enter or focus loss) and differs from the value shown.
    void committed(const QString& text);

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void commit();
    void limitLength();
    int64_t m_min = 0, m_max = 100, m_value = 0;
    bool m_accelerated = false;
    Typing m_typing = Typing::Number;
    std::function<QString(int64_t)> m_format;
    QElapsedTimer m_held;
};

} // namespace tessel
