// Value <-> position scales of sliders.
#pragma once

#include <cstdint>

namespace tessel {

enum class ScaleKind { None, Linear, Log10 };

// Linear: position = value. Log10 (times in microseconds): position =
// trunc(100 * log10(value)); values below 1 (a delay of 0) sit at -1, one
// step below the position of 1.
int VuScalePosition(ScaleKind kind, int64_t value);
// The value of a position, clamped to [min, max].
int64_t VuScaleValue(ScaleKind kind, int position, int64_t min, int64_t max);
// Slider range for [min, max]: Log10 gives trunc(100 log10(min)) ..
// trunc(100 log10(max)) + 1.
void VuScaleRange(ScaleKind kind, int64_t min, int64_t max, int& lo, int& hi);

} // namespace tessel
