// The camera's pixel processing: the image enhancement mode and the mode of
// the processing area, the last of the areas.
#pragma once

#include "sim/SimBehaviour.h"

namespace tessel::sim {

// The processing area's modes as the camera numbers them.
enum ProcessingAreaMode : int64_t { kProcessingOff = 0, kProcessingLut = 2, kProcessingEnhancement = 3 };

// Null when the document has neither an enhancement mode nor a processing area.
std::unique_ptr<SimBehaviour> MakeProcessing(SimCamera& camera);

} // namespace tessel::sim
