/*
 * Converts between slider coordinates and values for three scale kinds, and maps integer values to
 * integer slider positions and back. A logarithmic scale gets 100 positions per decade and the
 * others one position per coordinate unit. VuScaleRange builds a slider's bounds from the same
 * position mapping.
 */
#include "controls/Scale.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tessel {

namespace {
constexpr double kLogPositionsPerDecade = 100.0;

// NaN gives 0, and doubles beyond int saturate at its limits, so the cast only sees values that
// fit.
int toInt(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
} // namespace

VuScale VuScale::Linear(double offset, double factor) {
    VuScale s(ScaleKind::Linear);
    s.m_offset = offset;
    // Keeps the division in ToValue defined.
    s.m_factor = factor == 0.0 ? 1.0 : factor;
    return s;
}

double VuScale::ToCoordinate(double value) const {
    switch (m_kind) {
    case ScaleKind::Linear:
        return value * m_factor + m_offset;
    case ScaleKind::Log10:
        return std::log10(value);
    case ScaleKind::None:
        break;
    }
    return value;
}

double VuScale::ToValue(double coordinate) const {
    switch (m_kind) {
    case ScaleKind::Linear:
        return (coordinate - m_offset) / m_factor;
    case ScaleKind::Log10:
        return std::pow(10.0, coordinate);
    case ScaleKind::None:
        break;
    }
    return coordinate;
}

int VuScalePosition(const VuScale& scale, int64_t value) {
    if (scale.Kind() != ScaleKind::Log10)
        return toInt(std::round(scale.ToCoordinate(static_cast<double>(value))));
    // Example: value 1000 gives trunc(100 * 3) = 300, and value 0 or below gives -1.
    if (value < 1) return -1;
    return toInt(std::trunc(kLogPositionsPerDecade * scale.ToCoordinate(static_cast<double>(value))));
}

int64_t VuScaleValue(const VuScale& scale, int position, int64_t min, int64_t max) {
    // Position -1 gives 10^-0.01, about 0.977, which truncates to 0 and is then clamped to min.
    const double v = scale.Kind() == ScaleKind::Log10
                         ? std::trunc(scale.ToValue(position / kLogPositionsPerDecade))
                         : std::round(scale.ToValue(position));
    // A max below min collapses the range to min.
    const int64_t hi = std::max(min, max);
    if (std::isnan(v)) return min;
    if (v <= static_cast<double>(min)) return min;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(v);
}

void VuScaleRange(const VuScale& scale, int64_t min, int64_t max, int& lo, int& hi) {
    lo = VuScalePosition(scale, min);
    hi = VuScalePosition(scale, max) + (scale.Kind() == ScaleKind::Log10 ? 1 : 0);
}

} // namespace tessel
