#include "controls/Scale.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tessel {

int VuScalePosition(ScaleKind kind, int64_t value) {
    if (kind != ScaleKind::Log10) return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
    if (value < 1) return -1;
    return static_cast<int>(std::trunc(100.0 * std::log10(static_cast<double>(value))));
}

int64_t VuScaleValue(ScaleKind kind, int position, int64_t min, int64_t max) {
    int64_t v = position;
    if (kind == ScaleKind::Log10) v = static_cast<int64_t>(std::trunc(std::pow(10.0, position / 100.0)));
    return std::clamp(v, min, std::max(min, max));
}

void VuScaleRange(ScaleKind kind, int64_t min, int64_t max, int& lo, int& hi) {
    lo = VuScalePosition(kind, min);
    hi = VuScalePosition(kind, max) + (kind == ScaleKind::Log10 ? 1 : 0);
}

} // namespace tessel
