// One function of the camera beyond keeping register values: what it does
// when its registers are written and as time passes (the pulse generator, the
// white balance, the tap balance, ...). Each function lives in a file of its
// own and is listed once in SimBehaviours.cpp.
#pragma once

#include "sim/SimClock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tessel::sim {

class SimCamera;

class SimBehaviour {
public:
    virtual ~SimBehaviour() = default;
    // A write that passed the register's checks (read-only, supervisor mode,
    // field limits). An error code refuses it; nothing lets the camera store
    // the value as usual; kErrNone (0) says the behaviour has handled it.
    virtual std::optional<uint8_t> Write(SimCamera&, uint16_t /*address*/, uint32_t /*value*/, SimTime) {
        return std::nullopt;
    }
    // Live status, computed before every read and write.
    virtual void Refresh(SimCamera&, SimTime) {}
    // Power on and restart: registers are back at their defaults.
    virtual void Reset(SimCamera&, SimTime) {}
};

// The camera's functions, each found in the camera's document or absent.
std::vector<std::unique_ptr<SimBehaviour>> MakeBehaviours(SimCamera& camera);

} // namespace tessel::sim
