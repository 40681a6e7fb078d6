// The numeric control: a text field with spin arrows for a value in a range,
// and an optional button that drops down a slider window. The value is a
// double; the range may be reversed (minimum above maximum); a scale maps
// values to slider coordinates (a linear scale shows register counts in
// units, a logarithmic one spreads times over decades).
//
// Notifications: changed() when a change is complete (end of a spin, end of a
// slider drag, a committed text entry, a slider key step), changing() for
// intermediate values (every spin step; slider drags only with tracking
// notify), sliderClosed() when the slider window has closed.
#pragma once

#include "controls/Scale.h"

#include <QAbstractSpinBox>
#include <QFrame>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace tessel {

// The text shown for a value: "%d" of the truncated value in integer mode,
// else the format, which must hold one floating conversion (f, e, g, E, G;
// flags, width and precision allowed, "%%" for a percent sign); any other
// format, and an empty one, is taken as "%.2f". At most 255 characters.
QString VuFormatValue(double value, bool integer, const QString& format);

// The text field with its spin arrows. Typing accepts digits, one decimal
// point (none in integer mode) and a minus sign only as the first character;
// pasted text is held to the same rule. Enter asks for a commit of the typed
// text, losing the focus for a commit that drops it; the arrows, the arrow
// keys and the wheel report steps and the end of a run of steps.
class VuEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit VuEdit(QWidget* parent = nullptr);
    void SetIntegerMode(bool on) { m_integer = on; }
    void SetFormat(const QString& format) { m_format = format; }
    // Shows a value and remembers it as the last shown one.
    void ShowValue(double value);
    double LastShown() const { return m_lastShown; }
    QString Text() const;
    void SetStepsEnabled(StepEnabled steps) { m_steps = steps; }
    // The longest text the field is to show in full (the range's ends).
    void SetWidestText(const QString& text);
    QSize sizeHint() const override;

    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;

signals:
    // The operator typed a character that was accepted.
    void editingBegun();
    // Enter (typed = true) or focus loss (typed = false).
    void commitRequested(bool typed);
    void stepped(int steps);
    void stepsEnded();
    // Alt+Down or F4: the operator asks for the slider window.
    void dropDownRequested();

protected:
    StepEnabled stepEnabled() const override { return m_steps; }
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void endSteps();
    bool m_integer = false;
    QString m_format;
    QString m_widest;
    double m_lastShown = 0.0;
    StepEnabled m_steps = StepNone;
    bool m_stepping = false;
};

// The drop-down slider window: a slider over the scale's coordinates of the
// range, with the range's ends as labels. Arrow, page, Home and End keys
// move it (each a finished move); Escape and Enter close it, as does losing
// the focus (a click elsewhere).
class VuSlider : public QFrame {
    Q_OBJECT
public:
    explicit VuSlider(QWidget* parent);
    void SetRange(double min, double max, const VuScale& scale, int positions);
    void SetLabels(const QString& min, const QString& max);
    void SetStyle(uint32_t style) { m_style = style; }
    uint32_t Style() const { return m_style; }
    // Moves the thumb to a value without reporting it.
    void MoveTo(double value);
    // The value under the thumb.
    double ValueAtThumb() const;
    QSlider* Track() const { return m_track; }

signals:
    void moved(double value);
    void finished(double value);
    void closed();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QSlider* m_track;
    QLabel* m_minLabel;
    QLabel* m_maxLabel;
    VuScale m_scale;
    double m_lo = 0.0, m_hi = 1.0; // coordinates of the range's ends
    uint32_t m_style = 0;
};

class VuNumericControl : public QWidget {
    Q_OBJECT
public:
    enum Style : uint32_t {
        DropDown = 1u << 0,     // has the button that drops down the slider window
        SliderStyle = 1u << 1,  // handed on to the slider window
        SliderAtRect = 1u << 2, // the slider window opens at the stored rectangle
        SnapToSteps = 1u << 3,  // values snap to steps
    };
    // Notification codes, for readers who know the control by them.
    enum Notification { kChanged = 1001, kChanging = 1002, kSliderClosed = 1003 };

    explicit VuNumericControl(QWidget* parent = nullptr, uint32_t style = DropDown);

    // Range, value and behaviour. In integer mode the steps are |max - min|
    // and values are truncated; otherwise `steps` spin steps span the range.
    void Initialise(double min, double max, double value, int steps, bool integer, bool trackingNotify,
                    VuScale scale = VuNoneScale());
    void SetStyle(uint32_t style);
    uint32_t Style() const { return m_style; }
    // Where the slider window opens with SliderAtRect, in the coordinates of
    // this control's parent widget (a placeholder's geometry).
    void SetSliderRect(const QRect& rect) { m_sliderRect = rect; }
    void SetFormat(const QString& format);
    QString Format() const { return m_format; }

    // Sets the value (snapped with SnapToSteps, truncated in integer mode,
    // clamped to the range) and shows it; tells no one.
    void SetValue(double value);
    double Value() const { return m_value; }
    // The value in slider coordinates (a linear scale's register count).
    double Coordinate() const { return m_scale.ToCoordinate(m_value); }
    const VuScale& Scale() const { return m_scale; }
    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    int Steps() const { return m_steps; }
    int SpinPosition() const { return m_spinPos; }
    bool Editing() const { return !m_notEditing; }

    void OpenSlider();
    void CloseSlider();
    bool SliderOpen() const;

    // Names the field and the slider window after the label whose buddy
    // this control is (done again whenever the control is shown).
    void TakeNameFromBuddy() { takeNameFromBuddy(); }

    VuEdit* Field() const { return m_edit; }
    QToolButton* Button() const { return m_button; }
    VuSlider* SliderWindow() const { return m_slider; }

signals:
    void changed(double value);
    void changing(double value);
    void sliderClosed();

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    enum class Source { All, Slider, Spin };
    void display(Source source);
    // Snap (optional), integer truncation and clamping of a value entering
    // the control from the operator or the caller.
    double accept(double value) const;
    double clamp(double value) const;
    double parseTyped() const;
    void commit(bool typed);
    void onStepped(int steps);
    void onSliderMoved(double value);
    void onSliderFinished(double value);
    void onSliderClosed();
    void updateButton();
    void updateSliderRange();
    void takeNameFromBuddy();

    uint32_t m_style;
    QRect m_sliderRect;
    bool m_integer = false;
    double m_min = 0.0, m_max = 100.0;
    double m_value = 0.0;
    int m_steps = 100;
    int m_spinPos = 0;
    bool m_tracking = false;
    bool m_notEditing = true;
    VuScale m_scale;
    QString m_format;
    VuEdit* m_edit;
    QToolButton* m_button;
    VuSlider* m_slider;
};

} // namespace tessel
