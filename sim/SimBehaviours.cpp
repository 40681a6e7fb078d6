// The list of the camera's functions. A function whose registers the document
// does not describe returns no behaviour.
#include "sim/SimAreas.h"
#include "sim/SimBehaviour.h"
#include "sim/SimCamera.h"
#include "sim/SimOutputFormat.h"
#include "sim/SimTestImage.h"
#include "sim/SimPulseGenerator.h"
#include "sim/SimProcessing.h"
#include "sim/SimWhiteBalance.h"
#include "sim/SimTapBalance.h"

namespace tessel::sim {

std::vector<std::unique_ptr<SimBehaviour>> MakeBehaviours(SimCamera& camera) {
    std::vector<std::unique_ptr<SimBehaviour>> list;
    auto add = [&list](std::unique_ptr<SimBehaviour> b) {
        if (b) list.push_back(std::move(b));
    };
    // One line per function, e.g. add(MakePulseGenerator(camera));
    add(MakeOutputFormat(camera));
    add(MakeTestImage(camera));
    add(MakePulseGenerator(camera));
    add(MakeAreas(camera));
    add(MakeProcessing(camera));
    add(MakeWhiteBalance(camera));
    add(MakeTapBalance(camera));
    return list;
}

} // namespace tessel::sim
