// The white balance of a colour camera: "Once" analyses the scene when it is
// chosen, "Auto" follows the scene all the time, and writing 7 analyses once
// without changing the mode. Each analysis sets the three coefficients.
#pragma once

#include "sim/SimBehaviour.h"

namespace tessel::sim {

// Null for a monochrome camera or a document without the white balance.
std::unique_ptr<SimBehaviour> MakeWhiteBalance(SimCamera& camera);

// The coefficients (red, green, blue) an analysis finds at `t`: the scene's
// light drifts slowly from warm to cool and back.
struct WhiteBalanceCoefficients {
    int64_t red, green, blue;
};
WhiteBalanceCoefficients SceneCoefficients(SimTime t);

} // namespace tessel::sim
