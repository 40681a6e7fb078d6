// Value <-> slider coordinate scales: none (the value itself), linear with an
// offset and a factor, and logarithmic. One type serves the numeric control's
// slider window (continuous coordinates) and the dialogs' integer sliders.
#pragma once

#include <cstdint>
#include <utility>

namespace tessel {

enum class ScaleKind { None, Linear, Log10 };

class VuScale {
public:
    // A kind alone: Linear then has offset 0 and factor 1 (the same as None),
    // so a dialog may still name its slider's scale by its kind.
    VuScale(ScaleKind kind = ScaleKind::None) : m_kind(kind) {}
    // coordinate = value * factor + offset; a factor of 0 is taken as 1.
    static VuScale Linear(double offset, double factor);

    ScaleKind Kind() const { return m_kind; }
    double Offset() const { return m_offset; }
    double Factor() const { return m_factor; }

    // None: c = v. Linear: c = v * factor + offset. Log10: c = log10(v).
    double ToCoordinate(double value) const;
    // None: v = c. Linear: v = (c - offset) / factor. Log10: v = 10^c.
    double ToValue(double coordinate) const;

    friend bool operator==(const VuScale&, const VuScale&) = default;

private:
    ScaleKind m_kind;
    double m_offset = 0.0;
    double m_factor = 1.0;
};

inline VuScale VuNoneScale() {
    return VuScale(ScaleKind::None);
}
inline VuScale VuLinearScale(double offset, double factor) {
    return VuScale::Linear(offset, factor);
}
inline VuScale VuLog10Scale() {
    return VuScale(ScaleKind::Log10);
}

// Integer sliders of the dialogs. A logarithmic slider has 100 positions a
// decade (times in microseconds): position = trunc(100 * log10(value)), and
// values below 1 (a delay of 0) sit at -1, one step below the position of 1.
// The others have one position per coordinate unit, rounded to the nearest.
int VuScalePosition(const VuScale& scale, int64_t value);
// The value of a position, clamped to [min, max]; logarithmic positions give
// trunc(10^(position / 100)), the others the nearest integer.
int64_t VuScaleValue(const VuScale& scale, int position, int64_t min, int64_t max);
// Slider range for [min, max]; a logarithmic one reaches one position past
// the maximum's.
void VuScaleRange(const VuScale& scale, int64_t min, int64_t max, int& lo, int& hi);

} // namespace tessel
