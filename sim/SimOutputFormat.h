// How pixel data leave the camera: the line and frame valid sizes (LVAL_SIZE,
// FVAL_SIZE) that follow the image size and the camera speed, and the checks
// of the tap mode and the flat-field switch against what the model offers.
#pragma once

#include "sim/SimBehaviour.h"

namespace tessel::sim {

// Null when the document describes none of these registers.
std::unique_ptr<SimBehaviour> MakeOutputFormat(SimCamera& camera);

} // namespace tessel::sim
