// The tap balance of a two-tap camera: it matches tap 2's analog gain to tap
// 1's and reports the gain it found for tap 2 in the automatic gain status
// (AGC_GAIN). Auto follows tap 1 all the time, Once measures for a number of
// frames and then holds its result, Static holds the last result, Off (and
// the register's codes beyond Static) leaves the status to the automatic gain
// control.
#pragma once

#include "sim/SimBehaviour.h"

namespace tessel::sim {

// Tap 2 needs this many gain counts more than tap 1 to look the same.
inline constexpr int64_t kTapMismatch = 17;
// Frames a "Once" balance measures before its result stands.
inline constexpr int64_t kBalanceFrames = 32;

std::unique_ptr<SimBehaviour> MakeTapBalance(SimCamera& camera);

} // namespace tessel::sim
