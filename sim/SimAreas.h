// The camera's areas of interest: the master area (the image window) and the
// further areas, each with its offset and size in pixels of the binned image.
#pragma once

#include "sim/SimBehaviour.h"

namespace tessel::sim {

// Refuses an area write that would leave the image for the current binning,
// or, for an enabled further area, the enabled master area. Nothing when the
// document has no areas.
std::unique_ptr<SimBehaviour> MakeAreas(SimCamera& camera);

} // namespace tessel::sim
