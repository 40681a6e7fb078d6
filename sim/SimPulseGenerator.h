// The camera's internal pulse generator: started and stopped through its
// state register, it sends pulses of the set period (in granularity units of
// 1, 10, 100 or 1000 µs) and, unless it runs continuously, stops by itself
// once the counted pulses are out.
#pragma once

#include "sim/SimBehaviour.h"

namespace tessel::sim {

std::unique_ptr<SimBehaviour> MakePulseGenerator(SimCamera& camera);

} // namespace tessel::sim
