// The probe the program scans with: a temporary camera link of its own, set up
// like the main window's link (definition document, error checking, operator)
// so that it can ping the camera and read its identification.
#pragma once

#include "ports/PortScan.h"

#include <memory>

namespace tessel {

class CamDefDocument;
class Operator;

namespace ports {

struct LinkProbeSetup {
    // The definition document the main window holds; the probe loads its
    // catalogue so that "Ping" and the identification registers can be read.
    std::shared_ptr<CamDefDocument> document;
    // The main window's error-checking-disabled state.
    bool errorCheckingDisabled = true;
    // Where a library that cannot be loaded is reported (the link's message).
    Operator* op = nullptr;
};

ProbeFactory LinkProbeFactory(LinkProbeSetup setup);

} // namespace ports
} // namespace tessel
