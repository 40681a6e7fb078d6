// The test image's measuring lines: the camera draws them inside the sensor,
// so a line position beyond the sensor's line size (the two vertical lines'
// columns) or frame size (the two horizontal lines' rows) is refused.
#pragma once

#include "sim/SimBehaviour.h"

namespace tessel::sim {

std::unique_ptr<SimBehaviour> MakeTestImage(SimCamera& camera);

} // namespace tessel::sim
